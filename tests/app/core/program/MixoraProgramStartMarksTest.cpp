// The program's state marks (MIXORA_STARTUP_MARKS) that screenshots and the
// start-up benchmark wait on: on each simulated machine the overlay that the
// window's first decision puts up is marked on standard error, and a normal
// start, whose window is usable at once, marks its first paint and no
// overlay at all.

#include "support/ProgramProcess.h"
#include "support/ProgramProcessFixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <signal.h>

namespace
{

using programtest::kProcessWaitMs;
using programtest::WaitUntil;

QString ReadMarks(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

struct StartMarkCase
{
    const char* name;
    const char* scenario; // below tests/app/core/program/data; none: the default machine
    bool firstStart;      // no settings file
    const char* overlay;  // the class marked; none: a usable window
};

class MixoraProgramStartMarks : public programtest::ProgramProcessFixture,
                                public ::testing::WithParamInterface<StartMarkCase>
{
};

TEST_P(MixoraProgramStartMarks, TheFirstDecisionsOverlayIsMarked)
{
    const StartMarkCase& c = GetParam();
    const QString marks = mSandbox.RootPath(QStringLiteral("marks.txt"));
    mSandbox.SetErrorFile(marks);
    mSandbox.Environment().insert(QStringLiteral("MIXORA_STARTUP_MARKS"), QStringLiteral("1"));
    if (c.scenario != nullptr)
        mSandbox.Environment().insert(QStringLiteral("MIXORA_SIMULATION"),
                                      QStringLiteral(MIXORA_SOURCE_DIR "/tests/app/core/program/data/") +
                                          QLatin1String(c.scenario));
    if (c.firstStart)
    {
        ASSERT_TRUE(QFile::remove(mSandbox.SettingsFile()));
    }

    mSandbox.Start(mFirst, {QStringLiteral("-test_mode")});
    ASSERT_TRUE(mFirst.waitForStarted(kProcessWaitMs));
    ASSERT_TRUE(WaitUntil([&] { return ReadMarks(marks).contains(QStringLiteral("mixora-startup window-painted ")); }))
        << "no first paint marked";
    static const QRegularExpression anyOverlay(QStringLiteral("^mixora-startup overlay (\\w+) \\d+$"),
                                               QRegularExpression::MultilineOption);
    if (c.overlay != nullptr)
    {
        const QString wanted = QStringLiteral("mixora-startup overlay %1 ").arg(QLatin1String(c.overlay));
        ASSERT_TRUE(WaitUntil([&] { return ReadMarks(marks).contains(wanted); })) << "not marked: " << c.overlay << "\n"
                                                                                  << ReadMarks(marks).toStdString();
        // The one overlay of the start, marked once.
        EXPECT_EQ(ReadMarks(marks).count(QStringLiteral("mixora-startup overlay ")), 1)
            << ReadMarks(marks).toStdString();
    }
    else
    {
        // The window is restored once the decision's pause has passed; no
        // overlay came before.
        ASSERT_TRUE(WaitUntil([this] { return mSandbox.Log().contains(QStringLiteral("hidden loading overlay")); }));
        EXPECT_FALSE(anyOverlay.match(ReadMarks(marks)).hasMatch()) << ReadMarks(marks).toStdString();
    }

    ::kill(static_cast<pid_t>(mFirst.processId()), SIGTERM);
    ASSERT_TRUE(mFirst.waitForFinished(kProcessWaitMs));
    EXPECT_EQ(mFirst.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(mFirst.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Machines, MixoraProgramStartMarks,
    ::testing::Values(StartMarkCase{"NormalStart", nullptr, false, nullptr},
                      StartMarkCase{"NoMicrophone", "NoMicrophoneScenario.json", false, "ZRMXNoMicrophoneOverlayView"},
                      StartMarkCase{"DriverStarting", "DriverStartingScenario.json", false, "ZRMXLoadingOverlayView"},
                      StartMarkCase{"FirstStart", nullptr, true, "ZRMXFirstStartWizardOverlayView"}),
    [](const ::testing::TestParamInfo<StartMarkCase>& info) { return std::string(info.param.name); });

} // namespace
