/*
 * Output-volume conversions for the two codecs, mapping the raw output-volume word to a 0 to 1
 * ratio.
 */
#include "ZRMXMicrophoneSettingsBlock.h"

#include "ZRMXLevelCurve.h"

double ZRMXMicrophoneTessel::OutputVolumeToRatio(int16_t raw)
{
    return ZRMXLevelCurve::TesselOutputVolumeCurve().PositionOf(static_cast<double>(raw));
}

int16_t ZRMXMicrophoneTessel::OutputVolumeFromRatio(double ratio)
{
    return static_cast<int16_t>(static_cast<int32_t>(ZRMXLevelCurve::TesselOutputVolumeCurve().ValueAt(ratio)));
}

double ZRMXMicrophoneTesselPro::OutputVolumeToRatio(int16_t raw)
{
    // Example: raw -7680 (-30 dB) gives (-7680 + 15360) / 15360 = 0.5, and raw 0 gives 1.
    return (static_cast<float>(raw) + 15360.0f) / 15360.0f;
}

int16_t ZRMXMicrophoneTesselPro::OutputVolumeFromRatio(double ratio)
{
    return static_cast<int16_t>(static_cast<int32_t>(ZRMXLevelCurve::TesselProOutputVolumeCurve().ValueAt(ratio)));
}
