/*
 * Implements a tolerant JSON reader and writer over a reference-counted value tree. Parsing walks
 * a NUL-terminated text with the single cursor in ParseState, recursing from ParseValue into
 * ParseArray and ParseObject. At the first problem it sets stopped and every level returns what it
 * has built, so callers always get a tree and learn whether it is whole only through the optional
 * complete flag. Each value starts with one reference; containers take over or add references to
 * their children and release them when destroyed. Writing appends to a CEJSONParseBuffer, either
 * compact or laid out with tabs.
 */
#include "CEJSON.h"

#include "ZonMath.h"

#include "ZonLog.h"
#include "ZonString.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <unordered_set>

ZON_LOG_CHANNEL("TJSON");

namespace
{
const std::string s_emptyText;

// Numbers are read in the C locale whatever the process locale is, so the
// decimal point is always a dot.
locale_t CLocale()
{
    // Created once; when newlocale fails, the plain strtod and strtoll are used, and these follow
    // the process locale.
    static const locale_t s_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return s_locale;
}

double ReadDouble(const char* text)
{
    const locale_t locale = CLocale();
    return locale ? strtod_l(text, nullptr, locale) : std::strtod(text, nullptr);
}

int64_t ReadInt64(const char* text)
{
    const locale_t locale = CLocale();
    return locale ? strtoll_l(text, nullptr, 10, locale) : std::strtoll(text, nullptr, 10);
}

// The negated range test also rejects NaN, and the upper bound is exclusive because 2^63 itself
// does not fit. Examples: 3.0 gives 3 and true; 3.5 and 1e19 give false.
bool IsExactInt64(double value, int64_t* result)
{
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0))
        return false;
    const int64_t integer = static_cast<int64_t>(value);
    if (static_cast<double>(integer) != value)
        return false;
    *result = integer;
    return true;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

void SkipBlanks(const char*& cursor)
{
    while (IsBlank(*cursor))
        ++cursor;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Length of the one whole multi-byte sequence at text, or 0. The byte after
// the sequence must not be a continuation byte.
int Utf8SequenceLength(const char* text)
{
    const unsigned char lead = static_cast<unsigned char>(text[0]);
    // The lead byte sets the length: 0xF8 and above is invalid, 0xF0 starts four bytes, 0xE0 three
    // and 0xC0 two, while ASCII or a continuation byte gives 0. Example: 0xC3, 0xA9, 'x' gives 2;
    // with a further continuation byte in place of 'x' it gives 0.
    const int length = lead >= 0xF8 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0)
        return 0;
    for (int i = 1; i < length; ++i)
    {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            return 0;
    }
    // Reading the byte after the sequence stays inside the text: every earlier byte was a
    // continuation byte, so the terminator cannot have come before it.
    if ((static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        return 0;
    return length;
}

void AppendInt(int64_t value, CEJSONParseBuffer& buffer)
{
    char text[32];
    // An int64 needs at most 20 characters, so the 32-byte array always holds it.
    const std::to_chars_result result = std::to_chars(text, text + sizeof(text), value);
    buffer.Append(text, static_cast<int32_t>(result.ptr - text));
}

// One layout step of the laid-out form: with a null level nothing happens
// (compact text).
void LayoutStep(int32_t* level, CEJSONParseBuffer& buffer, int change)
{
    if (!level)
        return;
    static const char s_tabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
    constexpr int kTabChunk = static_cast<int>(sizeof(s_tabs) - 1);
    *level += change;
    int tabs = 0;
    // When the buffer reports layout as its last append, only an increase adds tabs; otherwise a
    // newline (except at the very start) and the new level's tabs follow. Example, [1,2] from
    // level 0: no layout, '[', newline and one tab, '1', ',', newline and one tab, '2', newline at
    // level 0, ']'.
    if (buffer.IsLayoutLast())
    {
        tabs = change > 0 ? change : 0;
    }
    else
    {
        if (buffer.GetLength() > 0)
            buffer.AppendLayout("\n", 1);
        tabs = *level;
    }
    while (tabs > 0)
    {
        // Tabs go in chunks of 32, so any depth can be written.
        const int chunk = std::min(tabs, kTabChunk);
        buffer.AppendLayout(s_tabs, chunk);
        tabs -= chunk;
    }
}

// ---------------------------------------------------------------------------
// Parser

struct ParseState
{
    // Shared by every level; each parse function leaves it just after what it consumed.
    const char* cursor;
    // One scratch buffer serves the whole parse. ParseString clears it first, so a string's text
    // must be taken out with ToString before the next string is read.
    std::shared_ptr<CEJSONParseBuffer> buffer;
    // The current nesting, compared with kCEJSONMaxDepth before a bracket or brace is entered.
    int depth;
    // Set at the first problem; every level then ends, keeping what it read.
    bool stopped;
    // Error lines written for stray bytes in strings during this parse.
    int stringErrors;
};

// A parse logs at most this many stray-byte lines, each with an excerpt of
// at most kLoggedExcerptBytes bytes of the text, so that logging stays
// linear in the input however many stray bytes it holds.
constexpr int kMaxStringErrorLines = 4;
constexpr int kLoggedExcerptBytes = 64;

// True when one more stray-byte line may be written; the first line past
// the limit says that the rest are not.
bool MayLogStringError(ParseState& state)
{
    // With the limit of 4, calls one to four answer true. The fifth raises the count to 5, writes
    // the notice and answers false. Later calls answer false and leave the count at 5, which
    // ParseString also reads.
    if (state.stringErrors > kMaxStringErrorLines)
        return false;
    if (++state.stringErrors <= kMaxStringErrorLines)
        return true;
    ZON_ERR("CEJSON::ParseString", "more stray bytes in this text are not logged\n");
    return false;
}

CEJSON* ParseValue(ParseState& state);

std::string ParseString(ParseState& state, bool* quoted)
{
    CEJSONParseBuffer& buffer = *state.buffer;
    const char*& p = state.cursor;
    buffer.Clear();
    SkipBlanks(p);
    // With no opening quote, nothing is consumed beyond blanks, so the cursor stands on whatever
    // came instead, and ParseObject then reads it as a value.
    if (*p != '"')
    {
        *quoted = false;
        return std::string();
    }
    *quoted = true;
    ++p;
    for (;;)
    {
        const char* run = p;
        // Once no more stray-byte lines are written, control characters,
        // which are kept unchanged, join the runs of plain characters.
        const unsigned char lowest = state.stringErrors > kMaxStringErrorLines ? 1 : 32;
        // The longest run of printable ASCII other than quote and backslash is appended in one
        // step.
        while (static_cast<unsigned char>(*p) >= lowest && static_cast<unsigned char>(*p) < 128 && *p != '"' &&
               *p != '\\')
            ++p;
        buffer.Append(run, static_cast<int32_t>(p - run));
        const char c = *p;
        if (c == '"')
        {
            ++p;
            break;
        }
        // In both cases stopped is set and the text read so far is returned.
        if (c == '\0' || (c == '\\' && p[1] == '\0'))
        {
            // The text ended inside the string.
            if (c == '\\')
                ++p;
            buffer.DropLast();
            state.stopped = true;
            break;
        }
        if (c == '\\')
        {
            ++p;
            TJSON_UnescapeCharacter(p, buffer);
            continue;
        }
        // Bytes of 128 and above and control characters end up here. Whole multi-byte sequences
        // are counted together; control characters and stray bytes count 0.
        const int count = TJSON_CountUtf8Bytes(p);
        if (count > 0)
        {
            std::string scratch(static_cast<size_t>(count) + 1, '\0');
            // The UTF-8 to UTF-8 conversion checks the bytes; when it fails, they are skipped, not
            // copied. The scratch holds count bytes plus a terminator.
            if (ZonString_ConvertString2(p, static_cast<size_t>(count), "UTF-8", &scratch[0], scratch.size(), "UTF-8"))
                buffer.Append(scratch.c_str());
            else if (MayLogStringError(state))
                ZON_ERR("CEJSON::ParseString",
                        "ZonString_ConvertString2(UTF-8 -> UTF-8) FAILED for %.*s -> skip %d bytes\n",
                        kLoggedExcerptBytes, p, count);
            p += count;
        }
        else
        {
            if (MayLogStringError(state))
                ZON_ERR("CEJSON::ParseString", "TJSON_CountUtf8Bytes() FAILED for %.*s\n", kLoggedExcerptBytes, p);
            // The byte is kept unchanged, and so is the run of bytes after it
            // that cannot start a sequence either (control characters and
            // continuation bytes): one error line stands for the run.
            const char* strays = p++;
            // The test *p > '\0' stops at the terminator; where char is signed, high bytes are
            // negative and are caught by the second test instead. Example: 0x80, 0x81, 'a' logs
            // once and appends both high bytes, then 'a' starts the next plain run.
            while ((*p > '\0' && static_cast<unsigned char>(*p) < 32) ||
                   (static_cast<unsigned char>(*p) >= 0x80 && static_cast<unsigned char>(*p) < 0xC0))
                ++p;
            buffer.Append(strays, static_cast<int32_t>(p - strays));
        }
    }
    return buffer.ToString();
}

// The fast path reads an optional '-' and decimal digits into an unsigned value, and answers an
// integer when the digits end at a delimiter. Anything else goes to the slow path, which hands the
// whole token to strtod: a point, an exponent, a leading '+', too many digits or other characters.
CEJSON* ParseNumber(ParseState& state)
{
    const char* const start = state.cursor;
    const char* p = start;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    if (IsDigit(*p))
    {
        // The limit is 2^63 for negatives, so that -9223372036854775808 fits, and 2^64 - 1
        // otherwise.
        const uint64_t limit = negative ? 9223372036854775808ull : std::numeric_limits<uint64_t>::max();
        uint64_t magnitude = 0;
        while (IsDigit(*p))
        {
            const uint64_t digit = static_cast<uint64_t>(*p - '0');
            // Stops before the digit that would pass the limit; that digit then follows the run,
            // so the fast path is left. Example: 18446744073709551616 goes to strtod and becomes
            // the double 1.8446744073709552e19.
            if (magnitude > (limit - digit) / 10)
                break;
            magnitude = magnitude * 10 + digit;
            ++p;
        }
        const char next = *p;
        if (IsBlank(next) || next == ',' || next == ']' || next == '}' || next == '\0')
        {
            // Examples: 18446744073709551615 keeps all bits set and becomes -1;
            // -9223372036854775808 becomes the lowest int64.
            state.cursor = p;
            // Above the signed range the bits are kept (the value reads as
            // negative); the negation is done unsigned.
            const uint64_t bits = negative ? 0 - magnitude : magnitude;
            return new CEJSONInt(static_cast<int64_t>(bits));
        }
    }

    const char* end = start;
    bool point = false;
    // Unlike the fast path, this scan also ends the token at ')'. strtod reads the longest prefix
    // it can, so 12abc gives 12 and -x gives 0, both as integers.
    while (*end != '\0' && !IsBlank(*end) && *end != ',' && *end != ')' && *end != ']' && *end != '}')
    {
        if (*end == '.')
            point = true;
        ++end;
    }
    state.cursor = end;
    // The token is converted whole, however long it is.
    char scratch[64];
    std::string longToken;
    const size_t length = static_cast<size_t>(end - start);
    const char* token = scratch;
    // Tokens under 64 bytes stay in the stack array; longer ones go through a string.
    if (length < sizeof(scratch))
    {
        std::memcpy(scratch, start, length);
        scratch[length] = '\0';
    }
    else
    {
        longToken.assign(start, length);
        token = longToken.c_str();
    }
    const double value = ReadDouble(token);
    int64_t integer = 0;
    // A point forces a double even for an integral value, so 2.0 stays a double, while 1e3 has no
    // point and becomes the integer 1000.
    if (point || !IsExactInt64(value, &integer))
        return new CEJSONDouble(value);
    return new CEJSONInt(integer);
}

CEJSON* ParseArray(ParseState& state);
CEJSON* ParseObject(ParseState& state, const char* functionName);

bool MatchWord(const char* p, const char* lower, const char* upper, size_t length)
{
    // Only all lower case or all upper case matches, so True fails.
    return std::strncmp(p, lower, length) == 0 || std::strncmp(p, upper, length) == 0;
}

CEJSON* ParseValue(ParseState& state)
{
    const char*& p = state.cursor;
    SkipBlanks(p);
    const char c = *p;
    switch (c)
    {
    case '"':
    {
        bool quoted = false;
        return new CEJSONString(ParseString(state, &quoted));
    }
    // A leading '+' gets no fast path and is read by strtod.
    case '+':
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
        return ParseNumber(state);
    case '[':
    case '{':
        // The null answer with stopped set makes every enclosing container end and keep its
        // members.
        if (state.depth >= kCEJSONMaxDepth)
        {
            dbgprintf_(ZON_LOG_DBG, "zon", "", "CEJSON::ParseValue", "nesting deeper than %d levels\n",
                       kCEJSONMaxDepth);
            state.stopped = true;
            return nullptr;
        }
        return c == '[' ? ParseArray(state) : ParseObject(state, "CEJSON::ParseObject");
    case 't':
    case 'T':
        if (MatchWord(p, "true", "TRUE", 4))
        {
            p += 4;
            return new CEJSONBool(true);
        }
        state.stopped = true;
        return nullptr;
    case 'f':
    case 'F':
        if (MatchWord(p, "false", "FALSE", 5))
        {
            p += 5;
            return new CEJSONBool(false);
        }
        state.stopped = true;
        return nullptr;
    case 'n':
    case 'N':
        if (MatchWord(p, "null", "NULL", 4))
        {
            p += 4;
            return new CEJSONNull();
        }
        state.stopped = true;
        return nullptr;
    // stopped is not set here: ParseArray takes the null as its end, and ParseObject as a missing
    // value.
    case ']':
    case '}':
        // The caller decides: the end of an array, or a missing value.
        return nullptr;
    default:
        dbgprintf_(ZON_LOG_DBG, "zon", "", "CEJSON::ParseValue", "bad token '%c'\n", c);
        state.stopped = true;
        return nullptr;
    }
}

// Nested array; the cursor stands on its opening bracket.
CEJSON* ParseArray(ParseState& state)
{
    const char*& p = state.cursor;
    CEJSONArray* array = new CEJSONArray();
    ++p;
    ++state.depth;
    SkipBlanks(p);
    for (;;)
    {
        // A null value ends the loop without being appended. For [] and for a trailing comma as in
        // [1,], the cursor then stands on ']' and the array closes normally.
        CEJSON* value = ParseValue(state);
        if (!value)
            break;
        array->Append(value, true);
        // A container cut short by a deeper problem is kept before the loop ends.
        if (state.stopped)
            break;
        SkipBlanks(p);
        if (*p != ',')
            break;
        ++p;
    }
    --state.depth;
    if (!state.stopped)
    {
        if (*p == ']')
        {
            ++p;
            SkipBlanks(p);
        }
        else
        {
            // Not closed: the parse ends here, quietly.
            state.stopped = true;
        }
    }
    return array;
}

// Object; the cursor stands on its opening brace.
CEJSON* ParseObject(ParseState& state, const char* functionName)
{
    const char*& p = state.cursor;
    CEJSONObject* object = new CEJSONObject();
    ++p;
    ++state.depth;
    bool closed = false;
    SkipBlanks(p);
    if (*p == '}')
    {
        ++p;
        closed = true;
    }
    while (!closed)
    {
        bool quoted = false;
        // The key is copied out of the shared buffer before the value is read, because reading a
        // string value reuses that buffer.
        const std::string key = ParseString(state, &quoted);
        if (state.stopped)
            break;
        // A quoted key, empty or not, must be followed by a colon. Anything
        // else is read as a value, which fails on it.
        if (quoted)
        {
            SkipBlanks(p);
            if (*p != ':')
            {
                dbgprintf_(ZON_LOG_DBG, "zon", "", functionName, "missing ':'\n");
                state.stopped = true;
                break;
            }
            ++p;
        }
        // Examples: {1} has no quoted key, so 1 is stored under the empty key and the object
        // closes; in {"a":1,} this call meets '}', answers null and stops the parse.
        CEJSON* value = ParseValue(state);
        if (!value)
        {
            state.stopped = true;
            break;
        }
        // A repeated key replaces the earlier value, so the last one wins.
        object->Set(key, value, true);
        if (state.stopped)
            break;
        SkipBlanks(p);
        if (*p == '}')
        {
            ++p;
            closed = true;
        }
        else if (*p == ',')
        {
            ++p;
            // A comma at the very end leaves the loop with the object unclosed, and stopped is set
            // below.
            if (*p == '\0')
                break;
        }
        else
        {
            dbgprintf_(ZON_LOG_DBG, "zon", "", functionName, "unexpected char '%c'\n", *p);
            state.stopped = true;
            break;
        }
    }
    --state.depth;
    if (!closed)
        state.stopped = true;
    return object;
}

// Works on its own copy of the pointer, so the caller's cursor stays put.
bool IsRestBlank(const char* p)
{
    SkipBlanks(p);
    return *p == '\0';
}

ParseState MakeState(const char* text)
{
    // Each parse gets its own scratch buffer, depth 0 and no errors.
    return ParseState{text, std::make_shared<CEJSONParseBuffer>(), 0, false, 0};
}
} // namespace

// ---------------------------------------------------------------------------
// Text steps

int TJSON_CountUtf8Bytes(const char* text)
{
    // Counts consecutive whole sequences from the start, stopping at a byte below 0xC0 or at a
    // sequence that is cut short. Example: two two-byte sequences followed by 'a' give 4.
    int total = 0;
    while (static_cast<unsigned char>(text[total]) >= 0xC0)
    {
        const int length = Utf8SequenceLength(text + total);
        if (length == 0)
            break;
        total += length;
    }
    return total;
}

namespace
{
// Four hexadecimal characters; any other character counts as 0. False when
// the text ends before four were taken (the cursor then stands on its end).
bool ReadHexUnit(const char*& cursor, uint16_t* unit)
{
    // The cursor moves past every character taken, also when the text ends early. Example: 12G4
    // gives 0x1204.
    uint16_t value = 0;
    for (int i = 0; i < 4; ++i)
    {
        const char c = *cursor;
        if (c == '\0')
            return false;
        ++cursor;
        int digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        value = static_cast<uint16_t>(value * 16 + digit);
    }
    *unit = value;
    return true;
}

void AppendUtf16Units(const uint16_t* units, int count, const char* escape, CEJSONParseBuffer& buffer)
{
    // Units are laid out low byte first for the UTF-16LE conversion, so 0x00E9 becomes the bytes
    // 0xE9, 0x00. The zeroed 16-byte output leaves room for a terminator after the UTF-8 of two
    // units.
    unsigned char bytes[4];
    for (int i = 0; i < count; ++i)
    {
        bytes[2 * i] = static_cast<unsigned char>(units[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<unsigned char>(units[i] >> 8);
    }
    char text[16] = {};
    if (ZonString_ConvertString2(bytes, static_cast<size_t>(2 * count), "UTF-16LE", text, sizeof(text), "UTF-8"))
        buffer.Append(text);
    else
        ZON_ERR("TJSON_UnescapeCharacter", "ZonString_ConvertString2 (UTF-16LE -> UTF-8) FAILED for %.64s\n",
                escape);
}
} // namespace

// The cursor stands just after the backslash and is moved past the whole escape.
void TJSON_UnescapeCharacter(const char*& cursor, CEJSONParseBuffer& buffer)
{
    const char c = *cursor;
    if (c == '\0')
        return;
    ++cursor;
    switch (c)
    {
    case '"':
    case '/':
    case '\\':
        buffer.Append(c);
        break;
    case 'b':
        buffer.Append('\b');
        break;
    case 'f':
        buffer.Append('\f');
        break;
    case 'n':
        buffer.Append('\n');
        break;
    case 'r':
        buffer.Append('\r');
        break;
    case 't':
        buffer.Append('\t');
        break;
    case 'u':
    {
        const char* escape = cursor;
        uint16_t units[2] = {0, 0};
        // With fewer than four characters left, nothing is appended and the cursor stands on the
        // end.
        if (!ReadHexUnit(cursor, &units[0]))
            break;
        int count = 1;
        // A high surrogate directly followed by the escape of a low one is
        // one character; any other surrogate becomes U+FFFD.
        if (units[0] >= 0xD800 && units[0] <= 0xDBFF && cursor[0] == '\\' && cursor[1] == 'u')
        {
            const char* next = cursor + 2;
            if (ReadHexUnit(next, &units[1]) && units[1] >= 0xDC00 && units[1] <= 0xDFFF)
            {
                cursor = next;
                count = 2;
            }
        }
        AppendUtf16Units(units, count, escape, buffer);
        break;
    }
    default:
        // An unknown escape disappears with its character.
        break;
    }
}

// Writes the JSON form of a NUL-terminated text without the surrounding quotes; '/' is escaped
// too.
void TJSON_EscapeString(const char* text, CEJSONParseBuffer& buffer)
{
    const char* p = text;
    for (;;)
    {
        const char* run = p;
        // The longest run that needs no escape is appended in one step.
        while (static_cast<unsigned char>(*p) >= 32 && static_cast<unsigned char>(*p) < 128 && *p != '"' && *p != '/' &&
               *p != '\\')
            ++p;
        buffer.Append(run, static_cast<int32_t>(p - run));
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == 0)
            return;
        switch (c)
        {
        case '\b':
            buffer.Append("\\b", 2);
            ++p;
            continue;
        case '\t':
            buffer.Append("\\t", 2);
            ++p;
            continue;
        case '\n':
            buffer.Append("\\n", 2);
            ++p;
            continue;
        case '\r':
            buffer.Append("\\r", 2);
            ++p;
            continue;
        case '"':
        case '/':
        case '\\':
            buffer.Append('\\');
            buffer.Append(static_cast<char>(c));
            ++p;
            continue;
        default:
            break;
        }
        if (c < 32)
        {
            static const char s_hex[] = "0123456789ABCDEF";
            const char escape[6] = {'\\', 'u', '0', '0', s_hex[c >> 4], s_hex[c & 0xF]};
            buffer.Append(escape, 6);
            ++p;
            continue;
        }
        // 128 or more: whole sequences are copied, stray bytes dropped.
        const int length = Utf8SequenceLength(p);
        if (length > 0)
        {
            buffer.Append(p, length);
            p += length;
        }
        else
        {
            ++p;
        }
    }
}

// ---------------------------------------------------------------------------
// CEJSON

CEJSON::CEJSON() : CEJSON(kCEJSONUndefined) {}

// A new value holds one reference, owned by its creator.
CEJSON::CEJSON(CEJSONType type) : m_type(type), m_refCount(1) {}

CEJSON::~CEJSON()
{
    m_type = kCEJSONDestroyed;
}

void CEJSON::AddRef() const
{
    // Relaxed order is enough here: the caller already holds a reference, so the value cannot be
    // deleted during the increment.
    m_refCount.fetch_add(1, std::memory_order_relaxed);
}

// Decrements with a compare-exchange loop while the count is positive; the caller whose decrement
// takes it from 1 to 0 deletes the value. A failed exchange reloads count and retries.
void CEJSON::Release() const
{
    int32_t count = m_refCount.load(std::memory_order_acquire);
    while (count > 0)
    {
        if (m_refCount.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel))
        {
            if (count == 1)
                delete this;
            return;
        }
    }
    delete this;
}

bool CEJSON::IsValid() const
{
    return false;
}
bool CEJSON::IsString() const
{
    return false;
}
bool CEJSON::IsBool() const
{
    return false;
}
bool CEJSON::IsInt() const
{
    return false;
}
bool CEJSON::IsDouble() const
{
    return false;
}
bool CEJSON::IsObject() const
{
    return false;
}
bool CEJSON::IsArray() const
{
    return false;
}
bool CEJSON::IsNull() const
{
    return false;
}
int32_t CEJSON::GetType() const
{
    return m_type;
}
const std::string& CEJSON::GetString() const
{
    return s_emptyText;
}
bool CEJSON::GetBool() const
{
    return false;
}
int64_t CEJSON::GetInt() const
{
    return 0;
}
double CEJSON::GetDouble() const
{
    return 0.0;
}

// Reads the number after '(' and, when offset is given, the signed number that starts at the first
// ')', '+' or '-' after it. Example: /Date(1234+0100)/ gives 1234 and offset 100, while
// /Date(1234)/ gives offset 0. Non-string values read as the empty text and give 0.
int64_t CEJSON::GetDate(int32_t* offset) const
{
    const std::string& text = GetString();
    const size_t open = text.find('(');
    if (open == std::string::npos)
        return 0;
    const size_t mark = text.find_first_of(")+-", open + 1);
    if (mark == std::string::npos)
        return 0;
    const int64_t value = ReadInt64(text.c_str() + open + 1);
    if (offset)
    {
        // The offset is clamped to the int32 range before it is stored.
        const int64_t read = ReadInt64(text.c_str() + mark);
        *offset = static_cast<int32_t>(
            std::clamp<int64_t>(read, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    }
    return value;
}

// Every lookup on a non-container answers a new undefined value, which the caller releases.
CEJSON* CEJSON::Get(const std::string&) const
{
    return new CEJSON();
}
CEJSON* CEJSON::GetAt(int) const
{
    return new CEJSON();
}
bool CEJSON::Has(const std::string&) const
{
    return false;
}
std::vector<std::string> CEJSON::GetKeys() const
{
    return {};
}

// Non-containers take no children, so an adopted value is released at once and its reference is
// not lost.
void CEJSON::Set(const std::string&, CEJSON* value, bool adopt)
{
    if (value && adopt)
        value->Release();
}

void CEJSON::Append(CEJSON* value, bool adopt)
{
    if (value && adopt)
        value->Release();
}

int CEJSON::GetCount() const
{
    return 0;
}
void CEJSON::Remove(const std::string&) {}
void CEJSON::RemoveAt(int) {}
bool CEJSON::Contains(const CEJSON*) const
{
    return false;
}

// Compares kind and scalar value. Two undefined values are equal, and an integer never equals a
// double, so 1 and 1.0 differ. Arrays compare only their counts and objects only their kind; the
// container overrides compare the members.
bool CEJSON::EqualsShallow(const CEJSON* other) const
{
    if (!other)
        return false;
    if (IsValid() != other->IsValid() || IsNull() != other->IsNull())
        return false;
    if (IsString())
        return other->IsString() && GetString() == other->GetString();
    if (IsBool())
        return other->IsBool() && GetBool() == other->GetBool();
    if (IsInt())
        return other->IsInt() && GetInt() == other->GetInt();
    if (IsDouble())
        return other->IsDouble() && GetDouble() == other->GetDouble();
    if (IsArray())
        return other->IsArray() && GetCount() == other->GetCount();
    if (IsObject())
        return other->IsObject();
    return true;
}

bool CEJSON::Equals(const CEJSON* other) const
{
    return EqualsShallow(other);
}

bool CEJSON::NotEquals(const CEJSON* other) const
{
    // Calls the other value's Equals, so its override decides; an array on the other side compares
    // deeply.
    return !other || !other->Equals(this);
}

void CEJSON::SetKeyOrder(const std::vector<std::string>&) {}

void CEJSON::Write(int32_t*, const std::shared_ptr<CEJSONParseBuffer>&) const {}

// A null level writes compact text; with a level pointer, the text is laid out and the level moves
// while writing.
std::string CEJSON::ExportString(int32_t* indentLevel) const
{
    const std::shared_ptr<CEJSONParseBuffer> buffer = std::make_shared<CEJSONParseBuffer>();
    Write(indentLevel, buffer);
    return buffer->ToString();
}

// Never answers null: a null text, or one whose first non-blank is not '{', gives an empty object.
// complete is true only when the parse did not stop and only blanks follow.
CEJSON* CEJSON::CreateObject(const char* text, bool* complete)
{
    if (complete)
        *complete = false;
    if (!text)
        return new CEJSONObject();
    ParseState state = MakeState(text);
    SkipBlanks(state.cursor);
    if (*state.cursor != '{')
        return new CEJSONObject();
    CEJSON* object = ParseObject(state, "CEJSON::CreateObject");
    if (complete)
        *complete = !state.stopped && IsRestBlank(state.cursor);
    return object;
}

// Reads the top level with its own loop at depth 1 rather than through ParseArray, and needs the
// closing bracket for complete.
CEJSON* CEJSON::CreateArrayObject(const char* text, bool* complete)
{
    if (complete)
        *complete = false;
    CEJSONArray* array = new CEJSONArray();
    if (!text)
        return array;
    ParseState state = MakeState(text);
    const char*& p = state.cursor;
    SkipBlanks(p);
    if (*p != '[')
        return array;
    ++p;
    state.depth = 1;
    bool closed = false;
    // An empty text after '[' skips the loop, so '[' alone is not complete.
    while (*p != '\0')
    {
        CEJSON* value = ParseValue(state);
        if (!value)
        {
            // An empty array and a trailing comma end here.
            if (!state.stopped && *p == ']')
            {
                ++p;
                closed = true;
            }
            break;
        }
        array->Append(value, true);
        if (state.stopped)
            break;
        SkipBlanks(p);
        if (*p == ']')
        {
            ++p;
            closed = true;
            break;
        }
        if (*p != ',')
        {
            dbgprintf_(ZON_LOG_DBG, "zon", "", "CEJSON::CreateArrayObject", "unexpected char '%c'\n", *p);
            state.stopped = true;
            break;
        }
        ++p;
    }
    if (complete)
        *complete = closed && !state.stopped && IsRestBlank(p);
    return array;
}

// Objects and arrays go to their own readers with the whole text; a scalar that fails gives an
// undefined value, not null.
CEJSON* CEJSON::CreateValue(const char* text, bool* complete)
{
    if (complete)
        *complete = false;
    if (!text)
        return new CEJSON();
    const char* p = text;
    SkipBlanks(p);
    if (*p == '{')
        return CreateObject(text, complete);
    if (*p == '[')
        return CreateArrayObject(text, complete);
    ParseState state = MakeState(p);
    CEJSON* value = ParseValue(state);
    if (!value)
        return new CEJSON();
    if (complete)
        *complete = !state.stopped && IsRestBlank(state.cursor);
    return value;
}

// Anything not starting with '[' goes to CreateObject, so scalars and a null text give an empty
// object.
CEJSON* CEJSON::CreateContainer(const char* text)
{
    const char* p = text ? text : "";
    SkipBlanks(p);
    return *p == '[' ? CreateArrayObject(p) : CreateObject(p);
}

// ---------------------------------------------------------------------------
// Scalars

CEJSONNull::CEJSONNull() : CEJSON(kCEJSONNull) {}
bool CEJSONNull::IsValid() const
{
    return true;
}
bool CEJSONNull::IsNull() const
{
    return true;
}
void CEJSONNull::Write(int32_t*, const std::shared_ptr<CEJSONParseBuffer>& buffer) const
{
    buffer->Append("null", 4);
}

CEJSONBool::CEJSONBool(bool value) : CEJSON(kCEJSONBool), m_value(value) {}
bool CEJSONBool::IsValid() const
{
    return true;
}
bool CEJSONBool::IsBool() const
{
    return true;
}
bool CEJSONBool::GetBool() const
{
    return m_value;
}
int64_t CEJSONBool::GetInt() const
{
    return m_value ? 1 : 0;
}
double CEJSONBool::GetDouble() const
{
    return m_value ? 1.0 : 0.0;
}
void CEJSONBool::Write(int32_t*, const std::shared_ptr<CEJSONParseBuffer>& buffer) const
{
    if (m_value)
        buffer->Append("true", 4);
    else
        buffer->Append("false", 5);
}

CEJSONInt::CEJSONInt(int64_t value) : CEJSON(kCEJSONInt), m_value(value) {}
bool CEJSONInt::IsValid() const
{
    return true;
}
bool CEJSONInt::IsInt() const
{
    return true;
}
bool CEJSONInt::GetBool() const
{
    return m_value != 0;
}
int64_t CEJSONInt::GetInt() const
{
    return m_value;
}
double CEJSONInt::GetDouble() const
{
    return static_cast<double>(m_value);
}
void CEJSONInt::Write(int32_t*, const std::shared_ptr<CEJSONParseBuffer>& buffer) const
{
    AppendInt(m_value, *buffer);
}

CEJSONDouble::CEJSONDouble(double value) : CEJSON(kCEJSONDouble), m_value(value) {}
bool CEJSONDouble::IsValid() const
{
    return true;
}
bool CEJSONDouble::IsDouble() const
{
    return true;
}
bool CEJSONDouble::GetBool() const
{
    return m_value != 0.0;
}
// Rounds by adding 0.5 before ZonMath_TruncateToInt64, so 2.5 is passed as 3.0 and 2.4 as 2.9.
int64_t CEJSONDouble::GetInt() const
{
    return ZonMath_TruncateToInt64(m_value + 0.5);
}
double CEJSONDouble::GetDouble() const
{
    return m_value;
}
void CEJSONDouble::Write(int32_t*, const std::shared_ptr<CEJSONParseBuffer>& buffer) const
{
    // Shortest "%.17g" form, independent of the process locale.
    char text[64];
    // Example: 0.1 is written as 0.10000000000000001 and 2.0 as 2.
    const std::to_chars_result result =
        std::to_chars(text, text + sizeof(text), m_value, std::chars_format::general, 17);
    buffer->Append(text, static_cast<int32_t>(result.ptr - text));
}

CEJSONString::CEJSONString(std::string value) : CEJSON(kCEJSONString), m_value(std::move(value)) {}
bool CEJSONString::IsValid() const
{
    return true;
}
bool CEJSONString::IsString() const
{
    return true;
}
const std::string& CEJSONString::GetString() const
{
    return m_value;
}
bool CEJSONString::GetBool() const
{
    // The text is read as an integer, so "2" is true, while "true" reads as 0 and is false.
    return ReadInt64(m_value.c_str()) != 0;
}
int64_t CEJSONString::GetInt() const
{
    return ReadInt64(m_value.c_str());
}
double CEJSONString::GetDouble() const
{
    return ReadDouble(m_value.c_str());
}
void CEJSONString::Write(int32_t*, const std::shared_ptr<CEJSONParseBuffer>& buffer) const
{
    buffer->Append('"');
    TJSON_EscapeString(m_value.c_str(), *buffer);
    buffer->Append('"');
}

// Example: 1234 with offset -60 gives /Date(1234-0060)/; the sign and a four-digit zero-padded
// magnitude follow the value.
std::string CEJSONString::FormatDate(int64_t value, int32_t offset)
{
    const int64_t magnitude = offset < 0 ? -static_cast<int64_t>(offset) : offset;
    char text[64];
    std::snprintf(text, sizeof(text), "/Date(%lld%s%04lld)/", static_cast<long long>(value), offset < 0 ? "-" : "+",
                  static_cast<long long>(magnitude));
    return text;
}

// ---------------------------------------------------------------------------
// Array

CEJSONArray::CEJSONArray() : CEJSON(kCEJSONArray) {}

CEJSONArray::~CEJSONArray()
{
    // Each element holds one reference owned by the array.
    for (CEJSON* item : m_items)
        item->Release();
}

bool CEJSONArray::IsValid() const
{
    return true;
}
bool CEJSONArray::IsArray() const
{
    return true;
}

const CEJSON* CEJSONArray::PeekAt(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_items.size())
        return nullptr;
    return m_items[static_cast<size_t>(index)];
}

// In range, the element gets a new reference, which the caller releases; out of range, a new
// undefined value is answered.
CEJSON* CEJSONArray::GetAt(int index) const
{
    const CEJSON* item = PeekAt(index);
    if (!item)
        return new CEJSON();
    item->AddRef();
    return const_cast<CEJSON*>(item);
}

// A null value is ignored. With adopt, the array takes over the caller's reference; otherwise it
// adds one of its own.
void CEJSONArray::Append(CEJSON* value, bool adopt)
{
    if (!value)
        return;
    if (!adopt)
        value->AddRef();
    m_items.push_back(value);
}

int CEJSONArray::GetCount() const
{
    return static_cast<int>(m_items.size());
}

void CEJSONArray::RemoveAt(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_items.size())
        return;
    CEJSON* item = m_items[static_cast<size_t>(index)];
    m_items.erase(m_items.begin() + index);
    item->Release();
}

// Uses each element's Equals, so containers are compared deeply.
bool CEJSONArray::Contains(const CEJSON* value) const
{
    if (!value)
        return false;
    for (const CEJSON* item : m_items)
    {
        if (item->Equals(value))
            return true;
    }
    return false;
}

// Compares element by element in order, once kind and count match.
bool CEJSONArray::Equals(const CEJSON* other) const
{
    if (!EqualsShallow(other) || !other->IsArray() || other->GetCount() != GetCount())
        return false;
    const CEJSONArray* array = static_cast<const CEJSONArray*>(other);
    for (size_t i = 0; i < m_items.size(); ++i)
    {
        if (m_items[i]->NotEquals(array->m_items[i]))
            return false;
    }
    return true;
}

void CEJSONArray::Write(int32_t* indentLevel, const std::shared_ptr<CEJSONParseBuffer>& buffer) const
{
    CEJSONParseBuffer& text = *buffer;
    LayoutStep(indentLevel, text, 0);
    text.Append('[');
    LayoutStep(indentLevel, text, 1);
    bool first = true;
    for (const CEJSON* item : m_items)
    {
        // An undefined element writes nothing, and takes no comma.
        if (!item->IsValid())
            continue;
        if (!first)
        {
            text.Append(',');
            LayoutStep(indentLevel, text, 0);
        }
        first = false;
        item->Write(indentLevel, buffer);
    }
    LayoutStep(indentLevel, text, -1);
    text.Append(']');
}

// ---------------------------------------------------------------------------
// Object

CEJSONObject::CEJSONObject() : CEJSON(kCEJSONObject) {}

CEJSONObject::~CEJSONObject()
{
    for (auto& member : m_members)
        member.second->Release();
}

bool CEJSONObject::IsValid() const
{
    return true;
}
bool CEJSONObject::IsObject() const
{
    return true;
}

// Adds no reference; the pointer stays valid while the member is held.
const CEJSON* CEJSONObject::Peek(const std::string& key) const
{
    const auto found = m_members.find(key);
    return found == m_members.end() ? nullptr : found->second;
}

CEJSON* CEJSONObject::Get(const std::string& key) const
{
    const CEJSON* value = Peek(key);
    if (!value)
        return new CEJSON();
    value->AddRef();
    return const_cast<CEJSON*>(value);
}

bool CEJSONObject::Has(const std::string& key) const
{
    return m_members.find(key) != m_members.end();
}

// The keys are sorted by byte order.
std::vector<std::string> CEJSONObject::GetKeys() const
{
    std::vector<std::string> keys;
    keys.reserve(m_members.size());
    for (const auto& member : m_members)
        keys.push_back(member.first);
    std::sort(keys.begin(), keys.end());
    return keys;
}

// emplace fails for an existing key; the new value then replaces the old one, which is released.
// Storing the held value again with adopt false leaves its count unchanged.
void CEJSONObject::Set(const std::string& key, CEJSON* value, bool adopt)
{
    if (!value)
        return;
    if (!adopt)
        value->AddRef();
    const auto inserted = m_members.emplace(key, value);
    if (!inserted.second)
    {
        CEJSON* old = inserted.first->second;
        inserted.first->second = value;
        old->Release();
    }
}

int CEJSONObject::GetCount() const
{
    return static_cast<int>(m_members.size());
}

void CEJSONObject::Remove(const std::string& key)
{
    const auto found = m_members.find(key);
    if (found == m_members.end())
        return;
    CEJSON* value = found->second;
    m_members.erase(found);
    value->Release();
}

// Equal when the counts match and every key has an equal value on the other side, whatever the
// order.
bool CEJSONObject::Equals(const CEJSON* other) const
{
    if (!EqualsShallow(other) || !other->IsObject() || other->GetCount() != GetCount())
        return false;
    const CEJSONObject* object = static_cast<const CEJSONObject*>(other);
    for (const auto& member : m_members)
    {
        const CEJSON* theirs = object->Peek(member.first);
        if (!theirs || member.second->NotEquals(theirs))
            return false;
    }
    return true;
}

// Only membership in this list matters when writing.
void CEJSONObject::SetKeyOrder(const std::vector<std::string>& keys)
{
    m_keyOrder = keys;
}

void CEJSONObject::Write(int32_t* indentLevel, const std::shared_ptr<CEJSONParseBuffer>& buffer) const
{
    // Members in ascending byte order of their keys; with a key-order list
    // the listed keys come first (each group sorted). Undefined values are
    // left out.
    struct Entry
    {
        const std::string* key;
        const CEJSON* value;
        bool listed;
    };
    std::vector<Entry> entries;
    entries.reserve(m_members.size());
    std::unordered_set<std::string> listed;
    if (!m_keyOrder.empty())
        listed.insert(m_keyOrder.begin(), m_keyOrder.end());
    for (const auto& member : m_members)
    {
        if (!member.second->IsValid())
            continue;
        entries.push_back(Entry{&member.first, member.second, !listed.empty() && listed.count(member.first) != 0});
    }
    // Example: with the order b, z and members a, b, c, z, the output order is b, z, a, c.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b)
              {
                  if (a.listed != b.listed)
                      return a.listed;
                  return *a.key < *b.key;
              });

    CEJSONParseBuffer& text = *buffer;
    LayoutStep(indentLevel, text, 0);
    text.Append('{');
    LayoutStep(indentLevel, text, 1);
    bool first = true;
    for (const Entry& entry : entries)
    {
        if (!first)
        {
            text.Append(',');
            LayoutStep(indentLevel, text, 0);
        }
        first = false;
        text.Append('"');
        TJSON_EscapeString(entry.key->c_str(), text);
        // The key and colon are written without a space, also in laid-out text.
        text.Append("\":", 2);
        entry.value->Write(indentLevel, buffer);
    }
    LayoutStep(indentLevel, text, -1);
    text.Append('}');
}
