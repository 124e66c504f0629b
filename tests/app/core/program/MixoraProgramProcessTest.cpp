// The program as a process on the default simulated machine: it starts,
// configures both mixes and listens; a close-all request from a second start
// makes it save "Settings.json" and end with 0.

#include "ZRQTWindowsHelper.h"
#include "support/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

namespace
{

constexpr int kGenerousMs = 60000;

quint16 FreeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

bool Listening(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    const bool connected = socket.waitForConnected(500);
    socket.abort();
    return connected;
}

QJsonObject ReadJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

class MixoraProgramProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        programtest::Application();
        // A program already running here would take the first start for a
        // second one.
        if (ZRQTWindowsHelper::findOtherProcess("Mixora"))
            GTEST_SKIP() << "another Mixora process runs on this machine";
        ASSERT_TRUE(mRoot.isValid());
        QDir root(mRoot.path());
        ASSERT_TRUE(root.mkpath("home") && root.mkpath("config") && root.mkpath("runtime"));
        QFile::setPermissions(root.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        mPort = FreeLoopbackPort();
        ASSERT_NE(mPort, 0);
        // The program's own settings store, with an IPC port of this test.
        const QString store = root.filePath(QStringLiteral("config/") + QStringLiteral(MIXORA_COMPANY_NAME));
        ASSERT_TRUE(QDir().mkpath(store));
        QFile conf(store + "/Mixora.conf");
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write(QStringLiteral("[General]\nipcPort=%1\n").arg(mPort).toUtf8());
        conf.close();

        mEnvironment = QProcessEnvironment::systemEnvironment();
        mEnvironment.remove("MIXORA_SIMULATION");
        mEnvironment.insert("HOME", root.filePath("home"));
        mEnvironment.insert("XDG_CONFIG_HOME", root.filePath("config"));
        mEnvironment.insert("XDG_DATA_HOME", root.filePath("home/.local/share"));
        mEnvironment.insert("XDG_CACHE_HOME", root.filePath("home/.cache"));
        mEnvironment.insert("XDG_RUNTIME_DIR", root.filePath("runtime"));
        mEnvironment.insert("QT_QPA_PLATFORM", "offscreen");
        // The program keeps its singletons (view model, window, tray) until
        // the process ends; in sanitizer builds the leak checker would report
        // the Qt objects they hold at exit, so it is off for the program's
        // own processes (this test's process keeps it).
        const QString asanOptions = mEnvironment.value("ASAN_OPTIONS");
        mEnvironment.insert("ASAN_OPTIONS",
                            asanOptions.isEmpty() ? QStringLiteral("detect_leaks=0")
                                                  : asanOptions + QStringLiteral(":detect_leaks=0"));
        mSettingsFile = root.filePath("config/Tervane/Mixora/Settings.json");
    }

    void TearDown() override
    {
        if (mFirst.state() != QProcess::NotRunning)
        {
            mFirst.kill();
            mFirst.waitForFinished(kGenerousMs);
        }
    }

    void Start(QProcess& process, const QStringList& arguments)
    {
        process.setProcessEnvironment(mEnvironment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(QStringLiteral(MIXORA_PROGRAM), arguments);
    }

    QTemporaryDir mRoot;
    quint16 mPort = 0;
    QProcessEnvironment mEnvironment;
    QString mSettingsFile;
    QProcess mFirst;
};

TEST_F(MixoraProgramProcessTest, StartsConfiguredAndSavesWhenAskedToCloseByASecondStart)
{
    Start(mFirst, {});
    ASSERT_TRUE(mFirst.waitForStarted(kGenerousMs));

    // Running once it listens; bounded by a generous number of attempts.
    bool listening = false;
    for (int attempt = 0; attempt < 120 && !listening && mFirst.state() == QProcess::Running; ++attempt)
    {
        listening = Listening(mPort);
        if (!listening)
            QThread::msleep(250);
    }
    ASSERT_TRUE(listening) << "the first start never listened on its IPC port";

    // Without the file, only the shutdown can write it.
    ASSERT_TRUE(!QFile::exists(mSettingsFile) || QFile::remove(mSettingsFile));

    QProcess second;
    Start(second, {"-close_all_instances"});
    ASSERT_TRUE(second.waitForFinished(kGenerousMs));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    ASSERT_TRUE(mFirst.waitForFinished(kGenerousMs)) << "the first start did not quit";
    EXPECT_EQ(mFirst.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(mFirst.exitCode(), 0);

    const QJsonObject saved = ReadJson(mSettingsFile);
    ASSERT_FALSE(saved.isEmpty()) << "no Settings.json after the close-all request";
    EXPECT_TRUE(saved.contains("Mixora Application Settings"));
    const QJsonObject engine = saved["Mixora Engine Settings"].toObject();
    EXPECT_FALSE(engine["Mixer Inputs Local"].toArray().isEmpty());
    EXPECT_FALSE(engine["Mixer Inputs Stream"].toArray().isEmpty());
    EXPECT_TRUE(engine.contains("Mixer Output Local"));
    EXPECT_TRUE(engine.contains("Microphone Settings"));
}

} // namespace
