// Saving the downloaded installer: a private folder of the user, exclusive
// creation that never follows a link, and the written bytes checked.

#include "ZRQTInstallerFile.h"
#include "ZonFileIo.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Each test gets a fresh QTemporaryDir as TMPDIR, so every folder the tests create lands in it.
// The second test relies on privateDirectory using the name "<name>-updates-<euid>" directly under
// TMPDIR.
class InstallerFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // If the temporary directory failed, the assertion stops SetUp before TMPDIR is pointed at
        // a path that does not exist.
        ASSERT_TRUE(mTemp.isValid());
        // An unset TMPDIR and an empty one are different states, so both the value and whether it
        // existed are kept for TearDown.
        const char* old = std::getenv("TMPDIR");
        mOldTmp = old != nullptr ? old : "";
        mHadTmp = old != nullptr;
        setenv("TMPDIR", mTemp.path().toLocal8Bit().constData(), 1);
    }
    void TearDown() override
    {
        // Puts the environment back exactly as it was, including removing TMPDIR when the test set
        // it for the first time.
        if (mHadTmp)
            setenv("TMPDIR", mOldTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    // Paths returned by ZRQTInstallerFile go through ZonFileIo_ToSystemPath before any POSIX call
    // or substring search in these tests.
    std::string local(const std::string& path) const { return ZonFileIo_ToSystemPath(path); }

    QTemporaryDir mTemp;
    std::string mOldTmp;
    bool mHadTmp = false;
};

TEST_F(InstallerFileTest, SavesIntoAPrivateFolderAndReplacesAStaleFile)
{
    std::string error;
    const std::string path = ZRQTInstallerFile::installerPath("Mixora Beta", "1.1.4.2100", &error);
    ASSERT_FALSE(path.empty()) << error;
    // The space in "Mixora Beta" is expected to appear as an underscore in the saved file name.
    EXPECT_NE(local(path).find("Mixora_Beta_1.1.4.2100.msi"), std::string::npos) << path;
    struct stat folder
    {
    };
    const std::string localPath = local(path);
    // The folder is the prefix before the last '/'. lstat is used rather than stat, so a link
    // would be reported as the link itself.
    ASSERT_EQ(lstat(localPath.substr(0, localPath.rfind('/')).c_str(), &folder), 0);
    // The mask drops the file-type bits; for example, a directory with mode 040700 masks to 0700,
    // meaning owner only.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    // The first save writes 13 bytes and the second 200000. The hash check below passes only if
    // the old content was fully replaced.
    EXPECT_TRUE(ZRQTInstallerFile::save(path, "old installer", &error)) << error;
    const QByteArray bytes(200000, 'm');
    EXPECT_TRUE(ZRQTInstallerFile::save(path, bytes, &error)) << error;
    EXPECT_TRUE(ZRQTInstallerFile::isRegularFile(path));
    // hasSha256 is given the raw 32-byte digest, not its hex text.
    EXPECT_TRUE(ZRQTInstallerFile::hasSha256(path, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256)));
    struct stat file
    {
    };
    ASSERT_EQ(lstat(localPath.c_str(), &file), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_TRUE(ZRQTInstallerFile::removeStale(path));
    EXPECT_FALSE(ZRQTInstallerFile::isRegularFile(path));
}

TEST_F(InstallerFileTest, RefusesFoldersOthersCanReachAndNeverFollowsLinks)
{
    const std::string folderPath = ZRQTInstallerFile::privateDirectory("Mixora");
    ASSERT_FALSE(folderPath.empty());
    const std::string folder = local(folderPath);

    // A folder opened to others (or planted by them) is not used.
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    std::string error;
    // With the folder opened to mode 0777, the call returns an empty path and fills the error.
    EXPECT_TRUE(ZRQTInstallerFile::privateDirectory("Mixora", &error).empty());
    EXPECT_FALSE(error.empty());
    // The mode is restored so that installerPath further down can use the same folder again.
    ASSERT_EQ(chmod(folder.c_str(), 0700), 0);

    // A link in place of the folder is refused.
    const std::string elsewhere = mTemp.path().toStdString() + "/elsewhere";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    const std::string linkName = mTemp.path().toStdString() + "/Linked-updates-" + std::to_string(geteuid());
    ASSERT_EQ(symlink(elsewhere.c_str(), linkName.c_str()), 0);
    // The folder name exists only as a link to another 0700 directory, and it is still refused.
    EXPECT_TRUE(ZRQTInstallerFile::privateDirectory("Linked").empty());

    // A link at the installer's name is removed, its target left alone.
    const std::string target = mTemp.path().toStdString() + "/victim.txt";
    {
        QFile victim(QString::fromStdString(target));
        ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
        victim.write("keep me");
    }
    const std::string path = ZRQTInstallerFile::installerPath("Mixora", "1.2.0.1");
    ASSERT_EQ(symlink(target.c_str(), local(path).c_str()), 0);
    // A link to a regular file does not count as a regular file, so the check looks at the link
    // itself.
    EXPECT_FALSE(ZRQTInstallerFile::isRegularFile(path));
    EXPECT_TRUE(ZRQTInstallerFile::save(path, "installer bytes", &error)) << error;
    QFile victim(QString::fromStdString(target));
    ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
    // After saving over the link, the file the link pointed to still holds its original text.
    EXPECT_EQ(victim.readAll(), QByteArray("keep me"));
    EXPECT_TRUE(ZRQTInstallerFile::isRegularFile(path));
    EXPECT_FALSE(ZRQTInstallerFile::hasSha256(path, QCryptographicHash::hash("other", QCryptographicHash::Sha256)));
}

} // namespace
