#pragma once

// The main view model: owns the main window and its state. Made on the first
// instance() call and never destroyed. GUI thread only.

#include "MonitorOutputType.h"
#include "ZRMXFirmwareUpdateServiceDelegate.h"
#include "ZRQTSWUpdateDialog.h"

#include <QObject>
#include <memory>

class MainModel;
class MainWindow;
class OutputViewModel;
class PreferencesViewModel;
class QJsonObject;
class QTimer;
class ZRMXChannelListModel;
class ZRMXChannelListViewModel;
class ZRMXLocalMixOutputSelectionViewModel;
class ZRMXStreamMixHelpViewModel;
namespace ZRMX_Settings
{
class ZRMXApplicationSettings;
}
class ZRMXTervaneMicHardwareSettingsReader;

class MainViewModel : public QObject, public ZRMXFirmwareUpdateServiceDelegate
{
    Q_OBJECT
public:
    static MainViewModel* instance();

    // Shows the main window when it is hidden and brings it to the front.
    void showMainWindow();
    // Open and hide the preferences dialog over the main window.
    void showPreferences();
    void hidePreferences();
    // Polls the microphone's hardware settings every 0.2 s, or every 1.0 s
    // when slow is true.
    void startHardwareSettingsReader(bool slow);
    // The poll interval last set, in seconds.
    double hardwareSettingsReaderInterval() const { return mReaderInterval; }
    // Stores the mixer configuration, then the microphone and application
    // settings through the engine.
    void saveSettings();

    // The listened mix (1 monitor mix, 2 stream mix) to the engine, then to
    // the window's listen switches.
    void setOutputType(MonitorOutputType type);

    MainWindow* mainWindow() const { return mMainWindow; }
    MainModel* mainModel() const { return mMainModel.get(); }
    PreferencesViewModel* preferencesViewModel() const { return mPreferencesViewModel.get(); }
    // The view models of the window's row of channel strips, of its two
    // output strips and of their popovers.
    std::shared_ptr<ZRMXChannelListViewModel> channelListViewModel() const { return mChannelListViewModel; }
    std::shared_ptr<OutputViewModel> localOutputViewModel() const { return mLocalOutputViewModel; }
    std::shared_ptr<OutputViewModel> streamOutputViewModel() const { return mStreamOutputViewModel; }
    std::shared_ptr<ZRMXLocalMixOutputSelectionViewModel> localMixOutputSelectionViewModel() const
    {
        return mLocalMixOutputSelectionViewModel;
    }
    std::shared_ptr<ZRMXStreamMixHelpViewModel> streamMixHelpViewModel() const { return mStreamMixHelpViewModel; }
    ZRMXTervaneMicHardwareSettingsReader* hardwareSettingsReader() const { return mHardwareSettingsReader.get(); }

    // Software update and usage ping (MainViewModelUpdates.cpp).
    // Arms the single-shot update timer: a start-up check after 5 s, then
    // periodic checks; nothing in test mode or when the timer runs already.
    void setupAutoUpdateTimer();
    const QTimer* updateTimer() const { return mUpdateTimer; }
    // The check the next timeout makes: StartupCheck until the first one.
    ZRQTSWUpdateDialog::CheckType updateCheckType() const { return mUpdateCheckType; }
    // The update timer's repeat interval in ms for the settings' minutes
    // (1440 minutes when the value is below 1).
    static int updateCheckIntervalMs(int minutes);
    // Stops the update timer and makes the next timeout a start-up check
    // again. The view model lives for the whole process; tests use this to
    // start from the state after construction.
    void resetAutoUpdateTimer();
    // Sets up and starts the daily usage ping; nothing in test mode.
    void startUsagePing();
    void stopUsagePing();
    // The ping's program field: "machine" with the number of microphones.
    void addUsageFields(QJsonObject& fields) const;
    static void addUsageFields(const ZRMXChannelListModel* channels, QJsonObject& fields);
    void setUsageChannelList(std::shared_ptr<ZRMXChannelListModel> channels);
    // The update skip version and the two alert-suppression flags, from the
    // application settings into the shared values and back.
    static void loadSharedValues(const ZRMX_Settings::ZRMXApplicationSettings& settings);
    static void storeSharedValues(ZRMX_Settings::ZRMXApplicationSettings& settings);

    // Firmware repair (MainViewModelFirmware.cpp).
    // Updates a microphone found in firmware mode with the engine's firmware
    // file for its model; nothing unless the only microphone present is in
    // firmware mode and the engine has an updater.
    void startMicrophoneRepair();
    // Whether a firmware update of the microphone runs.
    bool isFirmwareUpdateRunning() const { return mFirmwareUpdateRunning; }
    // A firmware update has ended.
    void firmwareUpdateFinished() override;

public slots:
    // Brings the main window to the front (shown normally, raised, active).
    void openWindow();
    // Runs the update dialog modally over the main window, except for a
    // periodic check while a full-screen window is in front.
    void onUpdateAvailable(ZRQTSWUpdateDialog::CheckType inSoftwareCheckType);

private:
    MainViewModel();
    ~MainViewModel() override;

    std::unique_ptr<MainModel> mMainModel;
    std::shared_ptr<ZRMXTervaneMicHardwareSettingsReader> mHardwareSettingsReader;
    std::unique_ptr<PreferencesViewModel> mPreferencesViewModel;
    MainWindow* mMainWindow = nullptr;
    std::shared_ptr<ZRMXChannelListViewModel> mChannelListViewModel;
    std::shared_ptr<OutputViewModel> mLocalOutputViewModel;
    std::shared_ptr<OutputViewModel> mStreamOutputViewModel;
    std::shared_ptr<ZRMXLocalMixOutputSelectionViewModel> mLocalMixOutputSelectionViewModel;
    std::shared_ptr<ZRMXStreamMixHelpViewModel> mStreamMixHelpViewModel;
    // Fills the window with the view models and wires its signals.
    void createWindowViewModels();
    double mReaderInterval = 0.0;
    void onUpdateTimer();
    // Arms the update timer once the main window is ready for use.
    void armUpdateChecksWhenWindowReady();
    QTimer* mUpdateTimer = nullptr;
    ZRQTSWUpdateDialog::CheckType mUpdateCheckType = ZRQTSWUpdateDialog::StartupCheck;
    std::shared_ptr<ZRMXChannelListModel> mUsageChannelList;
    bool mFirmwareUpdateRunning = false;
};
