#pragma once

// How the mixers and the manager reach an input unit: the input selector it
// holds, and its node.

#include <cstdint>
#include <memory>

#include "MixoraExport.h"
#include "ZRMXInputSelector.h"

class ZRAVUnit;

class MIXORA_API ZRMXInputInterface
{
public:
    virtual ~ZRMXInputInterface();

    // A copy of the held selector.
    virtual ZRMX_Settings::ZRMXInputSelector GetInputSelector() = 0;
    virtual void SetInputSelector(const ZRMX_Settings::ZRMXInputSelector& selector) = 0;
    // Sets the mixer node id inside the held selector.
    virtual void SetMixerNodeID(int32_t nodeId) = 0;
    // The units of the product answer an empty reference.
    virtual std::shared_ptr<ZRAVUnit> GetAudioUnit() = 0;
};
