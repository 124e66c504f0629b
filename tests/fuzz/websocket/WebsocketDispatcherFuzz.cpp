// Fuzz target of the control server's request handling: each input is one
// incoming text message, handed to the request dispatcher as the transport
// hands it over, on the real engine and the simulated machine with a
// microphone, served by the program's view models over real models. Any
// input may be refused, but none may crash or hang the server, leave its
// notifications silenced, or put a view model outside its ranges.

#include "ZRMXWebsocketServerEventManager.h"
#include "support/SimulatedMachine.h"
#include "support/TestDataSource.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "dispatcher fuzz: %s\n", what);
    std::abort();
}

bool InPercent(int value)
{
    return value >= 0 && value <= 100;
}

struct Dispatcher
{
    Dispatcher()
    {
        if (!dispatchertest::StartSimulatedMachine())
            Fail("the simulated machine could not be set up");
        if (!ZRMXMixerConfigurationService::instance()->configureMixer(ZRMXManager::MixerLayout).Succeeded())
            Fail("the mixer could not be configured");
        source = std::make_unique<dispatchertest::TestDataSource>();
        for (const char* input : {"Tessel", "Mixora Music", "Mixora Game"})
            if (!source->addChannel(input))
                Fail("an input of the machine is missing");
        // Linked, so that moves of one fader reach the other.
        source->channels[2]->setLinked(true);
        server.setDataSource(source.get());
    }

    void check() const
    {
        if (server.isSilenced())
            Fail("notifications stay silenced after a request");
        for (const auto& channel : source->channels)
        {
            if (!InPercent(channel->localVolume()) || !InPercent(channel->streamVolume()) ||
                channel->linkedDelta() < -100 || channel->linkedDelta() > 100)
                Fail("a channel left its range");
        }
        if (!InPercent(source->localOutput->volume()) || !InPercent(source->streamOutput->volume()))
            Fail("an output left its range");
        const MicSettingsViewModel& microphone = *source->microphone;
        if (!InPercent(microphone.gain()) || !InPercent(microphone.outputVolume()) ||
            !InPercent(microphone.micPcRatio()))
            Fail("a microphone setting left its range");
    }

    std::unique_ptr<dispatchertest::TestDataSource> source;
    ZRMXWebsocketServerEventManager server;
};

Dispatcher& TheDispatcher()
{
    static int argc = 1;
    static char name[] = "websocket_dispatcher_fuzz";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application lives to the end of the process, as in the other GUI
    // test programs: the offscreen platform leaves its screen objects behind
    // when the application is destroyed, which leak checks would report.
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
    static Dispatcher dispatcher;
    return dispatcher;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Dispatcher& dispatcher = TheDispatcher();
    // The transport hands text messages over as Qt text; invalid UTF-8
    // arrives replaced, as it would from the socket.
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    dispatcher.server.processTextMessage(text);
    // The server serves its requests from the GUI thread's event loop: what
    // a request and the engine's threads posted there runs before the next
    // one, and objects released with deleteLater go, as in the program.
    // Without it the posted work would pile up over a long run.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    dispatcher.check();
    return 0;
}
