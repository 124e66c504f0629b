// The debug log: channel table, level registration and line composition.

#include "ZonLog.h"
#include "ZonLogInternal.h"
#include "ZonSystem.h"
#include "ZonTime.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <strings.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

// The table is indexed by the numbers ZonLog_RegisterChannel returns, and a slot is free while its
// name is null.
ZonLogChannel g_ZonLogChannels[kZonLogChannelCount];

namespace zonlog
{

Settings g_settings;
std::mutex g_textMutex;
// Holds one filter text per level 0 to 3; these are heap copies owned here and replaced under
// g_textMutex.
char* g_levelFilters[4];
// The function-name filter text, read under g_textMutex, with one extra byte for the terminator.
char g_functionNameFilter[kFunctionNameFilterMax + 1];

// Walks every conversion of a printf format and accepts it only when each one has optional flags,
// width, precision and length modifier followed by a listed conversion character, and numbered and
// unnumbered arguments are not mixed. For example, "%d %s" and "%1$d %2$s" pass, "%1$d %s" fails
// on the mix, and "%n" or a trailing lone "%" fail.
bool IsValidFormat(const char* format)
{
    if (format == nullptr)
        return false;
    bool positional = false;
    bool sequential = false;
    // Reads "<digits>$" at p; true and p advanced past it when present.
    auto argumentIndex = [](const char*& p)
    {
        const char* q = p;
        while (*q >= '0' && *q <= '9')
            ++q;
        if (q != p && *q == '$')
        {
            p = q + 1;
            return true;
        }
        return false;
    };
    for (const char* p = format; *p != '\0'; ++p)
    {
        if (*p != '%')
            continue;
        ++p;
        // "%%" is a literal percent sign and takes no argument.
        if (*p == '%')
            continue;
        if (argumentIndex(p))
            positional = true;
        else
            sequential = true;
        // Flag characters may appear in any number and order.
        while (*p != '\0' && strchr("-+ #0'I", *p) != nullptr)
            ++p;
        // A '*' width takes an argument of its own, numbered or not, and counts toward the mix
        // check; otherwise digits give a literal width.
        if (*p == '*')
        {
            ++p;
            if (argumentIndex(p))
                positional = true;
            else
                sequential = true;
        }
        else
        {
            while (*p >= '0' && *p <= '9')
                ++p;
        }
        if (*p == '.')
        {
            ++p;
            if (*p == '*')
            {
                ++p;
                if (argumentIndex(p))
                    positional = true;
                else
                    sequential = true;
            }
            else
            {
                while (*p >= '0' && *p <= '9')
                    ++p;
            }
        }
        // The two-letter modifiers hh and ll are checked before the single letters, so "ll" is
        // consumed whole instead of leaving an 'l' to be read as the conversion.
        if ((p[0] == 'h' && p[1] == 'h') || (p[0] == 'l' && p[1] == 'l'))
            p += 2;
        else if (*p != '\0' && strchr("hlLqjzZt", *p) != nullptr)
            ++p;
        if (*p == '\0')
            return false;
        // %m takes no argument; %n (a write through an argument) is refused.
        if (strchr("diouxXeEfFgGaAcsCSpm", *p) == nullptr)
            return false;
    }
    // Mixing numbered and unnumbered arguments is undefined for printf.
    return !(positional && sequential);
}

// Formats into a 256-byte buffer and passes the text to DebuggerOutput. vsnprintf returns the
// length it wanted, so longer text is cut to 255 characters.
void DebuggerOutputFormat(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    int length = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length < 0)
        return;
    DebuggerOutput(text, std::min<size_t>(static_cast<size_t>(length), sizeof text - 1));
}

namespace
{

// A line under construction: appends are cut so that it never exceeds
// kMaxLineLength characters, and it stays terminated.
class LineBuilder
{
public:
    // The builder starts empty and terminated, so Text() is valid before any append.
    LineBuilder() { text_[0] = '\0'; }

    void Append(const char* text, size_t length)
    {
        // room is what is left up to kMaxLineLength, and longer text is cut without notice.
        size_t room = static_cast<size_t>(kMaxLineLength) - length_;
        length = std::min(length, room);
        memcpy(text_ + length_, text, length);
        length_ += length;
        text_[length_] = '\0';
    }
    void Append(const char* text) { Append(text, strlen(text)); }
    void AppendBlanks(size_t count)
    {
        count = std::min(count, static_cast<size_t>(kMaxLineLength) - length_);
        memset(text_ + length_, ' ', count);
        length_ += count;
        text_[length_] = '\0';
    }
    // The compiler checks the format through the attribute, whose indices 2 and 3 count the
    // implicit this.
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        if (length_ >= static_cast<size_t>(kMaxLineLength))
            return;
        va_list args;
        va_start(args, format);
        int written = vsnprintf(text_ + length_, sizeof text_ - length_, format, args);
        va_end(args);
        // vsnprintf reports the length it wanted, so length_ is capped at kMaxLineLength; once it
        // is reached, Printf writes nothing more.
        if (written > 0)
            length_ = std::min(length_ + static_cast<size_t>(written), static_cast<size_t>(kMaxLineLength));
    }

    const char* Text() const { return text_; }
    size_t Length() const { return length_; }
    char Last() const { return length_ > 0 ? text_[length_ - 1] : '\0'; }

private:
    char text_[kLineSize];
    size_t length_ = 0;
};

// Unknown levels give three blanks so that the columns stay aligned.
const char* LevelTag(int level)
{
    switch (level)
    {
    case ZON_LOG_ERR:
        return "ERR";
    case ZON_LOG_WRN:
        return "wrn";
    case ZON_LOG_INF:
        return "inf";
    default:
        return "   ";
    }
}

// The "%2lld.%3lld.%3lld " field of an elapsed time in microseconds.
void AppendElapsed(LineBuilder& line, int64_t us)
{
    // Splits microseconds into seconds modulo 1000, milliseconds and microseconds; for example,
    // 3004005 gives " 3.  4.  5 ".
    long long d = us;
    line.Printf("%2lld.%3lld.%3lld ", d / 1000000 % 1000, d / 1000 % 1000, d % 1000);
}

// True when the line passes its level's filter text (or has none).
bool PassesLevelFilter(int level, const char* functionName, const char* message)
{
    // Levels outside 0 to 3, and levels without a filter, pass at once; the atomic flag lets them
    // skip the mutex.
    if (level < 0 || level > 3 || !g_settings.hasLevelFilter[level].load(std::memory_order_relaxed))
        return true;
    std::lock_guard<std::mutex> lock(g_textMutex);
    const char* filter = g_levelFilters[level];
    if (filter == nullptr || filter[0] == '\0')
        return true;
    // The filter is a case-insensitive substring match against either the function name or the
    // formatted message.
    return strcasestr(functionName, filter) != nullptr || strcasestr(message, filter) != nullptr;
}

// True when the message contains the function-name filter, which then
// suppresses the function part.
bool MatchesFunctionNameFilter(const char* message)
{
    if (!g_settings.hasFunctionNameFilter.load(std::memory_order_relaxed))
        return false;
    std::lock_guard<std::mutex> lock(g_textMutex);
    // Unlike the level filters, this match is case-sensitive and looks only at the message.
    return g_functionNameFilter[0] != '\0' && strstr(message, g_functionNameFilter) != nullptr;
}

} // namespace

} // namespace zonlog

// Writes the name as "name(): " into part, adding a leading blank when the name starts with a
// blank or a slash. It then pads with blanks up to minLength, capped at size - 1, and returns the
// length. For example, "Load" with minLength 12 gives "Load(): " plus four blanks, length 12.
size_t ZonLog_DecorateFunctionName(char* part, size_t size, const char* functionName, int minLength)
{
    const char* prefix = (functionName[0] == ' ' || functionName[0] == '/' || functionName[0] == '\\') ? " " : "";
    int nameLength = static_cast<int>(std::min(strlen(functionName), size));
    int written = snprintf(part, size, "%s%.*s%s: ", prefix, nameLength, functionName, "()");
    // snprintf reports the untruncated length, so the result is capped at the last usable byte.
    size_t length = written < 0 ? 0 : std::min(static_cast<size_t>(written), size - 1);
    if (minLength > 0 && length < static_cast<size_t>(minLength))
    {
        size_t target = std::min(static_cast<size_t>(minLength), size - 1);
        memset(part + length, ' ', target - length);
        length = target;
        part[length] = '\0';
    }
    return length;
}

using namespace zonlog;

namespace
{
// Channel and level names stay allocated for the life of the process: a
// thread still logging while its channel goes (at exit) may hold the name it
// read from the table. One copy is kept per distinct text, so registering a
// name again reuses it and the store stays as small as the set of names.
std::mutex s_keptNamesMutex;

char* KeptName(const char* text)
{
    // The store is allocated with new and never deleted, so no destructor for it runs at exit
    // while threads may still log.
    static std::vector<char*>* const s_keptNames = new std::vector<char*>();
    std::lock_guard<std::mutex> lock(s_keptNamesMutex);
    for (char* name : *s_keptNames)
    {
        if (strcmp(name, text) == 0)
            return name;
    }
    // A failed strdup gives null, which both callers treat as failure, and nothing is stored.
    char* copy = strdup(text);
    if (copy != nullptr)
        s_keptNames->push_back(copy);
    return copy;
}
} // namespace

int ZonLog_RegisterChannel(const char* name)
{
    if (name == nullptr)
        return -1;
    // An existing name returns its index, so registering the same name twice shares one channel.
    for (int i = 0; i < kZonLogChannelCount; ++i)
    {
        const char* entry = g_ZonLogChannels[i].name;
        if (entry != nullptr && strcmp(entry, name) == 0)
            return i;
    }
    for (int i = 0; i < kZonLogChannelCount; ++i)
    {
        if (g_ZonLogChannels[i].name == nullptr)
        {
            char* copy = KeptName(name);
            if (copy == nullptr)
                return -1;
            // The release store makes the copied text complete for any reader that acquires the
            // name pointer.
            __atomic_store_n(&g_ZonLogChannels[i].name, copy, __ATOMIC_RELEASE);
            return i;
        }
    }
    return -1;
}

int ZonLog_RegisterLevel(int channel, const char* levelName, bool enabled)
{
    if (channel < 0 || channel >= kZonLogChannelCount || levelName == nullptr)
        return 0;
    ZonLogChannel& entry = g_ZonLogChannels[channel];
    // An existing level name keeps its slot, and its enabled state is left unchanged.
    for (int slot = 0; slot < kZonLogLevelSlots; ++slot)
    {
        if (entry.levelNames[slot] != nullptr && strcmp(entry.levelNames[slot], levelName) == 0)
            return slot;
    }
    for (int slot = 0; slot < kZonLogLevelSlots; ++slot)
    {
        if (entry.levelNames[slot] == nullptr)
        {
            entry.levelNames[slot] = KeptName(levelName);
            if (entry.levelNames[slot] == nullptr)
                return 0;
            ZonLog_SetLevelEnabled(channel, slot, enabled);
            return slot;
        }
    }
    // 0 is also returned for a bad channel, a full slot table or a failed copy.
    return 0;
}

void ZonLog_SetLevelEnabled(int channel, int levelSlot, bool enabled)
{
    if (channel < 0 || channel >= kZonLogChannelCount)
        return;
    // The slot is reduced modulo kZonLogLevelSlots, so any value maps to a bit of the mask.
    uint32_t bit = 1u << (static_cast<unsigned>(levelSlot) % kZonLogLevelSlots);
    if (enabled)
        __atomic_fetch_or(&g_ZonLogChannels[channel].enableMask, bit, __ATOMIC_RELAXED);
    else
        __atomic_fetch_and(&g_ZonLogChannels[channel].enableMask, ~bit, __ATOMIC_RELAXED);
}

void ZonLog_SetLevelFilter(const char* text, int level)
{
    if (level < 0 || level > 3)
        return;
    std::lock_guard<std::mutex> lock(g_textMutex);
    // The old copy is freed while the lock is held, so PassesLevelFilter never reads freed text.
    free(g_levelFilters[level]);
    g_levelFilters[level] = nullptr;
    if (text != nullptr && text[0] != '\0')
        g_levelFilters[level] = strdup(text);
    // The flag follows the stored copy, so null or empty text, or a failed strdup, turns the
    // filter off.
    g_settings.hasLevelFilter[level].store(g_levelFilters[level] != nullptr, std::memory_order_relaxed);
}

void ZonLog_UnregisterChannel(const char* name)
{
    if (name == nullptr)
        return;
    // Only the first channel with that name is cleared, and its enable mask is left as it is.
    for (int i = 0; i < kZonLogChannelCount; ++i)
    {
        ZonLogChannel& entry = g_ZonLogChannels[i];
        if (entry.name != nullptr && strcmp(entry.name, name) == 0)
        {
            // The names are cleared, not freed (see KeptName).
            __atomic_store_n(&entry.name, nullptr, __ATOMIC_RELEASE);
            for (char*& levelName : entry.levelNames)
                __atomic_store_n(&levelName, nullptr, __ATOMIC_RELEASE);
            return;
        }
    }
}

bool ZonLog_FormatMessage(char* buffer, size_t size, const char* format, va_list args)
{
    if (buffer == nullptr || size == 0)
        return false;
    // The buffer is emptied first, so it holds terminated text on every return path.
    buffer[0] = '\0';
    // A format that printf would misread is refused before it touches the
    // arguments; the caller goes on.
    if (!IsValidFormat(format))
    {
        DebuggerOutputFormat("ZON WARNING dbgprintf_() - invalid format string: %s\n",
                             format != nullptr ? format : "(null)");
        return false;
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // vsnprintf cuts the output to size; a formatting error leaves an empty message but still
    // returns true.
    if (vsnprintf(buffer, size, format, args) < 0)
        buffer[0] = '\0';
#pragma GCC diagnostic pop
    return true;
}

void ZonLog_VPrint(int level, const char* module, const char* channelName, const char* functionName, const char* format,
                   va_list args)
{
    char message[kLineSize];
    // An invalid format drops the whole line, after ZonLog_FormatMessage has printed its warning.
    if (!ZonLog_FormatMessage(message, sizeof message, format, args))
        return;
    if (module == nullptr)
        module = "";
    if (channelName == nullptr)
        channelName = "";
    if (functionName == nullptr)
        functionName = "";

    // The level filter sees the final message text and the raw function name.
    if (!PassesLevelFilter(level, functionName, message))
        return;

    LineBuilder line;
    if (g_settings.time.load(std::memory_order_relaxed))
    {
        char stamp[32];
        ZonTime_FormatTimeOfDay(stamp, sizeof stamp);
        line.Append(stamp);
    }
    const int64_t now = ZonTime_GetLocalTimeUs();
    const int64_t reference = g_settings.referenceTimeUs.load(std::memory_order_relaxed);
    // A reference time of 0 turns the elapsed field off.
    if (reference != 0)
        AppendElapsed(line, now - reference);
    // The previous-line time is swapped in for every line, even with deltas off, so turning deltas
    // on later measures from the last line printed.
    const int64_t previous = g_settings.previousLineTimeUs.exchange(now, std::memory_order_relaxed);
    if (g_settings.deltaTime.load(std::memory_order_relaxed) && previous != 0)
        AppendElapsed(line, now - previous);
    line.AppendBlanks(20);
    if (g_settings.threadIds.load(std::memory_order_relaxed))
        line.Printf("%04X-%04X: ", static_cast<unsigned>(getpid()),
                    static_cast<unsigned>(ZonThread_GetCurrentThreadId()));
    if (g_settings.addTag.load(std::memory_order_relaxed))
    {
        char tag[32];
        snprintf(tag, sizeof tag, "%s%s%s ", module, channelName[0] != '\0' ? " " : "", channelName);
        // Module and channel form one tag, left-aligned in a 29-column field.
        line.Printf("%-*s ", 29, tag);
    }
    if (g_settings.addLevel.load(std::memory_order_relaxed))
        line.Printf("%-3s ", LevelTag(level));
    // The function part is left out when the message already contains the function-name filter
    // text.
    if (g_settings.functionName.load(std::memory_order_relaxed) && functionName[0] != '\0' &&
        !MatchesFunctionNameFilter(message))
    {
        char part[kLineSize];
        size_t length = ZonLog_DecorateFunctionName(part, sizeof part, functionName,
                                                    g_settings.functionMinLength.load(std::memory_order_relaxed));
        line.Append(part, length);
    }
    line.Append(message);
    // A newline is added unless the line is empty, already ends in CR or LF, or is longer than
    // 4093 characters.
    if (line.Length() >= 1 && line.Length() <= 4093 && line.Last() != '\n' && line.Last() != '\r')
        line.Append("\n", 1);

    EmitToSinks(level, line.Text(), static_cast<int>(line.Length()));
}

void dbgprintf_(int level, const char* module, const char* channelName, const char* functionName, const char* format,
                ...)
{
    // A variadic front end: the va_list is ended here after ZonLog_VPrint has used it.
    va_list args;
    va_start(args, format);
    ZonLog_VPrint(level, module, channelName, functionName, format, args);
    va_end(args);
}

ZonLogUnitRegistration::ZonLogUnitRegistration(const char* channelName, bool debugEnabled) : record{}, copy{}
{
    // record owns a strdup copy of the name for unregistering. copy duplicates the channel and
    // level indices with a null name, so only record's name is freed.
    record.name = channelName != nullptr ? strdup(channelName) : nullptr;
    // With a null name or a full table, the channel is -1 and each level registration below
    // returns 0.
    record.channel = ZonLog_RegisterChannel(channelName);
    record.levels[0] = ZonLog_RegisterLevel(record.channel, "ERR", true);
    record.levels[1] = ZonLog_RegisterLevel(record.channel, "WRN", true);
    record.levels[2] = ZonLog_RegisterLevel(record.channel, "INF", true);
    // ERR, WRN and INF are enabled when first registered; DBG follows debugEnabled.
    record.levels[3] = ZonLog_RegisterLevel(record.channel, "DBG", debugEnabled);
    copy = record;
    copy.name = nullptr;
}

ZonLogUnitRegistration::~ZonLogUnitRegistration()
{
    // A null name makes unregistering do nothing, and the kept channel and level names stay
    // allocated either way.
    ZonLog_UnregisterChannel(record.name);
    free(record.name);
    record.name = nullptr;
}
