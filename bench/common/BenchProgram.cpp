/*
 * Starts the whole mixer program inside the benchmark's process: a private home holding a settings
 * file, the simulated USB audio driver, the engine with its log, then the application with its
 * main window and a control server on a free loopback port. A failing step sets mFailure and
 * returns, so no later step runs on a half-built program. The optional callback runs once the
 * application exists, before the mixer is configured and the window shown. Window messages of the
 * simulated system are pumped from Qt's event loop whenever their queue's descriptor becomes
 * readable.
 */
#include "BenchProgram.h"

#include "MainViewModel.h"
#include "MainWindow.h"
#include "ZRMXApplication.h"
#include "ZRMXManager.h"
#include "ZRMXMixerConfigurationService.h"
#include "ZRMXProgramEntry.h"
#include "ZonLog.h"

#include "SimSystem.h"
#include "SimUsbAudio.h"
#include "WinUser.h"

#include "support/LoopbackPort.h"

#include <QDir>
#include <QFile>

namespace mixora::bench
{

BenchProgram::BenchProgram(int& argc, char** argv, const std::function<void()>& withApplication)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!prepareHome())
    {
        mFailure = "cannot prepare the program's home";
        return;
    }
    mixora::sim::RegisterUsbAudioDriver(MIXORA_USB_AUDIO_DRIVER);

    // As the program's entry starts it.
    dbgcommand("null");
    // The log goes into the private home, so each run writes its own file.
    const std::string logFile = mHome.path().toStdString() + "/Mixora0.log";
    dbgcommand(("logfile " + logFile).c_str());
    if (!initializeEngine(logFile).Succeeded())
    {
        mFailure = "the engine did not start";
        return;
    }
    mApplication = std::make_unique<ZRMXApplication>(argc, argv, 0, localizationLanguage());
    mWindowMessages = std::make_unique<QSocketNotifier>(MixoraMessageQueueFd(), QSocketNotifier::Read);
    QObject::connect(mWindowMessages.get(), &QSocketNotifier::activated, mApplication.get(),
                     [] { MixoraPumpMessages(); });
    if (withApplication)
        withApplication();
    // Both ends of the range are this one port, so the control server can only take the port kept
    // in mControlPort.
    mControlPort = mixora::apptest::FreeLoopbackPort();
    MainViewModel::setControlServerPortRange(mControlPort, mControlPort);
    ZRMXMixerConfigurationService::instance()->configureMixer(ZRMXManager::MixerLayout);
    mApplication->showMainWindow();
    // Even after every step succeeded, construction counts as failed unless the manager is mixing
    // and the main window exists.
    if (!ZRMXManager::GetZRMXManager()->IsMixing() || MainWindow::instance() == nullptr)
        mFailure = "the program is not mixing with its window shown";
}

BenchProgram::~BenchProgram() = default;

// A private home with the settings file of a program that ran before, with
// a filled mixer (without one, the start would be the first and show the
// wizard).
bool BenchProgram::prepareHome()
{
    const QString appData = mHome.path() + QStringLiteral("/Tervane/Mixora");
    // Fails when the temporary home is invalid, the folder cannot be made, or the copy fails;
    // QFile::copy does not overwrite an existing file.
    if (!mHome.isValid() || !QDir(mHome.path()).mkpath(QStringLiteral("Tervane/Mixora")) ||
        !QFile::copy(QStringLiteral(MIXORA_SOURCE_DIR "/tests/engine/product/settings/data/SettingsFull.json"),
                     appData + QStringLiteral("/Settings.json")))
        return false;
    // Owner read and write are set on the copy, so the program can rewrite its settings whatever
    // the source file's permissions.
    QFile::setPermissions(appData + QStringLiteral("/Settings.json"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The simulated system reports the home as the roaming application-data folder, the root under
    // which the settings were placed.
    mixora::sim::SetRoamingAppDataFolder(mHome.path().toStdString());
    return true;
}

} // namespace mixora::bench
