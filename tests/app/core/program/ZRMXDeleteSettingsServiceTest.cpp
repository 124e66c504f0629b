/*
 * Tests the settings-deletion service on the program's real application-data folder. Each test
 * starts with a logs folder holding one log file, a settings file and no Backup folder, scripts
 * the message box's answer and checks which files end up in Backup. TearDown clears the scripted
 * answers and the recorded question texts so that neither carries into the next test.
 */
#include "ZRMXDeleteSettingsService.h"

#include "ZRMXMessageBox.h"
#include "ZRQTApplicationInformation.h"
#include "support/ProgramTestSupport.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <gtest/gtest.h>

namespace
{

class DeleteSettingsService : public ::testing::Test
{
protected:
    void SetUp() override
    {
        programtest::Application();
        // The program's paths are written in the Windows form.
        mAppData = QString::fromStdString(ZRQTApplicationInformation::appDataDirectory()).replace('\\', '/');
        // Removing Backup first lets the keep test check that answering Yes never creates it.
        QDir(mAppData + "/Backup").removeRecursively();
        QDir(mAppData + "/logs").removeRecursively();
        QDir().mkpath(mAppData + "/logs");
        Write(mAppData + "/logs/Mixora0.log", "log");
        Write(mAppData + "/Settings.json", "{\"version\":1}");
    }
    void TearDown() override
    {
        ZRMXMessageBox::setScriptedAnswers({});
        // Draining the recorded texts leaves the next test's comparison with only its own
        // questions.
        ZRMXMessageBox::takeAskedTexts();
    }
    static void Write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    bool Exists(const QString& relative) const { return QFileInfo::exists(mAppData + "/" + relative); }

    QString mAppData;
};

TEST_F(DeleteSettingsService, KeepChangesNothingAndTheBoxAsksItsQuestion)
{
    // Yes stands for "Keep Settings", the answer the uninstall run pairs with keeping files; No
    // stands for "Delete Settings".
    ZRMXMessageBox::setScriptedAnswers({QMessageBox::Yes});
    ZRMXDeleteSettingsService::instance()->run();
    EXPECT_EQ(ZRMXMessageBox::takeAskedTexts(),
              QStringList({"Settings", "Do you want to keep Mixora settings?", "Keep Settings", "Delete Settings"}));
    EXPECT_TRUE(Exists("Settings.json"));
    EXPECT_TRUE(Exists("logs/Mixora0.log"));
    EXPECT_FALSE(Exists("Backup"));
}

TEST_F(DeleteSettingsService, DeleteMovesLogsAndSettingsIntoBackup)
{
    ZRMXMessageBox::setScriptedAnswers({QMessageBox::No});
    ZRMXDeleteSettingsService::instance()->run();
    EXPECT_TRUE(Exists("Backup/Settings.json"));
    EXPECT_TRUE(Exists("Backup/logs/Mixora0.log"));
    EXPECT_FALSE(Exists("Settings.json"));
    EXPECT_FALSE(Exists("logs"));
}

TEST_F(DeleteSettingsService, AFailedCopyKeepsTheOriginal)
{
    // A "logs" folder left in the backup by an earlier run: the logs cannot
    // be copied there, so they stay; the settings file still moves.
    QDir().mkpath(mAppData + "/Backup/logs");
    // Called directly, without a question, so only the move itself is tested.
    ZRMXDeleteSettingsService::instance()->moveSettingsToBackup();
    EXPECT_TRUE(Exists("logs/Mixora0.log"));
    EXPECT_TRUE(Exists("Backup/Settings.json"));
    EXPECT_FALSE(Exists("Settings.json"));

    // An unwritable backup target for the settings file: it stays.
    Write(mAppData + "/Settings.json", "{\"version\":2}");
    QFile::remove(mAppData + "/Backup/Settings.json");
    // A folder named Settings.json sits where the moved file would go, so the copy fails and the
    // original must stay.
    QDir().mkpath(mAppData + "/Backup/Settings.json");
    ZRMXDeleteSettingsService::instance()->moveSettingsToBackup();
    EXPECT_TRUE(Exists("Settings.json"));
}

} // namespace
