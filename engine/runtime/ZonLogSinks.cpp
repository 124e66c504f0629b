// The debug log's sinks: debugger output, syslog over UDP, log file,
// standard output and callback.

#include "ZonFileIo.h"
#include "ZonLog.h"
#include "ZonLogInternal.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zonlog
{
namespace
{

constexpr int kSyslogPortDefault = 514;
constexpr const char* kProbeAddressDefault = "8.8.8.8";
constexpr size_t kSyslogHeaderMax = 127;

// Guards the debugger-output hook; a hook call runs under it so that texts
// from several threads arrive one at a time.
std::mutex g_debuggerMutex;
ZonLogDebuggerOutputHook g_debuggerHook = nullptr;
void* g_debuggerHookUser = nullptr;

// Everything below is guarded by g_sinkMutex: composing threads write
// through the file and the socket while commands replace them.
std::mutex g_sinkMutex;

ZonLogCallback g_callback = nullptr;
void* g_callbackUser = nullptr;

char* g_logFilePath = nullptr;
int g_logFile = -1;
bool g_logFileWarned = false;

struct SyslogState
{
    char address[64] = "";
    int port = kSyslogPortDefault;
    int headerType = 1;
    int socket = -1;
    bool socketLibraryStarted = false;
    char localAddress[64] = "";
    char processName[48] = "";
    char probeAddress[64] = "8.8.8.8";
    sockaddr_in destination{};
};
SyslogState g_syslog;

// Copies text into target, cut to size - 1 characters and terminated.
void CopyCut(char* target, size_t size, const char* text)
{
    size_t length = text != nullptr ? strnlen(text, size - 1) : 0;
    if (length > 0)
        memcpy(target, text, length);
    target[length] = '\0';
}

// The executable's file name without folder and extension.
void ReadProcessName(char* name, size_t size)
{
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
    {
        CopyCut(name, size, program_invocation_short_name);
        return;
    }
    path[length] = '\0';
    const char* base = strrchr(path, '/');
    base = base != nullptr ? base + 1 : path;
    char file[PATH_MAX];
    CopyCut(file, sizeof file, base);
    char* dot = strrchr(file, '.');
    if (dot != nullptr && dot != file)
        *dot = '\0';
    CopyCut(name, size, file);
}

// Learns the local address that the system would use for outgoing traffic:
// connecting a UDP socket sends nothing but binds it.
void ReadLocalAddress(SyslogState& state)
{
    state.localAddress[0] = '\0';
    int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(53);
    if (inet_pton(AF_INET, state.probeAddress, &target.sin_addr) == 1 &&
        connect(probe, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0)
    {
        sockaddr_in local{};
        socklen_t length = sizeof local;
        if (getsockname(probe, reinterpret_cast<sockaddr*>(&local), &length) == 0)
            inet_ntop(AF_INET, &local.sin_addr, state.localAddress, sizeof state.localAddress);
    }
    close(probe);
}

void CloseSyslogLocked()
{
    if (g_syslog.socket >= 0)
        close(g_syslog.socket);
    g_syslog.socket = -1;
    // There is no socket library to stop on this platform; the flag only
    // records that this facility would own it.
    g_syslog.socketLibraryStarted = false;
}

void OpenSyslogLocked()
{
    g_syslog.socketLibraryStarted = true;
    ReadLocalAddress(g_syslog);
    ReadProcessName(g_syslog.processName, sizeof g_syslog.processName);
    g_syslog.socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (g_syslog.socket < 0)
    {
        DebuggerOutputFormat("### socket () return %d\n", errno);
        return;
    }
    g_syslog.destination = sockaddr_in{};
    g_syslog.destination.sin_family = AF_INET;
    g_syslog.destination.sin_port = htons(static_cast<uint16_t>(g_syslog.port));
    if (inet_pton(AF_INET, g_syslog.address, &g_syslog.destination.sin_addr) != 1)
    {
        CloseSyslogLocked();
        return;
    }
    uint32_t host = ntohl(g_syslog.destination.sin_addr.s_addr);
    if (host >= 0xE0000000u && host <= 0xEFFFFFFFu)
    {
        in_addr any{};
        any.s_addr = htonl(INADDR_ANY);
        setsockopt(g_syslog.socket, IPPROTO_IP, IP_MULTICAST_IF, &any, sizeof any);
        unsigned char loop = 1;
        setsockopt(g_syslog.socket, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
    }
}

int SyslogPriority(int level)
{
    switch (level)
    {
    case ZON_LOG_ERR:
        return 11;
    case ZON_LOG_WRN:
        return 12;
    case ZON_LOG_INF:
        return 14;
    default:
        return 15;
    }
}

void SyslogSendLocked(int level, const char* line, int length)
{
    if (g_syslog.socket < 0)
        return;
    const int priority = SyslogPriority(level);
    char header[kSyslogHeaderMax + 1];
    header[0] = '\0';
    // Headers longer than 127 characters are cut.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-truncation"
#endif
    switch (g_syslog.headerType)
    {
    case 1:
        snprintf(header, sizeof header, "<%d> ", priority);
        break;
    case 2:
    {
        time_t now = time(nullptr);
        tm local{};
        localtime_r(&now, &local);
        char stamp[32];
        strftime(stamp, sizeof stamp, "%b %d %H:%M:%S", &local);
        snprintf(header, sizeof header, "<%d>%s %s %s[%d]: ", priority, stamp, g_syslog.localAddress,
                 g_syslog.processName, static_cast<int>(getpid()));
        break;
    }
    case 3:
        snprintf(header, sizeof header, "<%d>%d %s %s %s %d %s %s ", priority, 1, "-", g_syslog.localAddress,
                 g_syslog.processName, static_cast<int>(getpid()), "zon", "-");
        break;
    default:
        break;
    }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    // The final line feed is not part of a datagram.
    size_t lineLength = static_cast<size_t>(length);
    if (lineLength > 0 && line[lineLength - 1] == '\n')
        --lineLength;
    char datagram[kLineSize];
    size_t headerLength = strlen(header);
    size_t total = std::min(headerLength + lineLength, static_cast<size_t>(kMaxLineLength));
    memcpy(datagram, header, headerLength);
    memcpy(datagram + headerLength, line, total - headerLength);
    ssize_t sent = sendto(g_syslog.socket, datagram, total, MSG_NOSIGNAL,
                          reinterpret_cast<const sockaddr*>(&g_syslog.destination), sizeof g_syslog.destination);
    if (sent < 0)
        CloseSyslogLocked();
}

void WriteFileLocked(const char* line, int length)
{
    if (g_logFilePath == nullptr || length <= 0)
        return;
    if (g_logFile < 0)
    {
        // Appending, so that the program's and the engine's log instances
        // can write the same file; each line is one write of its own.
        // The path may be in the Windows form that the program builds
        // (backslashes, a long-path prefix, a drive letter): it is opened
        // under its system form, as every file function of the runtime does.
        const std::string systemPath = ZonFileIo_ToSystemPath(g_logFilePath);
        g_logFile = open(systemPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (g_logFile < 0)
        {
            if (!g_logFileWarned)
            {
                g_logFileWarned = true;
                DebuggerOutputFormat("ZON WARNING log file '%s' cannot be opened: %s\n", g_logFilePath,
                                     strerror(errno));
            }
            return;
        }
        // A shared advisory lock for as long as the file is open: the
        // program's and the engine's instances both hold one, and another
        // start of the program does not rotate (rename or delete) a log file
        // that a running instance still writes, as Windows file sharing
        // prevents it there.
        (void)flock(g_logFile, LOCK_SH | LOCK_NB);
    }
    const char* data = line;
    size_t left = static_cast<size_t>(length);
    while (left > 0)
    {
        ssize_t written = write(g_logFile, data, left);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
}

void CloseLogFileLocked()
{
    if (g_logFile >= 0)
        close(g_logFile);
    g_logFile = -1;
}

} // namespace

void DebuggerOutput(const char* text, size_t length)
{
    std::lock_guard<std::mutex> lock(g_debuggerMutex);
    if (g_debuggerHook != nullptr)
        g_debuggerHook(g_debuggerHookUser, text, length);
}

void EmitToSinks(int level, const char* line, int length)
{
    const uint32_t sinks = g_settings.sinks.load(std::memory_order_relaxed);
    if ((sinks & kSinkCallback) != 0)
    {
        ZonLogCallback callback;
        void* user;
        {
            std::lock_guard<std::mutex> lock(g_sinkMutex);
            callback = g_callback;
            user = g_callbackUser;
        }
        if (callback != nullptr)
            callback(user, level, line, length);
    }
    if ((sinks & kSinkSystemLog) != 0)
    {
        bool toDebugger;
        {
            std::lock_guard<std::mutex> lock(g_sinkMutex);
            toDebugger = g_syslog.address[0] == '\0' || g_syslog.port == 0;
            if (!toDebugger)
                SyslogSendLocked(level, line, length);
        }
        if (toDebugger)
            DebuggerOutput(line, static_cast<size_t>(length));
    }
    if ((sinks & kSinkFile) != 0)
    {
        std::lock_guard<std::mutex> lock(g_sinkMutex);
        WriteFileLocked(line, length);
    }
    if ((sinks & kSinkStdout) != 0)
    {
        fwrite(line, 1, static_cast<size_t>(length), stdout);
        fflush(stdout);
    }
}

void SetLogFilePath(const char* path)
{
    // The path is kept whole: a shortened path would name another file.
    char* copy = strdup(path);
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    CloseLogFileLocked();
    free(g_logFilePath);
    g_logFilePath = copy;
    g_logFileWarned = false;
}

void CloseSyslog()
{
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    CloseSyslogLocked();
}

void OpenSyslog(const char* address, int headerType)
{
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    CopyCut(g_syslog.address, sizeof g_syslog.address, address);
    g_syslog.headerType = headerType;
    OpenSyslogLocked();
}

int SyslogPort()
{
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    return g_syslog.port;
}

void ClearSyslogAddress()
{
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    g_syslog.address[0] = '\0';
}

void ResetSinks()
{
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    CloseLogFileLocked();
    free(g_logFilePath);
    g_logFilePath = nullptr;
    g_logFileWarned = false;
    CloseSyslogLocked();
    g_syslog = SyslogState{};
    CopyCut(g_syslog.probeAddress, sizeof g_syslog.probeAddress, kProbeAddressDefault);
    g_callback = nullptr;
    g_callbackUser = nullptr;
}

} // namespace zonlog

using namespace zonlog;

void ZonLog_SetCallback(ZonLogCallback callback, void* userData)
{
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    g_callback = callback;
    g_callbackUser = userData;
}

void ZonLog_SetDebuggerOutputHook(ZonLogDebuggerOutputHook hook, void* userData)
{
    std::lock_guard<std::mutex> lock(g_debuggerMutex);
    g_debuggerHook = hook;
    g_debuggerHookUser = userData;
}

void ZonLog_DebuggerOutput(const char* text)
{
    if (text != nullptr)
        DebuggerOutput(text, strlen(text));
}

void ZonLog_SetSyslogPort(int port)
{
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    g_syslog.port = port;
}

void ZonLog_SetSyslogProbeAddress(const char* dottedAddress)
{
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    CopyCut(g_syslog.probeAddress, sizeof g_syslog.probeAddress,
            dottedAddress != nullptr ? dottedAddress : kProbeAddressDefault);
}
