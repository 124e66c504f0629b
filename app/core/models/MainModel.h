#pragma once

// The root of the model layer: creates and owns the channel list (with the
// microphone settings), the preferences, the first-start wizard model and
// the two output models, and reloads or resets the engine's settings. GUI
// thread.

#include <memory>

class OutputModel;
class PreferencesModel;
class ZRMXChannelListModel;
class ZRMXFirstStartWizardModel;

class MainModel
{
public:
    MainModel();

    void createModels();

    std::shared_ptr<ZRMXChannelListModel> channelListModel() const { return mChannelListModel; }
    std::shared_ptr<PreferencesModel> preferencesModel() const { return mPreferencesModel; }
    std::shared_ptr<ZRMXFirstStartWizardModel> firstStartWizardModel() const { return mFirstStartWizardModel; }
    std::shared_ptr<OutputModel> localOutputModel() const { return mLocalOutputModel; }
    std::shared_ptr<OutputModel> streamOutputModel() const { return mStreamOutputModel; }

    // Reloads the engine's settings and every model's copy, unless force is
    // false and everything is loaded already.
    void loadSettings(bool force);
    bool isLoaded() const;
    // Resets the engine's settings to defaults, reloads the models and
    // configures the mixers from the reset layout; false (nothing changed)
    // when the engine refuses.
    bool resetSettings();
    int monitorMixerType() const;
    // 1 monitors the local mix, anything else the stream mix.
    void setMonitorMixerType(int mixerType);

private:
    std::shared_ptr<ZRMXChannelListModel> mChannelListModel;
    std::shared_ptr<PreferencesModel> mPreferencesModel;
    std::shared_ptr<ZRMXFirstStartWizardModel> mFirstStartWizardModel;
    std::shared_ptr<OutputModel> mLocalOutputModel;
    std::shared_ptr<OutputModel> mStreamOutputModel;
};
