#pragma once

// Maps a position on a 0-to-1 control scale to a device level and back, by
// linear interpolation between equally spaced breakpoints. The microphone's
// output volume is a signed 16-bit level in 1/256 dB; the engine handles it
// as a ratio, and the curve gives that ratio a loudness taper.
//
// Read-only after construction: any thread may call ValueAt and PositionOf.

#include <vector>

class ZRMXLevelCurve
{
public:
    // Keeps the values when there are two or more and their truncations to
    // 32-bit integers are strictly increasing; otherwise the curve is {0, 1}.
    explicit ZRMXLevelCurve(const std::vector<double>& values);

    // The level for a position; the position is clamped to [0, 1].
    double ValueAt(double position) const;
    // The position in [0, 1] for a level.
    double PositionOf(double value) const;

    const std::vector<double>& Values() const { return mValues; }

    // The fourteen output-volume breakpoints, in 1/256 dB.
    static const std::vector<double>& OutputVolumeBreakpoints();
    // The curve of the first two models' codec (written and read back).
    static const ZRMXLevelCurve& TesselOutputVolumeCurve();
    // The curve of the third model's codec (written only).
    static const ZRMXLevelCurve& TesselProOutputVolumeCurve();

private:
    static bool IsStrictlyIncreasing(const std::vector<double>& values);

    std::vector<double> mValues;
};
