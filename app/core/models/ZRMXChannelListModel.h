#pragma once

// The ordered list of input channels shown as channel strips, and the
// microphone settings model. Models are found by model id, never by
// position. GUI thread.

#include "ZRMXInputSelector.h"

#include <memory>
#include <vector>

class InputMixerModel;
class MicSettingsModel;

class ZRMXChannelListModel
{
public:
    ZRMXChannelListModel();

    // New models for the service's inputs: the microphone (type 1) first,
    // types 2 to 5 in the mix's order, other types without a model.
    void rebuild();
    std::shared_ptr<InputMixerModel> addInput(const ZRMX_Settings::ZRMXInputSelector& selector);
    std::shared_ptr<InputMixerModel> findInputModel(int modelId) const;
    void removeInput(int modelId, bool skipReconfiguration);
    void replaceInput(int modelId, const ZRMX_Settings::ZRMXInputSelector& selector, bool skipReconfiguration);

    std::vector<std::shared_ptr<InputMixerModel>> inputModels() const { return mInputModels; }
    std::shared_ptr<MicSettingsModel> micSettingsModel() const { return mMicSettingsModel; }

private:
    std::vector<std::shared_ptr<InputMixerModel>> mInputModels;
    std::shared_ptr<MicSettingsModel> mMicSettingsModel;
};
