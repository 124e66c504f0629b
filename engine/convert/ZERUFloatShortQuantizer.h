#pragma once

// Converts 32-bit float samples to 16-bit integers, native or byte-swapped,
// clamping at full scale. It converts whole frames only and never calls the
// filter it holds.

#include "CSampleFunnel.h"

#include <cstdint>

class ZERUFloatShortQuantizer final : public CSampleFunnel
{
public:
    // The error thrown (as a plain int) for a block that is not whole frames
    // or a quantizer whose channel count is below 1.
    static constexpr int kErrorParameter = -50;

    ZERUFloatShortQuantizer(int32_t channelCount, const CCountedPtr<Filter>& filter, bool swapBytes);

    // Throws kErrorParameter, before reading or writing anything, when
    // count is not a multiple of the channel count or the channel count is
    // below 1.
    void Convert(void* dst, const void* src, int32_t count) override;

    int32_t GetChannelCount() const { return m_channelCount; }
    bool GetSwapBytes() const { return m_swapBytes; }

private:
    int32_t m_channelCount;
    bool m_swapBytes;
};
