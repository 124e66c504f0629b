// A small program that the program tests start as a second process. Its
// first argument names what it does; it reports on its standard output, one
// line per fact, and ends when its standard input closes (where it waits).
//
//   wait                 print "ready", wait
//   find <name>          print "found" or "none" (findOtherProcess)
//   appdata              print the application data folder
//   log <path>           open the path as the log file, write a line,
//                        print "ready", wait
//   language <language>  load the translations, print "code=<code>" and
//                        the log lines written meanwhile
//   pending              hand a task to the GUI thread before the
//                        application exists; print "ran=<0|1> gui=<0|1>"
//   late                 hand tasks to the GUI thread after its event loop
//                        ended and after the application is gone; print
//                        "ran=<count>"

#include "ZRMXAppHelpers.h"
#include "ZRQTApplicationInformation.h"
#include "ZRQTTranslationManager.h"
#include "ZRQTWindowsHelper.h"
#include "ZonLog.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

void Say(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void WaitForStdinToClose()
{
    char c;
    while (::read(0, &c, 1) > 0)
    {
    }
}

std::mutex g_logMutex;
std::vector<std::string> g_logLines;

void CaptureDebuggerOutput(void*, const char* text, size_t length)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    std::string line(text, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    g_logLines.push_back(line);
}

int Pending(int argc, char** argv)
{
    std::atomic<bool> ran{false};
    std::atomic<bool> onGui{false};
    std::thread engineThread([&] {
        ZRMXAppHelpers::runOnMainThread([&] {
            ran = true;
            onGui = QThread::currentThread() == QCoreApplication::instance()->thread();
        });
    });
    engineThread.join();
    QCoreApplication application(argc, argv);
    // Queued behind the kept task.
    ZRMXAppHelpers::runOnMainThread([] { QCoreApplication::quit(); });
    application.exec();
    Say(std::string("ran=") + (ran ? "1" : "0") + " gui=" + (onGui ? "1" : "0"));
    return 0;
}

int Late(int argc, char** argv)
{
    std::atomic<int> ran{0};
    {
        QCoreApplication application(argc, argv);
        ZRMXAppHelpers::runOnMainThread([] { QCoreApplication::quit(); });
        application.exec();
        // The loop has ended: shutdown follows, nothing turns it again.
        ZRMXAppHelpers::runOnMainThread([&] { ++ran; });
        std::thread([&] { ZRMXAppHelpers::runOnMainThread([&] { ++ran; }); }).join();
    }
    ZRMXAppHelpers::runOnMainThread([&] { ++ran; });
    Say("ran=" + std::to_string(ran.load()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    const std::string argument = argc > 2 ? argv[2] : "";
    if (mode == "wait")
    {
        Say("ready");
        WaitForStdinToClose();
        return 0;
    }
    if (mode == "find")
    {
        Say(ZRQTWindowsHelper::findOtherProcess(argument) ? "found" : "none");
        return 0;
    }
    if (mode == "appdata")
    {
        Say(ZRQTApplicationInformation::appDataDirectory());
        return 0;
    }
    if (mode == "log")
    {
        dbgcommand(("logfile " + argument).c_str());
        dbgprintf_(ZON_LOG_INF, "Mixora", "", "main", "%s", "running");
        Say("ready");
        WaitForStdinToClose();
        return 0;
    }
    if (mode == "language")
    {
        ZonLog_SetDebuggerOutputHook(&CaptureDebuggerOutput, nullptr);
        QCoreApplication application(argc, argv);
        ZRQTTranslationManager::instance()->LoadLocalizations(argument);
        Say("code=" + ZRQTApplicationInformation::localizedLanguageCode());
        std::lock_guard<std::mutex> lock(g_logMutex);
        for (const auto& line : g_logLines)
            Say(line);
        return 0;
    }
    if (mode == "pending")
        return Pending(argc, argv);
    if (mode == "late")
        return Late(argc, argv);
    Say("unknown mode");
    return 2;
}
