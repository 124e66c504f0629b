/*
 * Builds the model graph in one place and ties it to the engine: the first-start wizard is handed
 * the same channel list and local output model instead of its own. Loading and resetting both
 * refresh the engine first, then the mixer configuration service, then the microphone settings and
 * preferences, so each model rereads what the engine now holds.
 */
#include "MainModel.h"

#include "MicSettingsModel.h"
#include "OutputModel.h"
#include "PreferencesModel.h"
#include "ZRMXChannelListModel.h"
#include "ZRMXFirstStartWizardModel.h"
#include "ZRMXLog.h"
#include "ZRMXManager.h"
#include "ZRMXMixerConfigurationService.h"

ZRMX_LOG_CHANNEL("MainModel");

MainModel::MainModel()
{
    createModels();
}

void MainModel::createModels()
{
    // Created before the wizard model so the wizard receives these instances; calling createModels
    // again replaces every model, while holders of the old shared pointers keep the old ones.
    mChannelListModel = std::make_shared<ZRMXChannelListModel>();
    mLocalOutputModel = std::make_shared<OutputModel>(ZRMXMixerTypeLocal);
    mStreamOutputModel = std::make_shared<OutputModel>(ZRMXMixerTypeStream);
    mPreferencesModel = std::make_shared<PreferencesModel>();
    mFirstStartWizardModel = std::make_shared<ZRMXFirstStartWizardModel>();
    mFirstStartWizardModel->setChannelListModel(mChannelListModel);
    mFirstStartWizardModel->setLocalOutputModel(mLocalOutputModel);
}

bool MainModel::isLoaded() const
{
    // A missing channel list or one without microphone settings counts as not loaded.
    const std::shared_ptr<MicSettingsModel> micSettings =
        mChannelListModel ? mChannelListModel->micSettingsModel() : nullptr;
    return ZRMXMixerConfigurationService::instance()->isLoadedCorrectly() && micSettings && micSettings->isLoaded() &&
           mPreferencesModel && mPreferencesModel->isLoaded();
}

void MainModel::loadSettings(bool force)
{
    // The loaded check is made only without force, so loadSettings(true) always reloads.
    if (!force && isLoaded())
        return;
    ZRMXManager::GetZRMXManager()->LoadSettings();
    ZRMXMixerConfigurationService::instance()->loadConfiguration();
    if (mChannelListModel && mChannelListModel->micSettingsModel())
        mChannelListModel->micSettingsModel()->reload();
    if (mPreferencesModel)
        mPreferencesModel->reload();
}

bool MainModel::resetSettings()
{
    const ZRAVResult result = ZRMXManager::GetZRMXManager()->ResetSettings();
    // On refusal nothing downstream is reloaded, so the models keep the values they had.
    if (result.Failed())
    {
        ZRMX_ERR("MainModel::resetSettings", "the engine refused to reset its settings: %d", result.GetResultCode());
        return false;
    }
    ZRMXMixerConfigurationService* service = ZRMXMixerConfigurationService::instance();
    service->loadConfiguration();
    if (mChannelListModel && mChannelListModel->micSettingsModel())
        mChannelListModel->micSettingsModel()->reload();
    if (mPreferencesModel)
        mPreferencesModel->reload();
    // Mixing restarts from the reset layout, not from what the mixers held.
    service->configureMixer(ZRMXManager::MixerLayout);
    return true;
}

int MainModel::monitorMixerType() const
{
    // Maps the engine's mixer type to 1 for the local mix and 2 for any other, the numbering
    // setMonitorMixerType takes.
    return ZRMXManager::GetZRMXManager()->GetMonitorMixerType() == ZRMXMixerTypeLocal ? 1 : 2;
}

void MainModel::setMonitorMixerType(int mixerType)
{
    ZRMXManager::GetZRMXManager()->SetMonitorMixerType(mixerType == 1 ? ZRMXMixerTypeLocal : ZRMXMixerTypeStream);
}
