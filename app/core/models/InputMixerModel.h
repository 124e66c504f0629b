#pragma once

// One input channel: its identity (the input selector) and a model id that
// is unique for the life of the process. Every value is read from and
// written to the mixer configuration service when it is asked for; "local"
// is the monitor mix (mixer type 1), "stream" the stream mix (2). A linked
// partner is not moved here: the setters write exactly the value given.
// GUI thread.

#include "ZRMXInputSelector.h"

#include <cstdint>
#include <memory>
#include <string>

class ZRMXLevelmeterStereoInputModel;

class InputMixerModel
{
public:
    explicit InputMixerModel(ZRMX_Settings::ZRMXInputSelector selector);
    virtual ~InputMixerModel();

    int modelId() const { return mModelId; }
    ZRMX_Settings::ZRMXInputSelector inputSelector() const { return mInput; }
    std::shared_ptr<ZRMXLevelmeterStereoInputModel> levelmeterModel() const { return mLevelmeterModel; }

    virtual double localGain();
    virtual void setLocalGain(double gain);
    virtual double streamGain();
    virtual void setStreamGain(double gain);
    virtual bool isLinked();
    virtual void setLinked(bool linked);
    virtual double linkedDelta();
    virtual void setLinkedDelta(double delta);

    bool isLocalMuted();
    void setLocalMuted(bool muted);
    bool isStreamMuted();
    void setStreamMuted(bool muted);
    bool isAvailable();
    void setAvailable(bool available);
    std::string name();
    void setName(const std::string& name);

    // Replaces the input in the service (updateInput), then takes the new
    // selector.
    void setInputSelector(const ZRMX_Settings::ZRMXInputSelector& selector, bool skipReconfiguration);

private:
    ZRMX_Settings::ZRMXInputSelector mInput;
    std::shared_ptr<ZRMXLevelmeterStereoInputModel> mLevelmeterModel;
    int32_t mModelId;
};
