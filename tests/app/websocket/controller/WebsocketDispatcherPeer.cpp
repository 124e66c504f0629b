// The program that the dispatcher's controller tests (dispatcher_controller.py)
// talk to: the control server on a free loopback port, on the real engine and
// the simulated machine, serving a test data source: the channels "Mic"
// (hardware id "mic-input", 75/60, linked with a difference of 15, monitor
// mix muted) and "Music" ("music-input", not available), the outputs at
// 35 (muted) and 64, the microphone panel at gain 70, output volume 40,
// balance 25, low cut on, and the monitor-mix output "Speakers"; the
// program's version is the one the program has. It prints
// "PORT <n>" once it listens.
//
// Lines on its standard input stand for the user's changes in the window;
// each is answered with "OK" on standard output once it is done:
//   local <n>      the Mic channel's monitor fader
//   output <n>     the monitor-mix output's volume
//   gain <n>       the microphone's gain
//   select <name>  the monitor-mix output
//   switch <1|2>   the monitored mix
//   add <name>     a channel with that name (hardware id <name>-input)
//   all            the data source announces its whole state
// The server stops and the program ends when its standard input closes.

#include "ZRMXWebsocketServerEventManager.h"
#include "support/FakeDataSource.h"
#include "support/LoopbackPort.h"
#include "support/SimulatedMachine.h"

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

using dispatchertest::FakeDataSource;

namespace
{

void Fill(FakeDataSource& source)
{
    auto mic = source.addChannel("mic-input", QStringLiteral("Mic"), QColor(21, 81, 255));
    mic->local = 75;
    mic->stream = 60;
    mic->linked = true;
    mic->delta = 15;
    mic->localMuted = true;
    auto music = source.addChannel("music-input", QStringLiteral("Music"), QColor(255, 0, 232));
    music->available = false;
    music->stream = 100;
    source.localOutput->level = 35;
    source.localOutput->muted = true;
    source.streamOutput->level = 64;
    source.microphone->gainValue = 70;
    source.microphone->outputVolumeValue = 40;
    source.microphone->balance = 25;
    source.microphone->lowcut = true;
    source.selection->current.SetName("Speakers");
}

void Command(FakeDataSource& source, const std::string& line)
{
    const size_t space = line.find(' ');
    const std::string word = line.substr(0, space);
    const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
    const int number = std::atoi(rest.c_str());
    if (word == "local" && !source.channels.empty())
        source.channels[0]->setLocalVolume(number);
    else if (word == "output")
        source.localOutput->setVolume(number);
    else if (word == "gain")
        source.microphone->setGain(number);
    else if (word == "select")
    {
        ZRMX_Settings::ZRMXOutputSelector output;
        output.SetName(rest);
        source.selection->selectOutput(output);
    }
    else if (word == "switch")
        source.setOutputType(static_cast<MonitorOutputType>(number));
    else if (word == "add")
        source.addChannel(rest + "-input", QString::fromStdString(rest), QColor(35, 222, 99));
    else if (word == "all")
        source.notifyAll();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(MIXORA_APPLICATION_VERSION));
    if (!dispatchertest::StartSimulatedMachine())
    {
        std::fprintf(stderr, "the simulated machine could not be set up\n");
        return 2;
    }
    FakeDataSource source;
    Fill(source);

    std::unique_ptr<ZRMXWebsocketServerEventManager> server;
    for (int attempt = 0; attempt < 10 && !server; ++attempt)
    {
        const int port = mixora::apptest::FreeLoopbackPort();
        auto candidate = std::make_unique<ZRMXWebsocketServerEventManager>();
        candidate->init(port, port);
        QElapsedTimer clock;
        clock.start();
        while (!candidate->isListening() && candidate->portSearchPassCount() == 0 && clock.elapsed() < 20000)
        {
            QEventLoop pause;
            QTimer::singleShot(5, &pause, &QEventLoop::quit);
            pause.exec();
        }
        if (candidate->isListening())
            server = std::move(candidate);
    }
    if (!server)
    {
        std::fprintf(stderr, "no port to listen on\n");
        return 2;
    }
    server->setDataSource(&source);
    std::printf("PORT %d\n", server->listeningPort());
    std::fflush(stdout);

    std::string pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated,
                     [&]
                     {
                         char buffer[256];
                         const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
                         if (got <= 0)
                         {
                             input.setEnabled(false);
                             server->stop();
                             QCoreApplication::quit();
                             return;
                         }
                         pending.append(buffer, static_cast<size_t>(got));
                         for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n'))
                         {
                             Command(source, pending.substr(0, end));
                             pending.erase(0, end + 1);
                             std::printf("OK\n");
                             std::fflush(stdout);
                         }
                     });
    const int code = QCoreApplication::exec();
    server.reset();
    return code;
}
