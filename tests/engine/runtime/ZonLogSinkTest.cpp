// mixora: no-unity-build (names also used by a neighbouring test file: CallbackLines, TempDir, kRun)
// The syslog and file sinks of the debug log.

#include "ZonFileIo.h"
#include "ZonLog.h"
#include "support/ZonLogCapture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// A UDP receiver on 127.0.0.1 with an ephemeral port.
class UdpReceiver
{
public:
    // sin_port is left at zero by the value-initialisation, so bind gets a free port from the
    // system. getsockname then reads back the chosen port, so SetUp can point the syslog sink at
    // this receiver.
    UdpReceiver()
    {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~UdpReceiver() { close(fd_); }

    int Port() const { return port_; }

    // The next datagram; empty after a generous time-out.
    std::string Receive()
    {
        // Waits up to 10000 ms for one readable datagram. A time-out or failed recv yields an
        // empty string, so a missing datagram fails the following find or comparison instead of
        // blocking the test. Datagrams beyond 8192 bytes would be cut by recv; the longest
        // expected here is 4095.
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 10000) != 1)
            return std::string();
        char buffer[8192];
        ssize_t length = recv(fd_, buffer, sizeof buffer, 0);
        return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Builds the process name the syslog headers are expected to carry. It takes the base name of
// /proc/self/exe and drops a last extension unless the dot is the name's first character. The
// result is cut to 47 characters; "/a/b/Tests.bin" gives "Tests". Without any '/', rfind returns
// npos and npos + 1 wraps to 0, so the whole text is kept.
std::string ProcessName()
{
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    path[length > 0 ? length : 0] = '\0';
    std::string name = path;
    name = name.substr(name.rfind('/') + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot != 0)
        name.resize(dot);
    return name.substr(0, 47);
}

// Formats the local time with strftime's "%b %d %H:%M:%S", e.g. "Mar 05 14:03:09", to rebuild an
// RFC 3164 header stamp.
std::string Rfc3164Stamp(time_t when)
{
    tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%b %d %H:%M:%S", &local);
    return stamp;
}

// Collects every line the log hands to the callback. user is the CallbackLines registered in
// SetUp, and each string is built from pointer and length, so it holds exactly length bytes.
struct CallbackLines
{
    std::vector<std::string> lines;
    static void Receive(void* user, int, const char* line, int length)
    {
        static_cast<CallbackLines*>(user)->lines.emplace_back(line, static_cast<size_t>(length));
    }
};

class ZonLogSyslog : public ::testing::Test
{
protected:
    // The port and probe address are set before any syslog command, so announcements and lines
    // reach this receiver. The callback registration and the "callback" command make every
    // formatted line also arrive in lines, which the type test uses as the reference text; that
    // command's own message is the one entry capture holds afterwards.
    void SetUp() override
    {
        ZonLog_SetSyslogPort(receiver.Port());
        ZonLog_SetSyslogProbeAddress("127.0.0.1");
        ZonLog_SetCallback(&CallbackLines::Receive, &lines);
        dbgcommand("callback");
    }

    ZonLogCapture capture;
    UdpReceiver receiver;
    CallbackLines lines;
};

// The header word after the address picks the header type the sink announces. The empty word,
// "PRI", "levelonly" and an unknown word all give type 1, "none" gives 0, and both spellings of
// rfc3164 give 2.
TEST_F(ZonLogSyslog, DatagramsCarryTheHeaderOfTheirType)
{
    const std::string pid = std::to_string(getpid());
    const std::string process = ProcessName();
    const struct
    {
        const char* headerWord;
        int type;
    } cases[] = {{"", 1},        {"none", 0},    {"PRI", 1},     {"levelonly", 1},
                 {"rfc3164", 2}, {"RFC3164", 2}, {"rfc5424", 3}, {"other", 1}};
    // Expected PRI value per log level; levels 3 and 9 share 15.
    const struct
    {
        int level;
        int priority;
    } levels[] = {{0, 11}, {1, 12}, {2, 14}, {3, 15}, {9, 15}};
    for (const auto& c : cases)
    {
        const std::string command = std::string("syslog 127.0.0.1 ") + c.headerWord;
        ASSERT_EQ(dbgcommand(command.c_str()), 0);
        const std::string announcement = "using syslog via UDP to 127.0.0.1:" + std::to_string(receiver.Port()) +
                                         " (header type = " + std::to_string(c.type) + ")";
        const std::string first = receiver.Receive();
        EXPECT_NE(first.find(announcement), std::string::npos) << first;
        // The announcement datagram ends at ')', so the sink sends it without a trailing line
        // feed.
        EXPECT_EQ(first.back(), ')') << "no final line feed";

        for (const auto& l : levels)
        {
            lines.lines.clear();
            // before and after bracket the call, so an RFC 3164 stamp still matches if the second
            // changes during the call. Case 2 builds both candidates and the check accepts either;
            // the other cases have one candidate, where front() and back() are the same.
            const time_t before = time(nullptr);
            dbgprintf_(l.level, "zon", "Chan", "Fn", "level %d", l.level);
            const time_t after = time(nullptr);
            const std::string datagram = receiver.Receive();
            ASSERT_EQ(lines.lines.size(), 1u);
            std::string line = lines.lines[0];
            ASSERT_EQ(line.back(), '\n');
            // The callback line carries a line feed and the datagram does not, as case 0 shows by
            // expecting the stripped line unchanged.
            line.pop_back();
            const std::string pri = "<" + std::to_string(l.priority) + ">";
            std::vector<std::string> expected;
            // Type 0 sends the bare line and type 1 sends PRI and a blank. Type 2 adds stamp, host
            // and process[pid]:. Type 3 follows the RFC 5424 field order: version 1, "-" for the
            // timestamp, host, process, pid, the tag "zon" as message id, and "-" for structured
            // data.
            switch (c.type)
            {
            case 0:
                expected = {line};
                break;
            case 1:
                expected = {pri + " " + line};
                break;
            case 2:
                for (time_t when : {before, after})
                    expected.push_back(pri + Rfc3164Stamp(when) + " 127.0.0.1 " + process + "[" + pid + "]: " + line);
                break;
            case 3:
                expected = {pri + "1 - 127.0.0.1 " + process + " " + pid + " zon - " + line};
                break;
            }
            EXPECT_TRUE(datagram == expected.front() || datagram == expected.back())
                << c.headerWord << " level " << l.level << "\n[" << datagram << "]\n[" << expected.front() << "]";
        }
    }
    // Lines of the system-log sink went to syslog, not to the debugger output.
    EXPECT_EQ(capture.Count(), 1u); // only the callback command's own message
}

// The first Receive discards the announcement. A 5000-character message arrives as exactly 4095
// bytes ending in 'm', so the cut falls inside the message text and no line feed is added.
TEST_F(ZonLogSyslog, LongLinesAreCutTo4095Characters)
{
    ASSERT_EQ(dbgcommand("syslog 127.0.0.1 rfc5424"), 0);
    receiver.Receive();
    const std::string message(5000, 'm');
    dbgprintf_(0, "zon", "Chan", "Fn", "%s", message.c_str());
    const std::string datagram = receiver.Receive();
    EXPECT_EQ(datagram.size(), 4095u);
    EXPECT_EQ(datagram.back(), 'm');
}

TEST_F(ZonLogSyslog, AddressThatIsNotDottedSendsNothingUntilTheNextCommand)
{
    // "localhost" is not a dotted address. Lines logged after it reach neither the receiver nor
    // capture, whose count stays at the single callback message from SetUp.
    ASSERT_EQ(dbgcommand("syslog localhost"), 0);
    dbgprintf_(0, "zon", "Chan", "Fn", "dropped");
    EXPECT_EQ(capture.Count(), 1u); // nothing went to the debugger output either

    ASSERT_EQ(dbgcommand("syslog 127.0.0.1 none"), 0);
    EXPECT_NE(receiver.Receive().find("using syslog via UDP"), std::string::npos);
    dbgprintf_(0, "zon", "Chan", "Fn", "sent");
    EXPECT_NE(receiver.Receive().find("sent"), std::string::npos);

    // "syslog" alone: back to the debugger output.
    capture.Clear();
    ASSERT_EQ(dbgcommand("syslog"), 0);
    dbgprintf_(0, "zon", "Chan", "Fn", "local");
    // After Clear, the bare "syslog" command's own message is entry 0 and the logged line is entry
    // 1.
    ASSERT_EQ(capture.Count(), 2u);
    EXPECT_NE(capture.Texts()[1].find("local\n"), std::string::npos);
}

// A scratch folder that is removed with its content.
class TempDir
{
public:
    TempDir()
    {
        char pattern[] = "/tmp/zonlogXXXXXX";
        // mkdtemp replaces the XXXXXX in pattern in place, and path_ copies the resulting name.
        path_ = mkdtemp(pattern);
    }
    ~TempDir()
    {
        // The path is quoted so folders with blanks are removed too; a failing removal is reported
        // as a test failure.
        const std::string command = "rm -rf '" + path_ + "'";
        if (system(command.c_str()) != 0)
            ADD_FAILURE() << "cannot remove " << path_;
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened yields an empty string, since no characters reach content.
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

bool Exists(const std::string& path)
{
    struct stat info
    {
    };
    return stat(path.c_str(), &info) == 0;
}

class ZonLogFile : public ::testing::Test
{
protected:
    // With time, tag, level and function name off, each file line is the 20-blank run kRun
    // followed by the message text.
    void SetUp() override
    {
        dbgcommand("notime");
        dbgcommand("noaddtag");
        dbgcommand("noaddlevel");
        dbgcommand("nofunctionname");
    }

    ZonLogCapture capture;
    TempDir dir;
};

const std::string kRun(20, ' ');

// The file's earlier content stays in front. The sink's own "using log file" line is the first
// line written into it.
TEST_F(ZonLogFile, LinesAreAppendedToTheFile)
{
    const std::string path = dir.Path() + "/engine.log";
    {
        std::ofstream existing(path);
        existing << "earlier\n";
    }
    const std::string command = "logfile " + path;
    EXPECT_EQ(dbgcommand(command.c_str()), 0);
    dbgprintf_(2, "zon", "", "Fn", "one");
    dbgprintf_(2, "zon", "", "Fn", "two");
    // Written and flushed line by line: readable while the log is open.
    EXPECT_EQ(ReadFile(path), "earlier\n" + kRun + "using log file '" + path + "'\n" + kRun + "one\n" + kRun + "two\n");
}

// Relative names land in the temporary folder once it is the current directory. Bare "logfile"
// writes tervane.log there, and "~/sub.log" is found as sub.log in that folder. Of two blanks
// after the command only one is dropped, so the name starts with a blank; inner blanks are kept.
TEST_F(ZonLogFile, PathForms)
{
    char previous[PATH_MAX];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    const struct
    {
        const char* command;
        const char* file; // relative to the current directory
    } cases[] = {
        {"logfile", "tervane.log"},
        {"logfile ~/sub.log", "sub.log"},
        {"logfile  blank.log", " blank.log"},
        {"logfile name with blanks.log", "name with blanks.log"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(dbgcommand(c.command), 0);
        dbgprintf_(2, "zon", "", "Fn", "line");
        EXPECT_EQ(ReadFile(c.file), kRun + "using log file '" + c.file + "'\n" + kRun + "line\n") << c.command;
    }
    // Log settings are reset before returning to the previous folder, so later tests do not keep
    // writing to these files.
    ZonLog_ResetToDefaults();
    ASSERT_EQ(chdir(previous), 0);
}

TEST_F(ZonLogFile, WindowsFormPathNamesTheSystemFile)
{
    // What the program hands over: the logs folder joined with the file name
    // by the runtime, in Windows form, short and long.
    const std::string folder = dir.Path() + "/logs";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // JoinPath gives a backslash-separated path, as asserted just below. The sink must map both it
    // and the form with kZonFileIoLongPathPrefix onto the real files in folder.
    for (const std::string& windowsPath : {ZonFileIo_JoinPath(folder, "Mixora0.log"),
                                           std::string(kZonFileIoLongPathPrefix) + ZonFileIo_JoinPath(folder, "Long.log")})
    {
        ASSERT_NE(windowsPath.find('\\'), std::string::npos);
        EXPECT_EQ(dbgcommand(("logfile " + windowsPath).c_str()), 0);
        dbgprintf_(2, "zon", "", "Fn", "line");
    }
    EXPECT_NE(ReadFile(folder + "/Mixora0.log").find(kRun + "line\n"), std::string::npos);
    EXPECT_NE(ReadFile(folder + "/Long.log").find(kRun + "line\n"), std::string::npos);
}

TEST_F(ZonLogFile, UnusablePathWarnsOnceAndIsNeverShortened)
{
    // A path longer than the system allows, whose first 4095 bytes would
    // name a file that can be created.
    std::string prefix = dir.Path() + "/";
    // Appending "./" keeps naming the same folder while lengthening the text. The resize to 4092
    // and the forced '/' make "log" the last component. shortened is thus 4095 bytes, and path,
    // with "file.txt" added, is 4103.
    while (prefix.size() + 3 < 4095)
        prefix += "./";
    prefix.resize(4095 - 3);
    prefix.back() = '/';
    const std::string shortened = prefix + "log";
    ASSERT_EQ(shortened.size(), 4095u);
    const std::string path = shortened + "file.txt";
    const std::string command = "logfile " + path;

    capture.Clear();
    EXPECT_EQ(dbgcommand(command.c_str()), 0);
    dbgprintf_(2, "zon", "", "Fn", "first");
    dbgprintf_(2, "zon", "", "Fn", "second");
    // No file named log exists, so the sink did not fall back to the first 4095 bytes of the path.
    EXPECT_FALSE(Exists(dir.Path() + "/log"));
    // The lines still reach the other sinks; one warning on top.
    const auto texts = capture.Texts();
    // The entries are the command's message, one warning although two lines were logged, and then
    // both lines unchanged.
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[1].rfind("ZON WARNING log file '", 0), 0u) << texts[1];
    EXPECT_EQ(texts[2], kRun + "first\n");
    EXPECT_EQ(texts[3], kRun + "second\n");
}

// Both lines logged while the folder is missing are lost under a single warning. After mkdir the
// next line opens the file, which then holds only that line and no announcement.
TEST_F(ZonLogFile, MissingFolderIsRetriedByLaterLines)
{
    const std::string folder = dir.Path() + "/later";
    const std::string command = "logfile " + folder + "/app.log";
    EXPECT_EQ(dbgcommand(command.c_str()), 0);
    dbgprintf_(2, "zon", "", "Fn", "lost");
    dbgprintf_(2, "zon", "", "Fn", "lost too");
    size_t warnings = 0;
    for (const std::string& text : capture.Texts())
        warnings += text.rfind("ZON WARNING", 0) == 0 ? 1 : 0;
    EXPECT_EQ(warnings, 1u);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    dbgprintf_(2, "zon", "", "Fn", "kept");
    EXPECT_EQ(ReadFile(folder + "/app.log"), kRun + "kept\n");
}

// The second logfile command switches files. Each file gets its own announcement and only the line
// logged while it was current.
TEST_F(ZonLogFile, NewLogfileCommandClosesTheOldFile)
{
    const std::string first = dir.Path() + "/first.log";
    const std::string second = dir.Path() + "/second.log";
    dbgcommand(("logfile " + first).c_str());
    dbgprintf_(2, "zon", "", "Fn", "a");
    dbgcommand(("logfile " + second).c_str());
    dbgprintf_(2, "zon", "", "Fn", "b");
    EXPECT_EQ(ReadFile(first), kRun + "using log file '" + first + "'\n" + kRun + "a\n");
    EXPECT_EQ(ReadFile(second), kRun + "using log file '" + second + "'\n" + kRun + "b\n");
}

} // namespace
