#pragma once

// The program started as its entry starts it (engine with its log file and
// dispatcher, application object, the engine's window messages pumped from
// the event loop, mixers configured from the saved settings, main view
// model, window shown), on the built-in simulated machine with the full
// settings file (a filled mixer: the microphone and the driver's channels)
// in a private home, offscreen, mixing and level polling running, its
// control server on a loopback port of its own. The machine's microphone
// driver is the stand-in built with the tests (MIXORA_USB_AUDIO_DRIVER).
//
// Made on the main thread, which becomes the GUI thread, before anything
// else of Qt. The program is never shut down: a benchmark program ends with
// std::_Exit once it has measured.

#include <QSocketNotifier>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>

class ZRMXApplication;

namespace mixora::bench
{

class BenchProgram
{
public:
    // `withApplication`, when given, runs once the application object
    // exists, before the main view model and its window are made.
    BenchProgram(int& argc, char** argv, const std::function<void()>& withApplication = {});
    ~BenchProgram();
    BenchProgram(const BenchProgram&) = delete;
    BenchProgram& operator=(const BenchProgram&) = delete;

    // Why the program is not running; empty when it runs.
    const std::string& failure() const { return mFailure; }
    // Null when the program did not get as far.
    ZRMXApplication* application() const { return mApplication.get(); }
    int controlPort() const { return mControlPort; }

private:
    bool prepareHome();

    QTemporaryDir mHome;
    std::unique_ptr<ZRMXApplication> mApplication;
    std::unique_ptr<QSocketNotifier> mWindowMessages;
    int mControlPort = 0;
    std::string mFailure;
};

} // namespace mixora::bench
