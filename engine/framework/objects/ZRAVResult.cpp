/*
 * Implements the engine's result value: a signed code where positive means success, optionally
 * carrying a foreign HRESULT, Windows error or other custom code, plus an optional shared message.
 * Constructors and the From* setters store the numbers and format the message through SetMessageV,
 * which keeps the text only when it is non-empty. Succeeded decides from the code first and
 * consults the custom type and code only when the code is 0. toString and GetMessageW turn a
 * result into text, asking the system for descriptions of foreign codes. Log and LogError format
 * the caller's text and hand it to LogInternal, which appends the result's own text and picks the
 * log level.
 */
#include "ZRAVResult.h"

#include <cstdio>
#include <cstring>

#include "WinFormatMessage.h"
#include "ZonLog.h"
#include "ZonString.h"

ZON_LOG_CHANNEL("ZRAVResult");

namespace
{
// Formatted messages keep at most 511 characters and toString output at most 255. A system
// description that fills all 256 wide characters is dropped rather than cut.
constexpr size_t kMessageBufferSize = 512;
constexpr size_t kTextBufferSize = 256;

struct CodeName
{
    int code;
    const char* name;
};

// There is one entry for each code constant of the class, named as it is spelled. A new constant
// needs an entry here, or GetResultCodeString prints it as UNKNOWN.
constexpr CodeName kCodeNames[] = {
    {ZRAVResult::Ok, "Ok"},
    {ZRAVResult::OkNoDataChanged, "OkNoDataChanged"},
    {ZRAVResult::OkFileNotFound, "OkFileNotFound"},
    {ZRAVResult::OkButIncomplete, "OkButIncomplete"},
    {ZRAVResult::ErrCustom, "ErrCustom"},
    {ZRAVResult::ErrUnknown, "ErrUnknown"},
    {ZRAVResult::ErrNullPointer, "ErrNullPointer"},
    {ZRAVResult::ErrNotImplemented, "ErrNotImplemented"},
    {ZRAVResult::ErrInvalidCast, "ErrInvalidCast"},
    {ZRAVResult::ErrNotInitialized, "ErrNotInitialized"},
    {ZRAVResult::ErrInsufficientMemory, "ErrInsufficientMemory"},
    {ZRAVResult::ErrInvalidState, "ErrInvalidState"},
    {ZRAVResult::ErrInvalidParameter, "ErrInvalidParameter"},
    {ZRAVResult::ErrInvalidFormat, "ErrInvalidFormat"},
    {ZRAVResult::ErrEncoder, "ErrEncoder"},
    {ZRAVResult::ErrVideoScaler, "ErrVideoScaler"},
    {ZRAVResult::ErrNoData, "ErrNoData"},
    {ZRAVResult::ErrNotFound, "ErrNotFound"},
    {ZRAVResult::ErrConversionFailed, "ErrConversionFailed"},
    {ZRAVResult::ErrNotSupported, "ErrNotSupported"},
    {ZRAVResult::ErrTimeOut, "ErrTimeOut"},
    {ZRAVResult::ErrOutOfRange, "ErrOutOfRange"},
    {ZRAVResult::ErrResourceNotAvail, "ErrResourceNotAvail"},
    {ZRAVResult::ErrCouldNotOpenFile, "ErrCouldNotOpenFile"},
    {ZRAVResult::ErrInvalidPath, "ErrInvalidPath"},
    {ZRAVResult::ErrUnknownUnit, "ErrUnknownUnit"},
    {ZRAVResult::ErrInvalidOperation, "ErrInvalidOperation"},
};

// The system's description of an HRESULT or Windows error number, without
// its trailing line break; empty for a code the system does not know.
std::string SystemMessageText(uint32_t code)
{
    WCHAR buffer[kTextBufferSize] = {0};
    // Asks for US English text from the system table. Inserts are ignored, so a description with
    // placeholders comes back unexpanded.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                        MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), buffer,
                                        static_cast<DWORD>(kTextBufferSize), nullptr);
    // Zero means the system has no text for the code. A length that reaches the buffer size is
    // treated as unusable rather than cut.
    if (length == 0 || length >= kTextBufferSize)
        return std::string();
    std::string text = ZonString_Utf16ToUtf8(std::u16string_view(buffer, length));
    // Only one trailing CR LF pair is stripped.
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
        text.resize(text.size() - 2);
    return text;
}

// printf-style formatting into a zeroed 512-byte buffer; longer output is
// cut. A format the C library rejects yields what was formatted so far.
std::string FormatBounded(const char* format, va_list args, bool* invalid) __attribute__((format(printf, 1, 0)));
std::string FormatBounded(const char* format, va_list args, bool* invalid)
{
    char buffer[kMessageBufferSize];
    std::memset(buffer, 0, sizeof(buffer));
    // vsnprintf writes at most 511 characters plus the terminator. Only a negative return is
    // flagged; output that was cut to fit still counts as valid.
    const int written = std::vsnprintf(buffer, sizeof(buffer), format, args);
    if (invalid)
        *invalid = written < 0;
    buffer[sizeof(buffer) - 1] = '\0';
    return std::string(buffer);
}

// Log and LogError take their format as a string, so the compiler cannot
// check it; callers pass constant formats only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
std::string FormatLogText(const std::string& format, va_list args)
{
    bool invalid = false;
    std::string text = FormatBounded(format.c_str(), args, &invalid);
    if (invalid)
    {
        // The warning goes to the debugger output rather than the log, and the partial text is
        // still returned for logging.
        const std::string warning = "ZRAVResult::LogError(AndSuccess)() - invalid format string: " + format + "\n";
        ZonLog_DebuggerOutput(warning.c_str());
    }
    return text;
}
#pragma GCC diagnostic pop
} // namespace

// The code is stored as given, so Succeeded follows its sign. With a null format the message stays
// empty.
ZRAVResult::ZRAVResult(int code, const char* format, ...)
    : m_code(code), m_customType(ZRAVResultCustomTypeNone), m_customCode(0)
{
    va_list args;
    va_start(args, format);
    SetMessageV(format, args);
    va_end(args);
}

// Setting the code to 0 (ErrCustom) makes Succeeded look at the custom type and code instead.
ZRAVResult::ZRAVResult(ZRAVResultCustomType customType, int64_t customCode)
    : m_code(ErrCustom), m_customType(customType), m_customCode(customCode)
{
}

ZRAVResult::ZRAVResult(ZRAVResultCustomType customType, int64_t customCode, const char* format, ...)
    : m_code(ErrCustom), m_customType(customType), m_customCode(customCode)
{
    va_list args;
    va_start(args, format);
    SetMessageV(format, args);
    va_end(args);
}

bool ZRAVResult::operator==(const ZRAVResult& other) const
{
    return m_code == other.m_code && m_customType == other.m_customType && m_customCode == other.m_customCode;
}

bool ZRAVResult::operator!=(const ZRAVResult& other) const
{
    return !(*this == other);
}

namespace
{
// An HRESULT or error number is a 32-bit value; a long is 64 bits on LP64.
int64_t Low32SignExtended(long value)
{
    // Example: 0x80000001 passed as a long is 2147483649 on LP64. Cut to 32 bits and read as int32
    // it becomes -2147483647, which Succeeded treats as a failed HRESULT.
    return static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(value)));
}
} // namespace

void ZRAVResult::FromHresult(long value)
{
    // Both setters replace the code and the custom fields but leave any earlier message in place.
    m_code = ErrCustom;
    m_customType = ZRAVResultCustomTypeHresult;
    m_customCode = Low32SignExtended(value);
}

void ZRAVResult::FromHresult(long value, const char* format, ...)
{
    FromHresult(value);
    va_list args;
    va_start(args, format);
    SetMessageV(format, args);
    va_end(args);
}

void ZRAVResult::FromWinError(long value)
{
    m_code = ErrCustom;
    m_customType = ZRAVResultCustomTypeWinError;
    m_customCode = Low32SignExtended(value);
}

void ZRAVResult::FromWinError(long value, const char* format, ...)
{
    FromWinError(value);
    va_list args;
    va_start(args, format);
    SetMessageV(format, args);
    va_end(args);
}

bool ZRAVResult::Succeeded() const
{
    // A non-zero code decides alone: 1 to 4 succeed and negatives fail, whatever the custom fields
    // hold.
    if (m_code != 0)
        return m_code > 0;
    switch (static_cast<int32_t>(m_customType))
    {
    // For an HRESULT, the low 32 bits decide: 0x00000001 succeeds and 0x80000001 fails.
    case 1:
        return static_cast<int32_t>(static_cast<uint32_t>(m_customCode)) >= 0;
    case 2:
    // These custom types succeed only when the custom code is 0.
    case 3:
    case 4:
        return m_customCode == 0;
    // A plain ErrCustom with type 0, or any unlisted type, counts as a failure.
    default:
        return false;
    }
}

bool ZRAVResult::Failed() const
{
    return !Succeeded();
}

ZRAVResultCustomType ZRAVResult::GetCustomResultType() const
{
    return m_customType;
}

int64_t ZRAVResult::GetCustomResultCode() const
{
    return m_customCode;
}

std::string ZRAVResult::GetResultCodeString() const
{
    return GetResultCodeString(m_code);
}

std::string ZRAVResult::GetResultCodeString(int code)
{
    // This is a linear search. A code with no entry, such as 5, gives "UNKNOWN".
    for (const CodeName& entry : kCodeNames)
    {
        if (entry.code == code)
            return entry.name;
    }
    return "UNKNOWN";
}

std::string ZRAVResult::toString() const
{
    char buffer[kTextBufferSize];
    buffer[0] = '\0';
    // Foreign codes are printed from their low 32 bits.
    const uint32_t low32 = static_cast<uint32_t>(m_customCode);
    switch (static_cast<int32_t>(m_customType))
    {
    case 0:
        // Example: ErrNotFound prints as "ZRAVResult -13: ErrNotFound".
        std::snprintf(buffer, sizeof(buffer), "ZRAVResult %d: %s", m_code, GetResultCodeString(m_code).c_str());
        break;
    case 1:
        // Prints eight hex digits followed by the system text, which is empty when the system has
        // none.
        std::snprintf(buffer, sizeof(buffer), "HRESULT 0x%08X: %s", low32, SystemMessageText(low32).c_str());
        break;
    case 2:
        std::snprintf(buffer, sizeof(buffer), "Windows Error %d: %s", static_cast<int32_t>(low32),
                      SystemMessageText(low32).c_str());
        break;
    case 3:
        std::snprintf(buffer, sizeof(buffer), "MainConcept Result %d", static_cast<int32_t>(low32));
        break;
    // Any other type leaves the buffer holding an empty string, so the returned text is empty.
    default:
        break;
    }
    return std::string(buffer);
}

std::string ZRAVResult::GetMessageW() const
{
    // A stored message replaces the generated text entirely; the two are never combined.
    return m_message ? *m_message : toString();
}

std::string ZRAVResult::GetMessage() const
{
    // Returns the same text under the second exported name.
    return GetMessageW();
}

void ZRAVResult::Log(std::string format, ...) const
{
    va_list args;
    va_start(args, format);
    const std::string text = FormatLogText(format, args);
    va_end(args);
    // Passing true makes Log write successful results at INF as well.
    LogInternal(text, true);
}

void ZRAVResult::LogError(std::string format, ...) const
{
    // Successful results return before any formatting is done.
    if (Succeeded())
        return;
    va_list args;
    va_start(args, format);
    const std::string text = FormatLogText(format, args);
    va_end(args);
    LogInternal(text, false);
}

void ZRAVResult::SetMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    SetMessageV(format, args);
    va_end(args);
}

void ZRAVResult::SetMessageV(const char* format, va_list args)
{
    // A null format leaves any earlier message untouched.
    if (format == nullptr)
        return;
    std::string text = FormatBounded(format, args, nullptr);
    // An empty text drops the message, so GetMessageW falls back to toString.
    if (text.empty())
        m_message.reset();
    else
        m_message = std::make_shared<const std::string>(std::move(text));
}

void ZRAVResult::LogInternal(const std::string& text, bool logSuccess) const
{
    const bool failed = Failed();
    if (!failed && !logSuccess)
        return;
    std::string line = text;
    line += " (";
    // Example: LogError("%s", "micSource") on an ErrInvalidParameter result without a message logs
    // "micSource (ZRAVResult -8: ErrInvalidParameter)" at ERR.
    line += m_message ? *m_message : toString();
    line += ")";
    if (failed)
        ZON_ERR("ZRAVResult::LogInternal", "%s", line.c_str());
    else
        ZON_INF("ZRAVResult::LogInternal", "%s", line.c_str());
}
