// The end of the session seen from outside the running program: the user's
// logoff on the simulated machine (its control channel) and SIGTERM each end
// it with 0 without a question, after it saved "Settings.json".

#include "support/ProgramProcess.h"
#include "support/ProgramProcessFixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using programtest::kProcessWaitMs;
using programtest::WaitUntil;

class MixoraProgramSessionEnd : public programtest::ProgramProcessFixture
{
protected:
    // Starts the running instance with a control channel and waits until it
    // mixes.
    void StartMixing()
    {
        const QString control = mSandbox.RootPath(QStringLiteral("control"));
        ASSERT_EQ(::mkfifo(control.toUtf8().constData(), 0600), 0);
        mSandbox.Environment().insert("MIXORA_SIMULATION_CONTROL", control);
        // A quit that asked would be answered "Cancel" and keep it running.
        mSandbox.Environment().insert("MIXORA_MESSAGE_BOX_ANSWERS", "No");
        mSandbox.Start(mFirst, {});
        ASSERT_TRUE(mFirst.waitForStarted(kProcessWaitMs));
        ASSERT_TRUE(mSandbox.WaitListening(mFirst)) << "the program never listened on its IPC port";
        ASSERT_TRUE(WaitUntil([this] { return mSandbox.Log().contains(QStringLiteral("start level metering")); }))
            << "the program never mixed";
        // The program reads the channel for reading and writing: opening it
        // for writing alone does not block.
        mControl = ::open(control.toUtf8().constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(mControl, 0);
    }

    void TearDown() override
    {
        if (mControl >= 0)
            ::close(mControl);
        programtest::ProgramProcessFixture::TearDown();
    }

    bool Send(const char* command) const
    {
        const std::string line = std::string(command) + "\n";
        return ::write(mControl, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    }

    int mControl = -1;
};

TEST_F(MixoraProgramSessionEnd, LogoffAndSigtermEndTheProgramWithZeroAfterSavingWithoutAsking)
{
    const struct
    {
        const char* what;
        std::function<bool()> end;
        const char* journalLine; // the line the end leaves in the journal, if any
    } cases[] = {
        {"logoff", [this] { return Send("logoff"); }, "control logoff"},
        {"SIGTERM",
         [this]
         {
             mFirst.terminate();
             return true;
         },
         nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(StartMixing());
        // Without the file, only the shutdown can write it.
        const QString settingsFile = mSandbox.SettingsFile();
        ASSERT_TRUE(!QFile::exists(settingsFile) || QFile::remove(settingsFile));

        ASSERT_TRUE(c.end());
        ASSERT_TRUE(mFirst.waitForFinished(kProcessWaitMs)) << "the program did not end";
        EXPECT_EQ(mFirst.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(mFirst.exitCode(), 0);

        QFile saved(settingsFile);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << "no Settings.json after the end";
        const QJsonObject settings = QJsonDocument::fromJson(saved.readAll()).object();
        EXPECT_TRUE(settings.contains("Mixora Application Settings"));
        EXPECT_TRUE(settings.contains("Mixora Engine Settings"));
        const QString log = mSandbox.Log();
        EXPECT_EQ(log.count(QStringLiteral("System quits Mixora application.")), 1);
        EXPECT_EQ(log.count(QStringLiteral("Application should quit")), 1);
        if (c.journalLine != nullptr)
        {
            EXPECT_TRUE(mSandbox.Journal().contains(QString::fromLatin1(c.journalLine)));
        }

        // The next case starts afresh.
        ::close(mControl);
        mControl = -1;
        ASSERT_TRUE(QFile::remove(mSandbox.RootPath(QStringLiteral("control"))));
        ASSERT_TRUE(QFile::remove(mSandbox.LogFile()));
    }
}

} // namespace
