#pragma once

// The main view model: the program's controller. It owns the main window,
// the root model and every long-lived view model, routes the engine's device
// notifications to the GUI thread, runs the automatic update check, saves
// the settings and is the control server's data source in normal operation.
// Made on the first instance() call and never destroyed. GUI thread only.

#include "KVObserverDelegate.h"
#include "MonitorOutputType.h"
#include "ZRMXFirmwareUpdateServiceDelegate.h"
#include "ZRMXOverlayPresenter.h"
#include "ZRMXWebSocketDatasourceBase.h"
#include "ZRQTSWUpdateDialog.h"

#include <memory>
#include <vector>

class InputMixerViewModel;
class MainModel;
class MainWindow;
class MicSettingsViewModel;
class OutputViewModel;
class PreferencesViewModel;
class QJsonObject;
class QTimer;
class ZRMXChannelListModel;
class ZRMXChannelListViewModel;
class ZRMXDoubleMonitoringAlertService;
class ZRMXFirstStartWizardViewModel;
class ZRMXLocalMixOutputSelectionViewModel;
class ZRMXStreamMixHelpViewModel;
namespace ZRMX_Settings
{
class ZRMXApplicationSettings;
class ZRMXOutputSelector;
} // namespace ZRMX_Settings
class ZRMXTervaneMicHardwareSettingsReader;

class MainViewModel : public ZRMXWebSocketDatasourceBase, public ZRMXFirmwareUpdateServiceDelegate
{
    Q_OBJECT
public:
    static MainViewModel* instance();

    // The ports the control server searches, first to last (1824 to 1834).
    // Takes effect for the construction that follows; tests give each
    // process ports of its own.
    static void setControlServerPortRange(int firstPort, int lastPort);
    static int controlServerFirstPort();
    static int controlServerLastPort();

    // Shows the main window when it is hidden, brings it to the front and
    // decides the overlay.
    void showMainWindow();
    // Open and hide the preferences dialog over the main window.
    void showPreferences();
    void hidePreferences();
    // Polls the microphone's hardware settings every 0.2 s, or every 1.0 s
    // once the last window was closed.
    void startHardwareSettingsReader(bool lastWindowClosed);
    // The poll interval last set, in seconds.
    double hardwareSettingsReaderInterval() const { return mReaderInterval; }
    // Stores the mixer configuration, then the microphone and application
    // settings through the engine; nothing while the first-start wizard runs.
    void saveSettings();
    // Restores the defaults (the preferences' reset); a failure is told in a
    // message box and changes nothing.
    void resetSettings();

    // Data source of the control server.
    std::vector<std::shared_ptr<InputMixerViewModel>> inputMixerViewModels() const override;
    std::shared_ptr<OutputViewModel> localOutputViewModel() const override { return mLocalOutputViewModel; }
    std::shared_ptr<OutputViewModel> streamOutputViewModel() const override { return mStreamOutputViewModel; }
    std::shared_ptr<MicSettingsViewModel> micSettingsViewModel() const override;
    std::shared_ptr<ZRMXLocalMixOutputSelectionViewModel> localMixOutputSelectionViewModel() const override
    {
        return mLocalMixOutputSelectionViewModel;
    }
    MonitorOutputType monitorOutputType() const override;
    // The listened mix (1 monitor mix, 2 stream mix) to the engine, then to
    // the window's listen switches, then outputTypeChanged.
    void setOutputType(MonitorOutputType type) override;

    MainWindow* mainWindow() const { return mMainWindow.get(); }
    MainModel* mainModel() const { return mMainModel.get(); }
    PreferencesViewModel* preferencesViewModel() const { return mPreferencesViewModel.get(); }
    // The view models of the window's row of channel strips and of the
    // output strips' popovers.
    std::shared_ptr<ZRMXChannelListViewModel> channelListViewModel() const { return mChannelListViewModel; }
    std::shared_ptr<ZRMXStreamMixHelpViewModel> streamMixHelpViewModel() const { return mStreamMixHelpViewModel; }
    std::shared_ptr<ZRMXDoubleMonitoringAlertService> doubleMonitoringAlertService() const
    {
        return mDoubleMonitoringAlertService;
    }
    ZRMXTervaneMicHardwareSettingsReader* hardwareSettingsReader() const { return mHardwareSettingsReader.get(); }
    ZRMXOverlayPresenter& overlayPresenter() { return mOverlayPresenter; }
    bool isFirstStartWizardRunning() const { return mFirstStartWizardRunning; }

    // Software update and usage ping (MainViewModelUpdates.cpp).
    // Removes the overlay, enables the window's controls and arms the
    // single-shot update timer: a start-up check after 5 s, then periodic
    // checks; the timer is not armed in test mode or when it runs already.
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

    // Engine notifications (MainViewModelEngine.cpp).
    // The reaction to one device notification of the kind (1 microphone,
    // 2 engine, 3 capture devices, 4 other), on the GUI thread.
    void processDeviceNotification(int kind);
    // The first channel and the monitor mix follow the current microphone.
    void reloadMainMicrophone();
    // True when the monitor mix's output device is still there; otherwise
    // moves the monitor mix to the microphone's headphones and answers false.
    bool checkLocalOutputAvailable();
    // Creates the two output view models, or refreshes them when they exist.
    void createOutputViewModels();
    // The window's listen switches and the output selection follow the models.
    void syncListenedOutputAndSelection();
    // The channel list and the monitor output shown again after an overlay.
    void restoreMainView();
    // Every channel strip read again from its model, then channelsUpdated.
    void refreshChannels();
    // Hands the start-up settings load to the "Frontend_Default" queue: up to
    // ten attempts, a pause apart, until the models are loaded.
    void queueStartupRetry();
    // The pause after a notification before the mixer is reconfigured or the
    // loading overlay removed, and between load attempts (2500 ms; a
    // negative value restores it).
    static int settleDelayMs();
    static void setSettleDelayMs(int milliseconds);
    // The start-up retry's attempts so far and whether it still runs.
    int startupLoadAttempts() const { return mStartupAttempts; }
    bool isStartupRetryRunning() const { return mStartupRetryRunning; }
    // Reconfigurations queued after notifications, and those applied.
    int reconfigurationsQueued() const { return mReconfigurationsQueued; }
    int reconfigurationsDone() const { return mReconfigurationsDone; }

    // Overlay decision (MainViewModelOverlays.cpp).
    // Decides which overlay covers the main window.
    void updateOverlaysVisibility();
    // The decision's part for a connected microphone.
    void updateLoadingOverlayVisibility();
    void showLoadingOverlay();
    void showFirmwareUpdateOverlay();
    // The microphone panel's firmware update started.
    void onFirmwareUpdateStarted();
    // The microphone panel changed the sample rate; the driver refused it.
    void onSampleRateChangedByUI();
    void onSampleRateChangeFailed();

    // First-start wizard (MainViewModelWizard.cpp).
    void showFirstStartWizardOverlay();
    void onWizardFinished();
    void showWizardFinishedOverlay();
    void onFirstStartWizardOverlayDeleted();
    std::shared_ptr<ZRMXFirstStartWizardViewModel> firstStartWizardViewModel() const
    {
        return mFirstStartWizardViewModel;
    }
    // The wizard's load attempts made so far.
    int wizardLoadAttemptsMade() const { return mWizardLoadAttemptsMade; }

public slots:
    // Brings the main window to the front (shown normally, raised, active).
    void openWindow();
    // Runs the update dialog modally over the main window, except for a
    // periodic check while a full-screen window is in front.
    void onUpdateAvailable(ZRQTSWUpdateDialog::CheckType inSoftwareCheckType);

private:
    // How often the level meters are read while the mixer shows.
    static constexpr int kLevelMeterIntervalMs = 33;

    MainViewModel();
    ~MainViewModel() override;

    // Construction steps.
    void createSubObjects();
    void connectSignals();
    void attachDeviceObservers();
    void startControlServer();

    void onUpdateTimer();
    // Steps of the notifications, the overlays and the wizard.
    void coverWindow();
    void applyLoadedSettings();
    void loadSettingsDeferred();
    void queueReconfiguration(int kind);
    void runReconfiguration(int kind);
    void queueLoadingOverlayRemoval();
    void removeLoadingOverlay();
    void runWizardLoadAttempt();
    void startFirstStartWizard();
    void releaseWizardViewModel();
    void setWizardLocalOutput(const ZRMX_Settings::ZRMXOutputSelector& output);

    std::shared_ptr<MainWindow> mMainWindow;
    std::shared_ptr<MainModel> mMainModel;
    std::shared_ptr<ZRMXChannelListViewModel> mChannelListViewModel;
    std::shared_ptr<OutputViewModel> mLocalOutputViewModel;
    std::shared_ptr<OutputViewModel> mStreamOutputViewModel;
    std::shared_ptr<ZRMXLocalMixOutputSelectionViewModel> mLocalMixOutputSelectionViewModel;
    std::shared_ptr<ZRMXStreamMixHelpViewModel> mStreamMixHelpViewModel;
    std::shared_ptr<PreferencesViewModel> mPreferencesViewModel;
    std::shared_ptr<ZRMXFirstStartWizardViewModel> mFirstStartWizardViewModel;
    std::shared_ptr<ZRMXDoubleMonitoringAlertService> mDoubleMonitoringAlertService;
    std::shared_ptr<ZRMXTervaneMicHardwareSettingsReader> mHardwareSettingsReader;
    QTimer* mUpdateTimer = nullptr;
    KVObserverDelegate mMicrophoneObserver;
    KVObserverDelegate mEngineObserver;
    KVObserverDelegate mInputsObserver;
    KVObserverDelegate mOutputsObserver;
    ZRMXOverlayPresenter mOverlayPresenter;
    ZRQTSWUpdateDialog::CheckType mUpdateCheckType = ZRQTSWUpdateDialog::StartupCheck;
    bool mFirmwareUpdateRunning = false;
    bool mFirstStartWizardRunning = false;
    bool mLoadingSettings = false;
    int mStartupAttempts = 0;
    bool mStartupRetryRunning = false;
    int mReconfigurationsQueued = 0;
    int mReconfigurationsDone = 0;
    // The wizard's current load attempt (0: none pending) and all made.
    int mWizardLoadAttempt = 0;
    int mWizardLoadAttemptsMade = 0;

    double mReaderInterval = 0.0;
    bool mUpdateTimerConnected = false;
};
