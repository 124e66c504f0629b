/*
 * Gives the byte size of one sample of a type code from a fixed table; codes 0, 27 and any above
 * 27 give 0.
 */
#include "SoundSampleType.h"

namespace
{

// Codes 0 to 27; entry 27 terminates the table.
constexpr int kBytesPerSample[28] = {0, 1, 2, 3, 4, 4, 4, 8, 1, 2, 3, 4, 4, 1,
                                     2, 3, 4, 4, 4, 8, 1, 2, 3, 4, 4, 4, 4, 0};

} // namespace

int BytesPerSample(SoundSampleType type)
{
    const uint32_t index = static_cast<uint32_t>(type);
    if (index > 27u)
    {
        return 0;
    }
    return kBytesPerSample[index];
}
