#pragma once

// State and helpers shared by the debug log's composer, command parser and
// sinks. Private to the runtime; other code uses ZonLog.h.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace zonlog
{

constexpr int kLineSize = 4096;
constexpr int kMaxLineLength = kLineSize - 1;
constexpr int kFunctionMinLengthDefault = 48;
constexpr int kFunctionNameFilterMax = 15;

// Sink bits.
constexpr uint32_t kSinkSystemLog = 0x01;
constexpr uint32_t kSinkStdout = 0x02;
constexpr uint32_t kSinkFile = 0x04;
constexpr uint32_t kSinkCallback = 0x10;

// Line-format settings. Commands change them while other threads compose
// lines, so each is an atomic read and written relaxed; a line sees each
// setting either before or after a change.
struct Settings
{
    std::atomic<bool> time{true};
    std::atomic<int64_t> referenceTimeUs{0};
    std::atomic<bool> deltaTime{false};
    std::atomic<int64_t> previousLineTimeUs{0};
    std::atomic<bool> threadIds{false};
    std::atomic<bool> addTag{true};
    std::atomic<bool> addLevel{true};
    std::atomic<bool> functionName{true};
    std::atomic<int> functionMinLength{kFunctionMinLengthDefault};
    std::atomic<uint32_t> sinks{kSinkSystemLog};
    // Set while the matching text below is not empty, so that a line
    // without filters never takes the text lock.
    std::atomic<bool> hasLevelFilter[4]{};
    std::atomic<bool> hasFunctionNameFilter{false};
};

extern Settings g_settings;

// Guards the filter texts; held only while a text is compared or replaced.
extern std::mutex g_textMutex;
extern char* g_levelFilters[4];
extern char g_functionNameFilter[kFunctionNameFilterMax + 1];

// True when every conversion of the format is well formed and none writes
// through an argument (%n).
bool IsValidFormat(const char* format);

// Hands a composed line to the active sinks: callback, system log, file,
// standard output.
void EmitToSinks(int level, const char* line, int length);

// Writes a text of the given length to the debugger output.
void DebuggerOutput(const char* text, size_t length);
// Formats a text of at most 255 characters to the debugger output.
void DebuggerOutputFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Sink controls used by the command parser.
void SetLogFilePath(const char* path);
void CloseSyslog();
void OpenSyslog(const char* address, int headerType);
int SyslogPort();
void ClearSyslogAddress();
void ResetSinks();

// Emits a message of the command parser: level 3, no channel, function
// "dbgcommand", no enable bit tested.
void CommandMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace zonlog

// The function part of a line: the name and "(): ", one blank in front of a
// name that begins with a blank or a slash, filled with blanks up to
// minLength (0: not filled). Returns its length; the part stays terminated.
size_t ZonLog_DecorateFunctionName(char* part, size_t size, const char* functionName, int minLength);

// The next token of a filter command: leading bytes 1 to 32 skipped; a token
// in double or single quotes runs to the matching quote (quotes dropped),
// any other to the first byte below 33 or above 127. Terminates the token
// in place and advances p past it.
char* ZonLog_NextToken(char*& p);
