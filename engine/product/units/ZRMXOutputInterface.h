#pragma once

// How the mixers and the manager reach an output unit. The output level and
// mute are the held output selector's volume and mute.

#include <memory>

#include "MixoraExport.h"
#include "ZRMXOutputSelector.h"

class ZRAVUnit;

class MIXORA_API ZRMXOutputInterface
{
public:
    virtual ~ZRMXOutputInterface();

    virtual void SetOutputLevel(double level) = 0;
    virtual double GetOutputLevel() = 0;
    virtual void SetOutputMute(bool mute) = 0;
    virtual bool GetOutputMute() = 0;
    // A copy of the held selector.
    virtual ZRMX_Settings::ZRMXOutputSelector GetOutputSelector() = 0;
    virtual void SetOutputSelector(const ZRMX_Settings::ZRMXOutputSelector& selector) = 0;
    virtual std::shared_ptr<ZRAVUnit> GetAudioUnit() = 0;
    virtual void SetStreamMonitor(bool on) = 0;
};
