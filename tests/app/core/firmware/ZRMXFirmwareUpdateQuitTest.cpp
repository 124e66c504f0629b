#include "ZRMXFirmwareUpdateService.h"
#include "ZRMXIpcClient.h"
#include "ZRMXIpcServer.h"

#include "support/IpcServerStart.h"
#include "support/LoopbackPort.h"
#include "support/FirmwareServiceTestSupport.h"

#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace
{

using firmwaretest::CountingDelegate;
using firmwaretest::DialogUser;
using firmwaretest::FakeUpdater;

// A port of this process's own, so parallel runs never meet.
quint16 QuitTestPort()
{
    return mixora::apptest::ProcessLoopbackPort();
}

// The running program's quit command arrives while the service waits for
// the user's "OK" in a nested event loop: the wait returns, the delegate is
// told once and the program's event loop ends once, as after any quit.
TEST(FirmwareUpdateQuit, IpcQuitDuringTheWaitEndsTheEventLoopCleanly)
{
    firmwaretest::Application();
    ZRMXIpcServer* server = mixora::apptest::StartIpcServer(QuitTestPort());
    ASSERT_TRUE(firmwaretest::RunUntil([&] { return server->isListening(); }));

    // Wired as the program wires it.
    int quitRequests = 0;
    int loopEnds = 0;
    std::vector<QMetaObject::Connection> connections;
    connections.push_back(
        QObject::connect(server, &ZRMXIpcServer::close, qApp, &QCoreApplication::quit, Qt::QueuedConnection));
    connections.push_back(QObject::connect(server, &ZRMXIpcServer::close, [&] { ++quitRequests; }));
    connections.push_back(QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] { ++loopEnds; }));

    struct Case
    {
        const char* name;
        // The wait runs inside start (a failed start) or inside the poll (an
        // update that reached its end state).
        bool failedStart;
    };
    for (const Case& c : {Case{"failed start", true}, Case{"end of update", false}})
    {
        const int requestsBefore = quitRequests;
        const int endsBefore = loopEnds;
        QWidget parent;
        auto updater = std::make_shared<FakeUpdater>();
        updater->state = 5;
        if (c.failedStart)
            updater->startResult = ZRAVResult::ErrInvalidOperation;
        auto delegate = std::make_shared<CountingDelegate>();
        DialogUser user(&parent);
        user.setPressing(false);

        bool startReturned = false;
        QTimer::singleShot(0,
                           [&]
                           {
                               ZRMXFirmwareUpdateService service;
                               service.firmwarePath = QStringLiteral("/firmware/chosen.dfu");
                               service.microphoneType = ZRMXMicrophoneTypeModel1;
                               service.updater = updater;
                               service.start(&parent, delegate);
                               startReturned = true;
                           });
        // Once the dialog waits for "OK", a second start asks for the quit.
        bool sent = false;
        bool sendFailed = false;
        QTimer sender;
        QObject::connect(&sender, &QTimer::timeout,
                         [&]
                         {
                             if (sent || user.view().text.isEmpty())
                                 return;
                             sent = true;
                             sendFailed = !ZRMXIpcClient::instance()->send("2");
                         });
        sender.start(5);
        bool watchdog = false;
        QTimer watchdogTimer;
        watchdogTimer.setSingleShot(true);
        QObject::connect(&watchdogTimer, &QTimer::timeout,
                         [&]
                         {
                             watchdog = true;
                             QCoreApplication::quit();
                         });
        watchdogTimer.start(30000);

        QApplication::exec();

        EXPECT_FALSE(watchdog) << c.name;
        EXPECT_TRUE(sent) << c.name;
        EXPECT_FALSE(sendFailed) << c.name;
        EXPECT_TRUE(startReturned) << c.name;
        EXPECT_FALSE(user.view().pressed) << c.name;
        EXPECT_EQ(1, delegate->calls) << c.name;
        EXPECT_EQ(requestsBefore + 1, quitRequests) << c.name;
        EXPECT_EQ(endsBefore + 1, loopEnds) << c.name;
        EXPECT_EQ(nullptr, user.dialog()) << c.name;
    }
    for (auto& connection : connections)
        QObject::disconnect(connection);
}

} // namespace
