// The program that the dispatcher's controller tests (dispatcher_controller.py)
// talk to: the control server on a free loopback port, on the real engine and
// the simulated machine, serving a data source of the program's view models
// over real models: the channels of the microphone (75/60, linked, the
// stream fader 15 below, monitor mix muted) and of the driver's music
// channel (0/100, not available), the outputs at 35 (muted) and 64, the
// microphone panel at gain 70, output volume 40, balance 25, low cut on,
// clip guard off, and the monitor-mix output "Speakers"; the program's
// version is the one the program has. It prints "PORT <n>" once it
// listens.
//
// Lines on its standard input stand for the user's changes in the window;
// each is answered with "OK" on standard output once it is done:
//   local <n>      the Mic channel's monitor fader
//   output <n>     the monitor-mix output's volume
//   gain <n>       the microphone's gain
//   select <name>  the monitor-mix output
//   switch <1|2>   the monitored mix
//   add <name>     a channel of the configured input whose name starts so
//   all            the data source announces its whole state
// The server stops and the program ends when its standard input closes.

#include "PeerListening.h"
#include "ZRMXWebsocketServerEventManager.h"
#include "support/SimulatedMachine.h"
#include "support/TestDataSource.h"

#include <QApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

using dispatchertest::TestDataSource;

namespace
{

bool Fill(TestDataSource& source)
{
    if (!dispatchertest::FillReadState(source))
        return false;
    ZRMX_Settings::ZRMXOutputSelector speakers;
    speakers.SetName("Speakers");
    source.selection->setSelectedOutput(speakers);
    return true;
}

void Command(TestDataSource& source, const std::string& line)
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
        source.addChannel(rest);
    else if (word == "all")
        source.notifyAll();
}

} // namespace

int main(int argc, char** argv)
{
    // The application lives to the end of the process, as in the other GUI
    // test programs: the offscreen platform leaves its screen objects behind
    // when the application is destroyed, which leak checks would report.
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
    QCoreApplication::setApplicationVersion(QStringLiteral(MIXORA_APPLICATION_VERSION));
    if (!dispatchertest::StartSimulatedMachine())
    {
        std::fprintf(stderr, "the simulated machine could not be set up\n");
        return 2;
    }
    if (!ZRMXMixerConfigurationService::instance()->configureMixer(ZRMXManager::MixerLayout).Succeeded())
    {
        std::fprintf(stderr, "the mixer could not be configured\n");
        return 2;
    }
    TestDataSource source;
    if (!Fill(source))
    {
        std::fprintf(stderr, "the machine lacks the channels' inputs\n");
        return 2;
    }

    std::unique_ptr<ZRMXWebsocketServerEventManager> server =
        mixora::apptest::ListenOnFreeLoopbackPort([] { return std::make_unique<ZRMXWebsocketServerEventManager>(); });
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
