#pragma once

// The level sources of the program's stereo meters: one input channel (its
// node in the monitor mix), the microphone, and the output of one mix. They
// read the engine's levels on every call (the engine refreshes them on its
// own levels thread); the setters do nothing. Every level is 0 when the
// engine has no such node, unit or microphone. GUI thread.

#include "ZRMXInputSelector.h"
#include "ZRQTLevelmeterStereoModelInterface.h"

#include <cstdint>

class ZRMXLevelmeterStereoInputModel : public ZRQTLevelmeterStereoModelInterface
{
public:
    explicit ZRMXLevelmeterStereoInputModel(ZRMX_Settings::ZRMXInputSelector selector);

    double leftLevel() override;
    void setLeftLevel(double level) override;
    double rightLevel() override;
    void setRightLevel(double level) override;

    void setInputSelector(const ZRMX_Settings::ZRMXInputSelector& selector);

private:
    ZRMX_Settings::ZRMXInputSelector mSelector;
};

class ZRMXLevelmeterStereoMicModel : public ZRQTLevelmeterStereoModelInterface
{
public:
    double leftLevel() override;
    void setLeftLevel(double level) override;
    double rightLevel() override;
    void setRightLevel(double level) override;
};

class ZRMXLevelmeterStereoOutputModel : public ZRQTLevelmeterStereoModelInterface
{
public:
    explicit ZRMXLevelmeterStereoOutputModel(int32_t mixerType);

    double leftLevel() override;
    void setLeftLevel(double level) override;
    double rightLevel() override;
    void setRightLevel(double level) override;

private:
    int32_t mMixerType;
};
