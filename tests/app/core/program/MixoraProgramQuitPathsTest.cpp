// Every way the running program ends, seen from outside: the user's quit
// from the tray (the question answered), the window closed and then quit,
// the close command of a second start on the IPC channel ("2"), the user's
// logoff on the simulated machine (its control channel) and SIGTERM. Each
// ends it with 0, no thread still running when it is destroyed, and
// "Settings.json" saved.

#include "support/IpcFrames.h"
#include "support/ProgramProcess.h"
#include "support/ProgramProcessFixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using programtest::kProcessWaitMs;
using programtest::WaitUntil;

// Whether the file holds the saved settings, both parts of them.
bool HoldsSavedSettings(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject settings = QJsonDocument::fromJson(file.readAll()).object();
    return settings.contains("Mixora Application Settings") && settings.contains("Mixora Engine Settings");
}

class MixoraProgramQuitPaths : public programtest::ProgramProcessFixture
{
protected:
    // Starts the running instance with a control channel of the simulated
    // machine and a channel for the user's acts, the message boxes answered
    // by `answers`, and waits until its log holds `ready` (by default: until
    // it mixes).
    void StartMixing(const char* answers, const char* ready = "start level metering")
    {
        const QString control = mSandbox.RootPath(QStringLiteral("control"));
        const QString user = mSandbox.RootPath(QStringLiteral("user"));
        ASSERT_EQ(::mkfifo(control.toUtf8().constData(), 0600), 0);
        ASSERT_EQ(::mkfifo(user.toUtf8().constData(), 0600), 0);
        mSandbox.Environment().insert("MIXORA_SIMULATION_CONTROL", control);
        mSandbox.Environment().insert("MIXORA_USER_INPUT", user);
        mSandbox.Environment().insert("MIXORA_MESSAGE_BOX_ANSWERS", QString::fromLatin1(answers));
        mSandbox.SetErrorFile(ErrorFile());
        mSandbox.Start(mFirst, {});
        ASSERT_TRUE(mFirst.waitForStarted(kProcessWaitMs));
        ASSERT_TRUE(mSandbox.WaitListening(mFirst)) << "the program never listened on its IPC port";
        ASSERT_TRUE(WaitUntil([this, ready] { return mSandbox.Log().contains(QString::fromLatin1(ready)); }))
            << "the program never logged " << ready;
        // The program reads both channels for reading and writing: opening
        // them for writing alone does not block.
        mControl = ::open(control.toUtf8().constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(mControl, 0);
        mUser = ::open(user.toUtf8().constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(mUser, 0);
    }

    void TearDown() override
    {
        CloseChannels();
        programtest::ProgramProcessFixture::TearDown();
    }

    void CloseChannels()
    {
        for (int* fd : {&mControl, &mUser})
        {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }

    QString ErrorFile() const { return mSandbox.RootPath(QStringLiteral("stderr.txt")); }

    // The program ended by itself with 0, no thread still running.
    void ExpectCleanEnd()
    {
        ASSERT_TRUE(mFirst.waitForFinished(kProcessWaitMs)) << "the program did not end";
        EXPECT_EQ(mFirst.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(mFirst.exitCode(), 0);
        const QString errors = programtest::ReadText(ErrorFile());
        EXPECT_FALSE(errors.contains(QStringLiteral("QThread: Destroyed while thread is still running")))
            << errors.toStdString();
    }

    static bool WriteLine(int fd, const char* text)
    {
        const std::string line = std::string(text) + "\n";
        return ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    }
    bool Machine(const char* command) const { return WriteLine(mControl, command); }
    bool User(const char* act) const { return WriteLine(mUser, act); }

    // The close command a second start sends on the IPC channel.
    bool SendIpcClose() const
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, mSandbox.Port());
        if (!socket.waitForConnected(kProcessWaitMs))
            return false;
        socket.write(programtest::Message("2"));
        while (socket.bytesToWrite() > 0)
            if (!socket.waitForBytesWritten(kProcessWaitMs))
                return false;
        socket.disconnectFromHost();
        return true;
    }

    int mControl = -1;
    int mUser = -1;
};

TEST_F(MixoraProgramQuitPaths, EveryQuitPathEndsWithZeroAfterSavingAndWithoutRunningThreads)
{
    const QString settingsFile = mSandbox.SettingsFile();
    const struct
    {
        const char* what;
        // The answers of the program's message boxes, in order; a question
        // where none is meant would be answered "Cancel" ("No") and keep the
        // program running.
        const char* answers;
        std::function<void()> end;
        const char* quitLine;    // the log line of who quit, if any
        int cleanQuits;          // runs of the clean quit sequence
        const char* journalLine; // the line the end leaves in the journal, if any
    } cases[] = {
        {"tray quit, Cancel then Quit", "No,Yes",
         [this]
         {
             // The first question is answered Cancel: the second act only
             // finds a running program because of it.
             ASSERT_TRUE(User("tray quit"));
             ASSERT_TRUE(User("tray quit"));
         },
         "User quit Mixora application.", 1, nullptr},
        {"window closed, then quit", "Yes",
         [this, &settingsFile]
         {
             // Closing saves, then hides the window: the last window closed
             // slows the hardware reader down. The program runs on.
             ASSERT_TRUE(User("close window"));
             ASSERT_TRUE(WaitUntil(
                 [this]
                 { return mSandbox.Log().contains(QStringLiteral("starting hardware reader with interval 1.00s")); }))
                 << "the window did not close";
             ASSERT_TRUE(HoldsSavedSettings(settingsFile)) << "closing the window saved nothing";
             ASSERT_TRUE(QFile::remove(settingsFile));
             ASSERT_TRUE(mSandbox.WaitListening(mFirst)) << "the program ended with its window";
             ASSERT_TRUE(User("tray quit"));
         },
         "User quit Mixora application.", 1, nullptr},
        // The close command ends the loop without the window's sequence: only
        // the save after the loop can write the file.
        {"IPC close command", "No", [this] { ASSERT_TRUE(SendIpcClose()); }, nullptr, 0, nullptr},
        {"logoff", "No", [this] { ASSERT_TRUE(Machine("logoff")); }, "System quits Mixora application.", 1,
         "control logoff"},
        {"SIGTERM", "No", [this] { mFirst.terminate(); }, "System quits Mixora application.", 1, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(StartMixing(c.answers));
        // Without the file, only the end can write it.
        ASSERT_TRUE(!QFile::exists(settingsFile) || QFile::remove(settingsFile));

        ASSERT_NO_FATAL_FAILURE(c.end());
        ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd());
        EXPECT_TRUE(HoldsSavedSettings(settingsFile)) << "no complete Settings.json after the end";
        const QString log = mSandbox.Log();
        for (const char* line : {"User quit Mixora application.", "System quits Mixora application."})
        {
            const bool expected = c.quitLine != nullptr && QString::fromLatin1(c.quitLine) == QLatin1String(line);
            EXPECT_EQ(log.count(QString::fromLatin1(line)), expected ? 1 : 0) << line;
        }
        EXPECT_EQ(log.count(QStringLiteral("Application should quit")), c.cleanQuits);
        if (c.journalLine != nullptr)
        {
            EXPECT_TRUE(mSandbox.Journal().contains(QString::fromLatin1(c.journalLine)));
        }

        // The next case starts afresh.
        CloseChannels();
        for (const char* name : {"control", "user", "stderr.txt"})
            ASSERT_TRUE(QFile::remove(mSandbox.RootPath(QString::fromLatin1(name))));
        ASSERT_TRUE(QFile::remove(mSandbox.LogFile()));
    }
}

// A first start (no settings file) ended while its wizard is shown: the
// program ends as usual, but nothing is saved, neither by the view model nor
// by the engine's shutdown; the settings come with the wizard's end.
TEST_F(MixoraProgramQuitPaths, AFirstStartEndedDuringTheWizardSavesNothing)
{
    const QString settingsFile = mSandbox.SettingsFile();
    const struct
    {
        const char* what;
        std::function<void()> end;
    } cases[] = {
        {"IPC close command", [this] { ASSERT_TRUE(SendIpcClose()); }},
        {"SIGTERM", [this] { mFirst.terminate(); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(!QFile::exists(settingsFile) || QFile::remove(settingsFile));
        // Ready for use on a first start: the wizard's flow begins.
        ASSERT_NO_FATAL_FAILURE(
            StartMixing("No", "Updating overlay: virtual devices initialized and main model loaded correctly"));

        ASSERT_NO_FATAL_FAILURE(c.end());
        ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd());
        EXPECT_FALSE(QFile::exists(settingsFile)) << "saved during the wizard";
        EXPECT_FALSE(mSandbox.Log().contains(QStringLiteral("Updating overlay: hidden loading overlay")))
            << "the first start went on without its wizard";

        CloseChannels();
        for (const char* name : {"control", "user", "stderr.txt"})
            ASSERT_TRUE(QFile::remove(mSandbox.RootPath(QString::fromLatin1(name))));
        ASSERT_TRUE(QFile::remove(mSandbox.LogFile()));
    }
}

} // namespace
