#pragma once

// The output of one mix (mixer type 1 monitor mix, 2 stream mix). Values
// are read from and written to the mixer configuration service when asked
// for. GUI thread.

#include "ZRMXOutputSelector.h"

#include <cstdint>
#include <memory>

class ZRMXLevelmeterStereoOutputModel;

class OutputModel
{
public:
    explicit OutputModel(int mixerType);

    int mixerType() const { return mMixerType; }
    std::shared_ptr<ZRMXLevelmeterStereoOutputModel> levelmeterModel() const { return mLevelmeterModel; }

    ZRMX_Settings::ZRMXOutputSelector output() const;
    double volume() const;
    // Written only when it shows as another percentage than the current one.
    void setVolume(double volume);
    bool isMuted() const;
    // Written only when it differs from the current value.
    void setMuted(bool muted);
    // Always the monitor mix's output, whatever this model's mixer type: the
    // stream mix's output is the driver's fixed stream endpoint.
    void setOutput(const ZRMX_Settings::ZRMXOutputSelector& output, bool skipReconfiguration);

private:
    int32_t mMixerType;
    std::shared_ptr<ZRMXLevelmeterStereoOutputModel> mLevelmeterModel;
};
