/*
 * Checks the application-information paths and values against the simulated system and the running
 * executable. The folder tests point the simulated roaming app-data folder at a temporary folder
 * and expect the app-data folder as a maker folder below it, then a folder named after the
 * executable. Paths are compared after ZonFileIo_ToSystemPath. Faults set through the simulation
 * are cleared in TearDown. The last test runs a copy of the peer program under another name in its
 * own process, so that it sees a different executable name.
 */
#include "ZRQTApplicationInformation.h"

#include "SimFaults.h"
#include "SimSystem.h"
#include "ZRQTApplicationInformationWin.h"
#include "ZonFileIo.h"
#include "support/PeerProcess.h"

#include <QString>
#include <QSysInfo>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using mixora::test::PeerProcess;
using mixora::test::TempFolder;

namespace
{

bool IsFolder(const std::string& path)
{
    // True only when stat succeeds and reports a directory, so a missing path or a plain file both
    // give false.
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string OwnExecutable()
{
    char buffer[4096];
    // readlink writes no terminator, so the length it returns bounds the string; a failure or an
    // empty result gives an empty string.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

std::string BaseName(const std::string& path)
{
    // Everything after the last slash. With no slash, find_last_of gives npos, npos + 1 wraps to
    // 0, and the whole path comes back.
    return path.substr(path.find_last_of('/') + 1);
}

class ApplicationFolders : public ::testing::Test
{
protected:
    void SetUp() override { mixora::sim::SetRoamingAppDataFolder(temp.Path()); }
    void TearDown() override
    {
        mixora::sim::SetRoamingAppDataFolder("");
        mixora::sim::ClearAllFaults();
    }
    TempFolder temp;
};

} // namespace

TEST_F(ApplicationFolders, FoldersBelowTheMakerFolderAreCreated)
{
    const std::string expected = temp.Path() + "/Tervane/" + BaseName(OwnExecutable());
    EXPECT_EQ(expected, ZonFileIo_ToSystemPath(ZRQTApplicationInformation::appDataDirectory()));
    EXPECT_TRUE(IsFolder(expected));
    EXPECT_EQ(expected + "/logs", ZonFileIo_ToSystemPath(ZRQTApplicationInformation::logsDirectory()));
    EXPECT_TRUE(IsFolder(expected + "/logs"));
    // Passing false names the subfolder without creating it, which the next line confirms.
    EXPECT_EQ(expected + "/extra", ZonFileIo_ToSystemPath(ZRQTApplicationInformationWin::appDataSubdirectory("extra", false)));
    EXPECT_FALSE(IsFolder(expected + "/extra"));
}

TEST_F(ApplicationFolders, NoFolderWhenItCannotBeNamedOrMade)
{
    // Once the simulated known-folder lookup fails, neither folder can be named, and both calls
    // give empty strings.
    mixora::sim::SetFault("SHGetKnownFolderPath", 0x80070005u, 2);
    EXPECT_EQ("", ZRQTApplicationInformation::appDataDirectory());
    EXPECT_EQ("", ZRQTApplicationInformation::logsDirectory());
    mixora::sim::ClearAllFaults();

    // A file where the maker folder belongs.
    std::ofstream(temp / "Tervane") << "not a folder";
    // With a file standing where the maker folder belongs, the folders cannot be made, and both
    // calls again give empty strings rather than a path.
    EXPECT_EQ("", ZRQTApplicationInformation::appDataDirectory());
    EXPECT_EQ("", ZRQTApplicationInformation::logsDirectory());
}

TEST(ZRQTApplicationInformationTest, ExecutableVersionAndKernel)
{
    const std::string executable = OwnExecutable();
    EXPECT_EQ(executable, ZonFileIo_ToSystemPath(ZRQTApplicationInformation::executablePath()));
    EXPECT_EQ(BaseName(executable), ZRQTApplicationInformation::executableFileName());
    EXPECT_EQ(executable.substr(0, executable.find_last_of('/')) + "/Translations",
              ZonFileIo_ToSystemPath(ZRQTApplicationInformation::translationsDirectory()));
    // The version comes back the same whichever flag is passed.
    EXPECT_EQ("1.1.3.2092", ZRQTApplicationInformation::applicationVersion(true));
    EXPECT_EQ("1.1.3.2092", ZRQTApplicationInformation::applicationVersion(false));
    EXPECT_EQ(QSysInfo::kernelVersion().toStdString(), ZRQTApplicationInformation::kernelVersion());
    EXPECT_EQ("en", ZRQTApplicationInformation::localizedLanguageCode());
}

TEST(ZRQTApplicationInformationTest, BlanksLeaveTheExecutablesFolderName)
{
    TempFolder temp;
    const std::string program = temp / "My Mixer";
    ASSERT_TRUE(mixora::test::CopyExecutable(MIXORA_TEST_PEER, program));
    ::mkdir((temp / "roaming").c_str(), 0700);
    // The peer gets its own roaming folder through XDG_CONFIG_HOME and prints the app-data folder
    // it worked out. The blank is dropped from the executable's name, so My Mixer gives MyMixer.
    PeerProcess peer(program, {"appdata"}, {"XDG_CONFIG_HOME=" + (temp / "roaming")});
    const std::string folder = peer.ReadLine();
    EXPECT_EQ(temp / "roaming/Tervane/MyMixer", ZonFileIo_ToSystemPath(folder));
    EXPECT_TRUE(IsFolder(temp / "roaming/Tervane/MyMixer"));
    // The peer must also exit with 0; a crash after printing would otherwise go unnoticed.
    EXPECT_EQ(0, peer.Wait());
}
