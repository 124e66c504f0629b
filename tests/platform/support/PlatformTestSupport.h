#pragma once

#include "SimFaults.h"

#include <string>

namespace mixora::test
{

// Clears every armed fault when the test ends, whatever it left behind.
struct FaultGuard
{
    FaultGuard() { sim::ClearAllFaults(); }
    ~FaultGuard() { sim::ClearAllFaults(); }
};

inline std::u16string U16(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

inline std::string Ascii(const char16_t* text)
{
    std::string out;
    for (; text != nullptr && *text != 0; ++text)
        out += static_cast<char>(*text);
    return out;
}

} // namespace mixora::test
