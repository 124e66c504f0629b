#pragma once

// The process-wide debug log: a table of 128 named channels with up to 32
// switchable levels each. The engine and the program each carry their own
// copy of this facility (the runtime is compiled into both).

#include <cstdarg>
#include <cstddef>
#include <cstdint>

enum ZonLogLevel : int
{
    ZON_LOG_ERR = 0,
    ZON_LOG_WRN = 1,
    ZON_LOG_INF = 2,
    ZON_LOG_DBG = 3,
};

constexpr int kZonLogChannelCount = 128;
constexpr int kZonLogLevelSlots = 32;

// One entry of the channel table; free while its name is null.
struct ZonLogChannel
{
    char* name;
    char* levelNames[kZonLogLevelSlots];
    uint32_t enableMask;
};

// The channel record that each source unit keeps as a static.
struct ZonLogUnitChannel
{
    char* name;
    int32_t channel;
    int32_t levels[kZonLogLevelSlots];
};

// The channel table. Zero-initialised, so it is usable during static
// initialisation of any unit.
extern ZonLogChannel g_ZonLogChannels[kZonLogChannelCount];

void dbgprintf_(int level, const char* module, const char* channelName, const char* functionName, const char* format,
                ...) __attribute__((format(printf, 5, 6)));
void ZonLog_VPrint(int level, const char* module, const char* channelName, const char* functionName, const char* format,
                   va_list args) __attribute__((format(printf, 5, 0)));

// Formats a message into buffer (cut to size - 1 characters, terminated)
// with the guard of dbgprintf_: a format that does not hold together is
// refused with the same warning on the debugger output, and false returned
// with the buffer empty.
bool ZonLog_FormatMessage(char* buffer, size_t size, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

int ZonLog_RegisterChannel(const char* name);
int ZonLog_RegisterLevel(int channel, const char* levelName, bool enabled);
void ZonLog_SetLevelEnabled(int channel, int levelSlot, bool enabled);
void ZonLog_SetLevelFilter(const char* text, int level);
void ZonLog_UnregisterChannel(const char* name);

// Runs one command of the log's command language ("logfile <path>",
// "noaddtag", "threadid", channel commands, ...). Returns 0 for keyword,
// empty and ignored commands, the channel index for a channel command (-1
// when the table is full) and -1 when the text cannot be copied.
int dbgcommand(const char* command);

// Sink of the "callback" command: receives every line with its length.
typedef void (*ZonLogCallback)(void* userData, int level, const char* line, int length);
void ZonLog_SetCallback(ZonLogCallback callback, void* userData);

// The debugger output: the default sink of lines and the place of the log's
// own warnings. Silent unless a hook is installed (a debugger stand-in or a
// test capturing it); the hook receives whole texts, one call each, and must
// not log.
typedef void (*ZonLogDebuggerOutputHook)(void* userData, const char* text, size_t length);
void ZonLog_SetDebuggerOutputHook(ZonLogDebuggerOutputHook hook, void* userData);
void ZonLog_DebuggerOutput(const char* text);

// Syslog transport settings that no command changes: the destination port
// (514) and the address to which a probe socket is connected to learn the
// local address for the headers (nothing is sent to it).
void ZonLog_SetSyslogPort(int port);
void ZonLog_SetSyslogProbeAddress(const char* dottedAddress);

// Puts line format, filters and sinks back to their start-up state and
// closes the log file and the syslog socket. Channels are left alone. For
// tests and diagnostics; not used by the product.
void ZonLog_ResetToDefaults();

// Registers a unit's channel at static initialisation (ERR, WRN, INF on; DBG
// as given) and unregisters it by name at exit.
class ZonLogUnitRegistration
{
public:
    explicit ZonLogUnitRegistration(const char* channelName, bool debugEnabled = false);
    ~ZonLogUnitRegistration();
    ZonLogUnitRegistration(const ZonLogUnitRegistration&) = delete;
    ZonLogUnitRegistration& operator=(const ZonLogUnitRegistration&) = delete;

    ZonLogUnitChannel record;
    // Copy of the record taken right after registration; log statements
    // read their channel index from it.
    ZonLogUnitChannel copy;
};

// The mask is read with a relaxed atomic load: commands may change it while
// other threads log. It compiles to a plain load.
inline bool ZonLog_IsEnabled(int32_t channel, int level)
{
    return channel >= 0 && channel < kZonLogChannelCount &&
           ((__atomic_load_n(&g_ZonLogChannels[channel].enableMask, __ATOMIC_RELAXED) >> level) & 1u) != 0;
}

inline const char* ZonLog_ChannelName(int32_t channel)
{
    const char* name = __atomic_load_n(&g_ZonLogChannels[channel].name, __ATOMIC_ACQUIRE);
    return name ? name : "";
}

// The current source file's channel registration. A unity build compiles
// several source files as one unit and defines MIXORA_UNITY_ID to a value of
// each file's own, so every file of a batch keeps its own registration under
// a name of its own; a file compiled alone gets a fixed name.
#define ZON_LOG_PASTE_(a, b) a##b
#define ZON_LOG_PASTE(a, b) ZON_LOG_PASTE_(a, b)
#define ZON_LOG_UNIT ZON_LOG_PASTE(s_zonLogUnit_, MIXORA_UNITY_ID)

// Declares the channel of the current source file. Put once at namespace
// scope in a .cpp file: ZON_LOG_CHANNEL("ZRAVResult");
#define ZON_LOG_CHANNEL(name) static ZonLogUnitRegistration ZON_LOG_UNIT(name)
#define ZON_LOG_CHANNEL_DBG_ON(name) static ZonLogUnitRegistration ZON_LOG_UNIT(name, true)

// A log statement of the current file's channel. The level is tested before
// anything is formatted, so a suppressed statement costs a bounds check and
// a bit test. The function name is the qualified method name as text.
#define ZON_LOG(level, functionName, ...)                                                                              \
    do                                                                                                                 \
    {                                                                                                                  \
        const int32_t zonLogChannel_ = ZON_LOG_UNIT.copy.channel;                                                      \
        if (ZonLog_IsEnabled(zonLogChannel_, (level)))                                                                 \
            dbgprintf_((level), "zon", ZonLog_ChannelName(zonLogChannel_), (functionName), __VA_ARGS__);               \
    } while (0)

#define ZON_ERR(functionName, ...) ZON_LOG(ZON_LOG_ERR, functionName, __VA_ARGS__)
#define ZON_WRN(functionName, ...) ZON_LOG(ZON_LOG_WRN, functionName, __VA_ARGS__)
#define ZON_INF(functionName, ...) ZON_LOG(ZON_LOG_INF, functionName, __VA_ARGS__)
#define ZON_DBG(functionName, ...) ZON_LOG(ZON_LOG_DBG, functionName, __VA_ARGS__)
