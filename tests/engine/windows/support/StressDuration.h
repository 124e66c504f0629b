#pragma once

// How long the stress tests run: MIXORA_STRESS_SECONDS (a decimal number of
// seconds, at most 600), else a short default so the normal test run stays
// quick. The ThreadSanitizer run sets it to 10.

#include <chrono>
#include <cstdlib>

namespace windows_test
{

inline std::chrono::milliseconds StressDuration(double defaultSeconds = 0.4)
{
    double seconds = defaultSeconds;
    if (const char* text = std::getenv("MIXORA_STRESS_SECONDS"))
    {
        char* end = nullptr;
        const double value = std::strtod(text, &end);
        if (end != text && value > 0.0 && value <= 600.0)
            seconds = value;
    }
    return std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000.0));
}

} // namespace windows_test
