/*
 * Runs the early start steps. parseArguments walks the command line and may end the start, either
 * by sending a quit command to the running instance or by running the uninstall question.
 * initializeEngine starts the engine and routes its GUI-thread tasks to the GUI thread.
 * localizationLanguage reads the stored UI language from the manager's application settings.
 */
#include "ZRMXProgramEntry.h"

#include "ZRMXAppConstants.h"
#include "ZRMXAppHelpers.h"
#include "ZRMXDeleteSettingsService.h"
#include "ZRMXIpcClient.h"
#include "ZRMXManager.h"
#include "ZRQTSafeConnect.h"
#include "ZonLog.h"

#include <QApplication>

const std::string kZRMXSwitchCloseAllInstances = "-close_all_instances";
const std::string kZRMXSwitchUninstall = "-uninstall";
const std::string kZRMXSwitchTestMode = "-test_mode";

void closeAllInstances(int argc, char** argv)
{
    ZRMXIpcClient* client = ZRMXIpcClient::instance();
    QApplication application(argc, argv);
    // The connection is queued, so quit runs only once exec has started its loop; the emit below
    // therefore ends exec right after the send, whether or not the send succeeded.
    ZRQTSafeConnect::connect(client, &ZRMXIpcClient::close, &application, &QCoreApplication::quit,
                             Qt::QueuedConnection);
    if (!client->send("2"))
        dbgprintf_(ZON_LOG_DBG, "Mixora", "", "closeAllInstances",
                   "Could not send signal to other instance for closing then window");
    emit client->close();
    application.exec();
}

bool parseArguments(int argc, char** argv, bool otherInstanceRunning, bool& runInBackground, bool& testMode)
{
    bool result = true;
    // Starts at index 0, the program name, which matches no switch.
    for (int i = 0; i < argc; ++i)
    {
        const std::string argument = argv[i] != nullptr ? argv[i] : "";
        if (argument == kZRMXSwitchCloseAllInstances)
        {
            // With no running instance nothing is sent, yet this start still ends.
            if (otherInstanceRunning)
                closeAllInstances(argc, argv);
            result = false;
        }
        else if (argument == kZRMXSwitchUninstall)
        {
            // The question dialog needs an application object, which lives only for this branch.
            QApplication application(argc, argv);
            ZRMXDeleteSettingsService::instance()->run();
            result = false;
        }
        else if (argument == kZRMXSwitchRunInBackground)
            runInBackground = true;
        else if (argument == kZRMXSwitchTestMode)
            testMode = true;
    }
    return result;
}

ZRAVResult initializeEngine(const std::string& logFilePath)
{
    ZRMXManager* manager = ZRMXManager::GetZRMXManager();
    const ZRAVResult result = manager->Init(logFilePath);
    // Installed whatever Init answered: the engine's threads hand their
    // GUI-thread work (power suspend and resume among it) to the GUI thread.
    manager->dispatcher = [](std::function<void()> task) { ZRMXAppHelpers::runOnMainThread(std::move(task)); };
    return result;
}

std::string localizationLanguage()
{
    ZRMX_Settings::ZRMXApplicationSettings settings;
    if (!ZRMXManager::GetZRMXManager()->GetApplicationSettings(settings).Succeeded())
        return std::string();
    return settings.GetLocalizationLanguage();
}
