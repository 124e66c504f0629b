// The debug log's command language (dbgcommand).

#include "ZonLog.h"
#include "ZonLogInternal.h"
#include "ZonString.h"
#include "ZonTime.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>

namespace zonlog
{

// Calls ZonLog_VPrint directly instead of going through ZON_LOG, so no channel enable bit is
// tested. The channel name is empty and the level is DBG.
void CommandMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ZonLog_VPrint(ZON_LOG_DBG, "zon", "", "dbgcommand", format, args);
    va_end(args);
}

namespace
{

// Bytes 0 to 32 and every byte above 127 end a word. Any non-ASCII UTF-8 byte therefore splits a
// word, while 127 stays inside one.
bool IsSeparator(char c)
{
    const unsigned char byte = static_cast<unsigned char>(c);
    return byte < 33 || byte > 127;
}

// Bytes above 127 are not skipped. A word starting with one comes out of NextWord empty: the
// separator is overwritten at once.
void SkipLeading(char*& p)
{
    while (*p != '\0' && static_cast<unsigned char>(*p) <= 32)
        ++p;
}

// The next word: leading bytes 1 to 32 skipped, then up to the first byte
// below 33 or above 127, which is replaced by a terminator. Empty at the end.
char* NextWord(char*& p)
{
    SkipLeading(p);
    char* word = p;
    while (*p != '\0' && !IsSeparator(*p))
        ++p;
    if (*p != '\0')
        *p++ = '\0';
    return word;
}

// Relaxed is enough because each setting is read on its own per line; nothing else is published
// with it.
void SetFlag(std::atomic<bool>& flag, bool on)
{
    flag.store(on, std::memory_order_relaxed);
}

// Runs under g_textMutex with the flag stored while the lock is held. snprintf cuts the word to 15
// characters. An empty word clears the filter and its flag.
void SetFunctionNameFilter(const char* word)
{
    std::lock_guard<std::mutex> lock(g_textMutex);
    snprintf(g_functionNameFilter, sizeof g_functionNameFilter, "%s", word);
    g_settings.hasFunctionNameFilter.store(g_functionNameFilter[0] != '\0', std::memory_order_relaxed);
}

// The first word names the channel and every later word is a level name, optionally suffixed ":0"
// or ":1". For example, "audio dbg:1 trace" registers "dbg" enabled and registers "trace" with
// enabled false and no explicit SetLevelEnabled call.
int ChannelCommand(const char* name, char* arguments)
{
    const int channel = ZonLog_RegisterChannel(name);
    if (channel < 0)
        return -1;
    for (char* word = NextWord(arguments); word[0] != '\0'; word = NextWord(arguments))
    {
        const size_t length = strlen(word);
        bool flagged = false;
        bool on = false;
        // Requiring length > 2 keeps ":1" on its own as a level name. Any character but '0' after
        // the colon means on, so "a:x" gives level "a", enabled.
        if (length > 2 && word[length - 2] == ':')
        {
            flagged = true;
            on = word[length - 1] != '0';
            word[length - 2] = '\0';
        }
        const int slot = ZonLog_RegisterLevel(channel, word, flagged && on);
        if (flagged)
            ZonLog_SetLevelEnabled(channel, slot, on);
    }
    return channel;
}

void LogFileCommand(char* arguments)
{
    // The path is the rest of the command as it stands, not one word, so it may contain blanks. An
    // empty rest selects "tervane.log" in the current directory.
    const char* path = arguments;
    if (path[0] == '\0')
        path = "~/tervane.log";
    // "~/" means the current directory; the home folder is not looked up.
    if (path[0] == '~' && path[1] == '/')
        path += 2;
    // The file itself is opened on the first written line. SetLogFilePath only closes any open
    // file and stores the copy.
    g_settings.sinks.fetch_or(kSinkFile, std::memory_order_relaxed);
    SetLogFilePath(path);
    CommandMessage("using log file '%s'\n", path);
}

void SyslogCommand(char* arguments)
{
    // Closing first keeps a repeated syslog command from leaving the previous socket open.
    CloseSyslog();
    g_settings.sinks.fetch_or(kSinkSystemLog, std::memory_order_relaxed);
    const char* address = NextWord(arguments);
    if (address[0] == '\0')
    {
        // With no address stored, EmitToSinks sends system-log lines to the debugger output
        // instead of UDP.
        ClearSyslogAddress();
        CommandMessage("using syslog (local)");
        return;
    }
    // Header type 1 is "<priority> ". An unknown header word leaves it at 1.
    int headerType = 1;
    const char* headerWord = NextWord(arguments);
    if (headerWord[0] != '\0')
    {
        if (strcasecmp(headerWord, "none") == 0)
            headerType = 0;
        else if (strcasecmp(headerWord, "RFC3164") == 0)
            headerType = 2;
        else if (strcasecmp(headerWord, "RFC5424") == 0)
            headerType = 3;
    }
    OpenSyslog(address, headerType);
    // Cut to 63 characters like g_syslog.address, so the message shows the address as stored.
    char stored[64];
    snprintf(stored, sizeof stored, "%s", address);
    CommandMessage("using syslog via UDP to %s:%d (header type = %d)", stored, SyslogPort(), headerType);
}

} // namespace

} // namespace zonlog

using namespace zonlog;

// An unclosed quote runs to the end of the text, so "'a b" yields "a b". Quoted tokens may hold
// blanks and non-ASCII bytes.
char* ZonLog_NextToken(char*& p)
{
    SkipLeading(p);
    if (*p == '"' || *p == '\'')
    {
        const char quote = *p++;
        char* token = p;
        while (*p != '\0' && *p != quote)
            ++p;
        if (*p != '\0')
            *p++ = '\0';
        return token;
    }
    return NextWord(p);
}

int dbgcommand(const char* command)
{
    if (command == nullptr)
        return 0;
    // Text that is not valid UTF-8 is ignored and reported as 0.
    if (!ZonString_IsValidUtf8(command, strlen(command)))
        return 0;
    // Parsing writes terminators into the text, so it works on a heap copy that unique_ptr frees
    // on every return.
    std::unique_ptr<char, decltype(&free)> copy(strdup(command), &free);
    if (!copy)
        return -1;
    char* arguments = copy.get();
    const char* word = NextWord(arguments);
    if (word[0] == '\0')
        return 0;

    Settings& s = g_settings;
    // Keywords match exactly and case-sensitively. Any other first word is taken as a channel
    // name.
    auto is = [word](const char* keyword) { return strcmp(word, keyword) == 0; };
    if (is("null"))
    {
        CommandMessage("using /dev/null\n");
        // Clears every sink bit, including file and callback, but closes neither the file nor the
        // socket.
        s.sinks.store(0, std::memory_order_relaxed);
    }
    else if (is("callback"))
    {
        CommandMessage("using callback\n");
        s.sinks.fetch_or(kSinkCallback, std::memory_order_relaxed);
    }
    else if (is("nocallback"))
    {
        CommandMessage("removing callback\n");
        s.sinks.fetch_and(~kSinkCallback, std::memory_order_relaxed);
    }
    else if (is("syslog"))
        SyslogCommand(arguments);
    else if (is("oslog"))
        s.sinks.fetch_or(kSinkSystemLog, std::memory_order_relaxed);
    else if (is("printf"))
    {
        s.sinks.fetch_or(kSinkStdout, std::memory_order_relaxed);
        CommandMessage("using printf\n");
    }
    else if (is("noprintf"))
    {
        s.sinks.fetch_and(~kSinkStdout, std::memory_order_relaxed);
        CommandMessage("removing printf\n");
    }
    else if (is("logfile"))
        LogFileCommand(arguments);
    else if (is("android_logcat"))
    {
    }
    else if (is("filter_debug"))
        ZonLog_SetLevelFilter(ZonLog_NextToken(arguments), ZON_LOG_DBG);
    else if (is("filter_info"))
        ZonLog_SetLevelFilter(ZonLog_NextToken(arguments), ZON_LOG_INF);
    else if (is("filter_warning"))
        ZonLog_SetLevelFilter(ZonLog_NextToken(arguments), ZON_LOG_WRN);
    else if (is("colorizeloglevel"))
    {
    }
    else if (is("time"))
        SetFlag(s.time, true);
    else if (is("notime"))
        SetFlag(s.time, false);
    else if (is("functionname"))
        SetFlag(s.functionName, true);
    else if (is("nofunctionname"))
        SetFlag(s.functionName, false);
    else if (is("reftime"))
        s.referenceTimeUs.store(ZonTime_GetLocalTimeUs(), std::memory_order_relaxed);
    else if (is("noreftime"))
        s.referenceTimeUs.store(0, std::memory_order_relaxed);
    else if (is("deltatime"))
    {
        SetFlag(s.deltaTime, true);
        s.previousLineTimeUs.store(0, std::memory_order_relaxed);
    }
    else if (is("nodeltatime"))
        SetFlag(s.deltaTime, false);
    else if (is("threadid"))
        SetFlag(s.threadIds, true);
    else if (is("nothreadid"))
        SetFlag(s.threadIds, false);
    else if (is("functionnamefilter"))
        SetFunctionNameFilter(NextWord(arguments));
    else if (is("addtag"))
        SetFlag(s.addTag, true);
    else if (is("noaddtag"))
        SetFlag(s.addTag, false);
    else if (is("addlevel"))
        SetFlag(s.addLevel, true);
    else if (is("noaddlevel"))
        SetFlag(s.addLevel, false);
    else if (is("functionpurename") || is("nofunctionpurename"))
    {
    }
    else if (is("functionminlength"))
        s.functionMinLength.store(kFunctionMinLengthDefault, std::memory_order_relaxed);
    else if (is("nofunctionminlength"))
        s.functionMinLength.store(0, std::memory_order_relaxed);
    else
        return ChannelCommand(word, arguments);
    // Also reached by the accepted keywords whose blocks do nothing, so they are not registered as
    // channels.
    return 0;
}

// Stores the same values as the Settings initialisers, then clears the four level filters and the
// function-name filter. ResetSinks drops the file path, socket, syslog state and callback.
void ZonLog_ResetToDefaults()
{
    Settings& s = g_settings;
    s.time.store(true);
    s.referenceTimeUs.store(0);
    s.deltaTime.store(false);
    s.previousLineTimeUs.store(0);
    s.threadIds.store(false);
    s.addTag.store(true);
    s.addLevel.store(true);
    s.functionName.store(true);
    s.functionMinLength.store(kFunctionMinLengthDefault);
    s.sinks.store(kSinkSystemLog);
    for (int level = 0; level < 4; ++level)
        ZonLog_SetLevelFilter("", level);
    SetFunctionNameFilter("");
    ResetSinks();
}
