/*
 * Holds the channel models in display order, built from the mixer configuration service's inputs,
 * and passes every add, remove and replace on to that service. Models are addressed by their model
 * id; the list is rebuilt wholesale by rebuild, while the other methods change it one entry at a
 * time. The microphone settings model is created once in the constructor and shared through its
 * getter.
 */
#include "ZRMXChannelListModel.h"

#include "InputMixerModel.h"
#include "MicSettingsModel.h"
#include "ZRMXMixerConfigurationService.h"

#include <algorithm>

ZRMXChannelListModel::ZRMXChannelListModel() : mMicSettingsModel(std::make_shared<MicSettingsModel>()) {}

void ZRMXChannelListModel::rebuild()
{
    std::vector<std::shared_ptr<InputMixerModel>> models;
    // getInputs returns the local mix's inputs in their stored order; an empty list yields no
    // models.
    for (const ZRMX_Settings::ZRMXInputSelector& input : ZRMXMixerConfigurationService::instance()->getInputs())
    {
        const int type = input.GetType();
        if (type == ZRMX_Settings::ZRMXInputTypeTervaneMicrophone)
            models.insert(models.begin(), std::make_shared<InputMixerModel>(input));
        else if (type >= 2 && type <= 5)
            models.push_back(std::make_shared<InputMixerModel>(input));
    }
    // The old models are dropped only after the new list is complete, so holders of the old shared
    // pointers keep valid but detached models.
    mInputModels = std::move(models);
}

std::shared_ptr<InputMixerModel> ZRMXChannelListModel::addInput(const ZRMX_Settings::ZRMXInputSelector& selector)
{
    // The service is told first; the model is then appended at the end, matching the service,
    // which appends to its lists.
    ZRMXMixerConfigurationService::instance()->addInput(selector);
    auto model = std::make_shared<InputMixerModel>(selector);
    mInputModels.push_back(model);
    return model;
}

std::shared_ptr<InputMixerModel> ZRMXChannelListModel::findInputModel(int modelId) const
{
    for (const std::shared_ptr<InputMixerModel>& model : mInputModels)
        if (model->modelId() == modelId)
            return model;
    // An unknown id gives an empty pointer, which replaceInput treats as nothing to do.
    return nullptr;
}

void ZRMXChannelListModel::removeInput(int modelId, bool skipReconfiguration)
{
    const auto it = std::find_if(mInputModels.begin(), mInputModels.end(),
                                 [modelId](const std::shared_ptr<InputMixerModel>& model) {
                                     return model->modelId() == modelId;
                                 });
    if (it == mInputModels.end())
        return;
    // The selector is copied before erasing, since erasing destroys this list's reference to the
    // model.
    const ZRMX_Settings::ZRMXInputSelector selector = (*it)->inputSelector();
    mInputModels.erase(it);
    // The service removes every entry equal to this selector from both mixes, not just one.
    ZRMXMixerConfigurationService::instance()->removeInput(selector, skipReconfiguration);
}

void ZRMXChannelListModel::replaceInput(int modelId, const ZRMX_Settings::ZRMXInputSelector& selector,
                                        bool skipReconfiguration)
{
    // Only the model is called here; it is the model's setInputSelector that carries the change
    // further.
    if (const std::shared_ptr<InputMixerModel> model = findInputModel(modelId))
        model->setInputSelector(selector, skipReconfiguration);
}
