#pragma once

// How a format-adaptation chain asks for a sample-rate converter.

#include <cstdint>

struct CSampleRateConverterOptions
{
    // Sets the filter length (0.2 gives 48 taps per phase, 0.5 gives 120).
    double quality = 0.5;
    // Memory the converter may use to hold input.
    int32_t bufferBytes = 0x400000;
    // 1 is ResampleModeDouble.
    int32_t mode = 1;
    // Pull: the filter's length is added to the stream length; push: the
    // end-of-stream flush writes out the filter's tail.
    bool flag = false;
};

// The options of the sound pumps made by CreatePump.
inline CSampleRateConverterOptions DefaultSoundPumpOptions()
{
    return CSampleRateConverterOptions{0.5, 0x400000, 1, false};
}
