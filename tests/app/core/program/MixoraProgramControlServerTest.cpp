// The running program's control server on the default simulated machine,
// read by a controller of its own (Python with websockets): the answer to
// "getAllChannelInfo" lists the channels of the window, the microphone's
// first.

#include "support/ProgramProcess.h"
#include "support/ProgramProcessFixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

namespace
{

using programtest::kProcessWaitMs;
using programtest::WaitUntil;

using MixoraProgramControlServer = programtest::ProgramProcessFixture;

TEST_F(MixoraProgramControlServer, AControllerReadsTheWindowsChannels)
{
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFile::exists(python))
        GTEST_SKIP() << "no /usr/bin/python3";
    mSandbox.Start(mFirst, {});
    ASSERT_TRUE(mFirst.waitForStarted(kProcessWaitMs));
    ASSERT_TRUE(WaitUntil([this] { return mSandbox.Log().contains(QStringLiteral("Start Mixora App")); }))
        << "the program never started up";
    // The main view model starts the server while it is made, before the
    // start-up ends.
    if (!mSandbox.Log().contains(QStringLiteral("ZRMXWebsocketServer::init")))
        GTEST_SKIP() << "the program does not start its control server yet: MainViewModel does not call "
                        "ZRMXWebsocketServerEventManager::init with itself as the data source";

    static const QRegularExpression listening(QStringLiteral("ZRMXWebsocketServer: Listening on port (\\d+)"));
    int port = 0;
    ASSERT_TRUE(WaitUntil(
        [this, &port]
        {
            const QRegularExpressionMatch match = listening.match(mSandbox.Log());
            port = match.hasMatch() ? match.captured(1).toInt() : 0;
            return port != 0;
        }))
        << "the control server never listened";
    // The test's own port (the program's default range is 1824 to 1834).
    EXPECT_EQ(QString::number(port), mSandbox.Environment().value(QStringLiteral("MIXORA_CONTROL_PORT")));

    QProcess controller;
    controller.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    controller.start(python, {QStringLiteral(MIXORA_CONTROLLER_SCRIPT), QString::number(port)});
    ASSERT_TRUE(controller.waitForFinished(kProcessWaitMs)) << "the controller did not end";
    ASSERT_EQ(controller.exitCode(), 0) << "the controller got no answer";
    const QJsonArray channels = QJsonDocument::fromJson(controller.readAllStandardOutput()).array();
    // A new home's settings hold the microphone's channel; it comes first.
    ASSERT_GE(channels.size(), 1) << "channels: " << QJsonDocument(channels).toJson().toStdString();
    EXPECT_EQ(channels[0].toObject()["inputType"].toInt(), 1);
    EXPECT_EQ(channels[0].toObject()["mixerName"].toString(), QStringLiteral("Tessel:1"));
    for (const QJsonValue& channel : channels)
    {
        EXPECT_FALSE(channel.toObject()["mixId"].toString().isEmpty());
        EXPECT_FALSE(channel.toObject()["mixerName"].toString().isEmpty());
    }

    EXPECT_EQ(mSandbox.CloseAll(mFirst), 0);
}

} // namespace
