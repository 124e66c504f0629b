// The main view model's software update timer and prompt, the preferences'
// check-now action and the usage ping with its program field. GUI thread.

#include "MainViewModel.h"

#include "InputMixerModel.h"
#include "MainModel.h"
#include "MainWindow.h"
#include "PreferencesModel.h"
#include "ZRMXAppHelpers.h"
#include "ZRMXApplicationSettings.h"
#include "ZRMXChannelListModel.h"
#include "ZRMXCoreCodeHelper.h"
#include "ZRMXLog.h"
#include "ZRMXManager.h"
#include "ZRMXUpdateManager.h"
#include "ZRQTClientIdentifier.h"
#include "ZRQTSafeConnect.h"
#include "ZRQTWindowsHelper.h"

#include <QJsonObject>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace
{

// The first check after the timer is armed comes five seconds later. Each later check waits for
// the interval from the application settings instead.
constexpr int kFirstUpdateCheckDelayMs = 5000;
// Used when the settings give an interval under one minute. 1440 minutes × 60000 gives 86,400,000
// ms, which fits in an int.
constexpr int kDefaultUpdateCheckMinutes = 1440;
// The usage ping's repeat interval and first delay are both in seconds: one ping a day, the first
// one two minutes after start.
constexpr int kUsagePingIntervalSeconds = 86400;
constexpr int kUsagePingFirstDelaySeconds = 120;

// The interval of the update checks in minutes, from the engine's
// application settings (their default when the engine cannot answer).
int UpdateCheckMinutes()
{
    // The call's result is not checked here. If there is no manager or the read fails, the getter
    // answers from this default-constructed object.
    ZRMX_Settings::ZRMXApplicationSettings settings;
    if (ZRMXManager* manager = ZRMXManager::GetZRMXManager())
        manager->GetApplicationSettings(settings);
    // The value can be zero or negative; updateCheckIntervalMs replaces anything under one minute
    // with the default.
    return settings.GetDebugSetTimeForSWUpdateCheck();
}

// The preferences' check-for-updates switch as the user left it: the
// preferences model holds it from the user's change until the settings are
// saved. Without that model, the engine's stored value; true when the engine
// has no settings to answer with.
bool CheckForUpdatesEnabled(const MainModel* mainModel)
{
    // The preferences model is asked first, so a switch the user has just toggled takes effect at
    // the next timeout even before it is saved.
    if (mainModel != nullptr)
        if (const std::shared_ptr<PreferencesModel> preferences = mainModel->preferencesModel())
            return preferences->checkForUpdates();
    ZRMX_Settings::ZRMXApplicationSettings settings;
    ZRMXManager* manager = ZRMXManager::GetZRMXManager();
    // If there is no manager or the read fails, the result is true.
    const bool known = manager != nullptr && manager->GetApplicationSettings(settings).Succeeded();
    return known ? settings.GetCheckForUpdates() : true;
}

} // namespace

void MainViewModel::setupAutoUpdateTimer()
{
    // The overlay is removed and the controls are enabled before the test-mode return. This is why
    // the wizard's closing button, which is connected here, uncovers the window in tests too.
    mOverlayPresenter.removeOverlay();
    if (mMainWindow)
        mMainWindow->enableControls(true);
    if (ZRMXAppHelpers::isTestMode())
    {
        ZRMX_LOG_NOCHANNEL(ZON_LOG_DBG, "MainViewModel::setupAutoUpdateTimer",
                           "will not start update timer in test mode");
        return;
    }
    // An active timer already has a check scheduled. Restarting it would push that check back by
    // five seconds on every overlay decision.
    if (mUpdateTimer->isActive())
    {
        ZRMX_LOG_NOCHANNEL(ZON_LOG_DBG, "MainViewModel::setupAutoUpdateTimer", "update timer already runnning");
        return;
    }
    // The timer is never stopped once armed, so this runs once per process
    // (tests stop it to start over: the connections stay single).
    if (!mUpdateTimerConnected)
    {
        mUpdateTimerConnected = true;
        ZRQTSafeConnect::connect(ZRMXUpdateManager::instance(), &ZRMXUpdateManager::updateAvailable, this,
                                 &MainViewModel::onUpdateAvailable);
        // The timer is single-shot, and onUpdateTimer re-arms it with an interval read from the
        // settings again. A changed interval therefore takes effect from the next round.
        mUpdateTimer->setSingleShot(true);
        ZRQTSafeConnect::connect(mUpdateTimer, &QTimer::timeout, this, &MainViewModel::onUpdateTimer);
    }
    mUpdateTimer->start(kFirstUpdateCheckDelayMs);
}

void MainViewModel::onUpdateTimer()
{
    // When checks are off, no check runs but the timer is still re-armed. Turning the switch on
    // later resumes checks at the next timeout without re-arming.
    if (CheckForUpdatesEnabled(mMainModel.get()))
        ZRMXUpdateManager::instance()->dialog()->checkForUpdate(mUpdateCheckType);
    else
        ZRMX_LOG_NOCHANNEL(ZON_LOG_DBG, "MainViewModel::onUpdateTimer", "Background check for updates is disabled");
    // Only the first timeout is the start-up check.
    mUpdateCheckType = ZRQTSWUpdateDialog::PeriodicCheck;
    mUpdateTimer->start(updateCheckIntervalMs(UpdateCheckMinutes()));
}

// Worked values: 0 becomes 1440, giving 86,400,000 ms; 60 gives 3,600,000 ms. Anything above 35791
// minutes (INT_MAX / 60000) is capped at 2,147,460,000 ms.
int MainViewModel::updateCheckIntervalMs(int minutes)
{
    constexpr int kMsPerMinute = 60 * 1000;
    if (minutes < 1)
        minutes = kDefaultUpdateCheckMinutes;
    // QTimer takes an int of milliseconds.
    return std::min(minutes, std::numeric_limits<int>::max() / kMsPerMinute) * kMsPerMinute;
}

// The connections and mUpdateTimerConnected are left as they are. The next setupAutoUpdateTimer
// only restarts the timer, and its first timeout counts as a start-up check again.
void MainViewModel::resetAutoUpdateTimer()
{
    mUpdateTimer->stop();
    mUpdateCheckType = ZRQTSWUpdateDialog::StartupCheck;
}

void MainViewModel::onUpdateAvailable(ZRQTSWUpdateDialog::CheckType inSoftwareCheckType)
{
    // A periodic offer is dropped, not postponed, while another window is fullscreen in the
    // foreground. The next periodic timeout checks again. Start-up offers are always shown.
    if (inSoftwareCheckType == ZRQTSWUpdateDialog::PeriodicCheck && ZRQTWindowsHelper::isForegroundWindowFullscreen())
        return;
    ZRMXUpdateManager* manager = ZRMXUpdateManager::instance();
    if (manager == nullptr || manager->dialog() == nullptr)
        return;
    ZRMXUpdateDialog* dialog = manager->dialog();
    // The dialog is reparented to the main window with its own window flags kept. exec then blocks
    // in a modal event loop until the dialog closes.
    dialog->setParent(mMainWindow.get(), dialog->windowFlags());
    dialog->exec();
}

void MainViewModel::startUsagePing()
{
    if (ZRMXAppHelpers::isTestMode())
        return;
    ZRQTClientIdentifier* identifier = ZRQTClientIdentifier::instance();
    // The callback is called each time a ping is built and adds its fields through addUsageFields.
    identifier->setup(QStringLiteral(MIXORA_COMPANY_NAME), QStringLiteral("MXW"),
                      [this](QJsonObject& fields) { addUsageFields(fields); });
    identifier->start(kUsagePingIntervalSeconds, kUsagePingFirstDelaySeconds);
}

void MainViewModel::stopUsagePing()
{
    ZRQTClientIdentifier::instance()->stop();
}

void MainViewModel::addUsageFields(QJsonObject& fields) const
{
    // Without a main model, the fields are left untouched.
    if (!mMainModel)
        return;
    const std::shared_ptr<ZRMXChannelListModel> channels = mMainModel->channelListModel();
    addUsageFields(channels.get(), fields);
}

void MainViewModel::addUsageFields(const ZRMXChannelListModel* channels, QJsonObject& fields)
{
    if (channels == nullptr)
        return;
    int firstModel = 0;
    int secondModel = 0;
    // Only inputs with a non-empty selector of one of the two microphone types are counted. They
    // are told apart by substring, so a name holding both markers counts only as the first.
    for (const std::shared_ptr<InputMixerModel>& model : channels->inputModels())
    {
        const ZRMX_Settings::ZRMXInputSelector selector = model->inputSelector();
        const ZRMX_Settings::ZRMXInputType type = selector.GetType();
        if (selector.empty() || (type != ZRMX_Settings::ZRMXInputTypeTervaneMicrophone &&
                                 type != ZRMX_Settings::ZRMXInputTypeTervaneMicrophoneOther))
            continue;
        const std::string name = selector.GetName();
        if (name.find("Tessel:1") != std::string::npos)
            ++firstModel;
        else if (name.find("Tessel:3") != std::string::npos)
            ++secondModel;
    }
    // With no counted microphone, no "machine" field is written at all.
    if (firstModel + secondModel <= 0)
        return;
    // Example: two of the first and one of the second give "dev=3@@@dev_t1=2@@@dev_t3=1"; one of
    // the second alone gives "dev=1@@@dev_t3=1".
    QString machine = QStringLiteral("dev=%1").arg(firstModel + secondModel);
    if (firstModel > 0)
        machine += QStringLiteral("@@@dev_t1=%1").arg(firstModel);
    if (secondModel > 0)
        machine += QStringLiteral("@@@dev_t3=%1").arg(secondModel);
    fields.insert(QStringLiteral("machine"), machine);
}

// loadSharedValues and storeSharedValues mirror each other: the same three values go between the
// settings and the shared helper instance.
void MainViewModel::loadSharedValues(const ZRMX_Settings::ZRMXApplicationSettings& settings)
{
    ZRMXCoreCodeHelper* values = ZRMXCoreCodeHelper::instance();
    values->updateSkipVersion = settings.GetUpdateSkipVersion();
    values->quitAlertSuppressed = settings.GetDontShowAlertOnQuit();
    values->localMicUnmuteAlertSuppressed = settings.GetDontShowAlertOnLocalMicChannelUnmute();
}

void MainViewModel::storeSharedValues(ZRMX_Settings::ZRMXApplicationSettings& settings)
{
    const ZRMXCoreCodeHelper* values = ZRMXCoreCodeHelper::instance();
    settings.SetUpdateSkipVersion(values->updateSkipVersion);
    settings.SetDontShowAlertOnQuit(values->quitAlertSuppressed);
    settings.SetDontShowAlertOnLocalMicChannelUnmute(values->localMicUnmuteAlertSuppressed);
}
