// The program as a process on the default simulated machine: it starts,
// configures both mixes and listens; a close-all request from a second start
// makes it save "Settings.json" and end with 0.

#include "support/ProgramProcess.h"
#include "support/ProgramProcessFixture.h"
#include "support/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace
{

using programtest::kProcessWaitMs;
using programtest::ProgramSandbox;

QJsonObject ReadJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

using MixoraProgramProcessTest = programtest::ProgramProcessFixture;

TEST_F(MixoraProgramProcessTest, StartsConfiguredAndSavesWhenAskedToCloseByASecondStart)
{
    mSandbox.Start(mFirst, {});
    ASSERT_TRUE(mFirst.waitForStarted(kProcessWaitMs));
    ASSERT_TRUE(mSandbox.WaitListening(mFirst)) << "the first start never listened on its IPC port";

    // Without the file, only the shutdown can write it.
    const QString settingsFile = mSandbox.SettingsFile();
    ASSERT_TRUE(!QFile::exists(settingsFile) || QFile::remove(settingsFile));

    EXPECT_EQ(mSandbox.CloseAll(mFirst), 0) << "the first start did not quit";

    const QJsonObject saved = ReadJson(settingsFile);
    ASSERT_FALSE(saved.isEmpty()) << "no Settings.json after the close-all request";
    EXPECT_TRUE(saved.contains("Mixora Application Settings"));
    const QJsonObject engine = saved["Mixora Engine Settings"].toObject();
    EXPECT_FALSE(engine["Mixer Inputs Local"].toArray().isEmpty());
    EXPECT_FALSE(engine["Mixer Inputs Stream"].toArray().isEmpty());
    EXPECT_TRUE(engine.contains("Mixer Output Local"));
    EXPECT_TRUE(engine.contains("Microphone Settings"));
}

} // namespace
