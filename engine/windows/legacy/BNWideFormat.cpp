/*
 * Formats printf-style text into 16-bit wide strings, with bounded length, copy, ASCII
 * upper-casing and a hex field scanner beside it. BNFormatWideV walks the format one unit at a
 * time and copies literal units as they stand. For each conversion it rebuilds a narrow
 * specification from the parsed flags, width, precision and a fixed letter. Numbers are formatted
 * by the C runtime's snprintf and widened. Strings, characters and pointers are padded by
 * AppendPadded. BNScanHexFields reads hex fields guided by a narrow format of literal characters
 * and %NX fields.
 */
#include "BNWideFormat.h"

#include "ZonString.h"

#include <cstdio>
#include <cwchar>

namespace
{
// Each byte becomes one unit by its unsigned value, which keeps the ASCII output of snprintf
// unchanged.
void AppendAscii(std::u16string& out, const char* text)
{
    for (const char* p = text; *p != 0; ++p)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
}

// Appends a string argument with printf's width, precision and alignment.
void AppendPadded(std::u16string& out, const std::u16string& text, int width, int precision, bool left)
{
    // Precision truncates first and width pads the truncated body: "abcdef" with width 5 and
    // precision 3 gives "  abc", or "abc  " when left. A negative precision or width means none.
    std::u16string body = text;
    if (precision >= 0 && body.size() > static_cast<size_t>(precision))
        body.resize(static_cast<size_t>(precision));
    const size_t pad = width > 0 && static_cast<size_t>(width) > body.size() ? width - body.size() : 0;
    if (!left)
        out.append(pad, u' ');
    out += body;
    if (left)
        out.append(pad, u' ');
}

// Formats one numeric argument. The conversion text is built here from
// checked flags, width, precision and a fixed conversion letter only, so it
// never comes from outside.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <class T>
void FormatOne(char* buffer, size_t size, const std::string& spec, T value)
{
    // Output longer than the buffer is cut to its size less one, so one numeric field yields at
    // most 511 characters.
    std::snprintf(buffer, size, spec.c_str(), value);
}
#pragma GCC diagnostic pop

// -1 marks a unit that is not a hex digit; callers test for a negative result.
int HexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}
} // namespace

// Stops at maxUnits even when no terminator is found there; null text has length 0.
size_t BNWideLength(const WCHAR* text, size_t maxUnits)
{
    if (text == nullptr)
        return 0;
    size_t length = 0;
    while (length < maxUnits && text[length] != 0)
        ++length;
    return length;
}

void BNWideCopy(WCHAR* destination, size_t size, const std::u16string& text)
{
    if (destination == nullptr || size == 0)
        return;
    // At most size - 1 units are copied and a terminator is always written: size 4 and "hello"
    // give "hel".
    const size_t count = text.size() < size - 1 ? text.size() : size - 1;
    for (size_t i = 0; i < count; ++i)
        destination[i] = text[i];
    destination[count] = 0;
}

std::u16string BNWideUpper(const std::u16string& text)
{
    std::u16string upper = text;
    for (char16_t& c : upper)
    {
        // Only a to z change; every other unit is kept.
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    }
    return upper;
}

std::u16string BNFormatWideV(const WCHAR* format, va_list arguments, size_t maxUnits)
{
    std::u16string out;
    if (format == nullptr)
        return out;
    va_list args;
    // The copy is consumed here, so the caller's list is left as it was passed.
    va_copy(args, arguments);
    const WCHAR* p = format;
    // A single conversion may push the output past maxUnits; the resize after the loop trims it
    // back.
    while (*p != 0 && out.size() < maxUnits)
    {
        if (*p != u'%')
        {
            out.push_back(*p++);
            continue;
        }
        ++p;
        if (*p == u'%')
        {
            out.push_back(u'%');
            ++p;
            continue;
        }
        std::string spec = "%";
        bool left = false;
        // Flags go into the specification verbatim; '-' is also remembered for the padded string,
        // character and pointer cases.
        while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0')
        {
            left = left || *p == u'-';
            spec.push_back(static_cast<char>(*p++));
        }
        int width = -1;
        if (*p == u'*')
        {
            // A negative '*' width means left alignment with its magnitude, as in printf.
            width = va_arg(args, int);
            if (width < 0)
            {
                left = true;
                spec.push_back('-');
                width = -width;
            }
            ++p;
        }
        else
        {
            // Digits are taken only while the value is below 100000, so the width stays below one
            // million; the digits after that are skipped.
            while (*p >= u'0' && *p <= u'9' && width < 100000)
                width = (width < 0 ? 0 : width * 10) + (*p++ - u'0');
            while (*p >= u'0' && *p <= u'9')
                ++p;
        }
        // A width of -1 means none was given, and none is written to the specification.
        if (width >= 0)
            spec += std::to_string(width);
        int precision = -1;
        if (*p == u'.')
        {
            ++p;
            precision = 0;
            if (*p == u'*')
            {
                // A negative '*' precision is left out of the specification and treated as absent
                // by AppendPadded.
                precision = va_arg(args, int);
                ++p;
            }
            else
            {
                while (*p >= u'0' && *p <= u'9' && precision < 100000)
                    precision = precision * 10 + (*p++ - u'0');
                while (*p >= u'0' && *p <= u'9')
                    ++p;
            }
            if (precision >= 0)
                spec += "." + std::to_string(precision);
        }
        // Length: 0 int, 1 short/char, 2 long, 3 long long, 4 size, 5 long double.
        int length = 0;
        bool narrowText = false;
        bool wideText = false;
        // Any run of length modifiers is accepted, and the last one sets the length. 'h' and 'l'
        // also mark text as narrow or wide, and 'w' marks it wide. "hh" counts as 'h', I64 as long
        // long, I32 as int, and a bare I, z, j or t as size.
        for (;;)
        {
            if (*p == u'h')
            {
                length = 1;
                narrowText = true;
                ++p;
                if (*p == u'h')
                    ++p;
            }
            else if (*p == u'l')
            {
                length = 2;
                wideText = true;
                ++p;
                if (*p == u'l')
                {
                    length = 3;
                    ++p;
                }
            }
            else if (*p == u'I' && p[1] == u'6' && p[2] == u'4')
            {
                length = 3;
                p += 3;
            }
            else if (*p == u'I' && p[1] == u'3' && p[2] == u'2')
            {
                length = 0;
                p += 3;
            }
            else if (*p == u'I' || *p == u'z' || *p == u'j' || *p == u't')
            {
                length = 4;
                ++p;
            }
            else if (*p == u'L')
            {
                length = 5;
                ++p;
            }
            else if (*p == u'w')
            {
                wideText = true;
                ++p;
            }
            else
            {
                break;
            }
        }
        // A terminator here means the format ended inside a specification; the partial
        // specification is dropped and formatting stops.
        const char16_t conversion = *p;
        if (conversion == 0)
            break;
        ++p;
        char buffer[512];
        buffer[0] = 0;
        switch (conversion)
        {
        case u'd':
        case u'i':
        {
            // A size argument is read as ptrdiff_t and printed through "lld". A 'h' length reads
            // an int, since short arguments are promoted.
            spec += length == 3 || length == 4 ? "lld" : length == 2 ? "ld" : "d";
            if (length == 3)
                FormatOne(buffer, sizeof buffer, spec, va_arg(args, long long));
            else if (length == 4)
                FormatOne(buffer, sizeof buffer, spec, static_cast<long long>(va_arg(args, ptrdiff_t)));
            else if (length == 2)
                FormatOne(buffer, sizeof buffer, spec, va_arg(args, long));
            else
                FormatOne(buffer, sizeof buffer, spec, va_arg(args, int));
            AppendAscii(out, buffer);
            break;
        }
        case u'u':
        case u'x':
        case u'X':
        case u'o':
        {
            const char c = static_cast<char>(conversion);
            // The unsigned cases follow the same length mapping, with the conversion letter kept.
            spec += length == 3 || length == 4 ? "ll" : length == 2 ? "l" : "";
            spec.push_back(c);
            if (length == 3)
                FormatOne(buffer, sizeof buffer, spec, va_arg(args, unsigned long long));
            else if (length == 4)
                FormatOne(buffer, sizeof buffer, spec,
                              static_cast<unsigned long long>(va_arg(args, size_t)));
            else if (length == 2)
                FormatOne(buffer, sizeof buffer, spec, va_arg(args, unsigned long));
            else
                FormatOne(buffer, sizeof buffer, spec, va_arg(args, unsigned int));
            AppendAscii(out, buffer);
            break;
        }
        case u'f':
        case u'F':
        case u'e':
        case u'E':
        case u'g':
        case u'G':
        case u'a':
        case u'A':
        {
            // Only 'L' reads a long double; every other float argument is read as double.
            if (length == 5)
            {
                spec.push_back('L');
                spec.push_back(static_cast<char>(conversion));
                FormatOne(buffer, sizeof buffer, spec, va_arg(args, long double));
            }
            else
            {
                spec.push_back(static_cast<char>(conversion));
                FormatOne(buffer, sizeof buffer, spec, va_arg(args, double));
            }
            AppendAscii(out, buffer);
            break;
        }
        case u'p':
        {
            // A pointer is always written as 16 uppercase hex digits; flags and precision are
            // ignored, while width and alignment apply.
            std::snprintf(buffer, sizeof buffer, "%016llX",
                          static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(va_arg(args, void*))));
            AppendPadded(out, std::u16string(buffer, buffer + std::char_traits<char>::length(buffer)), width, -1,
                         left);
            break;
        }
        case u'c':
        case u'C':
        {
            const int value = va_arg(args, int);
            // 'c' is wide unless 'h' was given and 'C' is narrow unless 'l' or 'w' was given. A
            // narrow character keeps its low byte: 0x141 gives U+0141 with %c but 'A' with %hc.
            const bool narrow = conversion == u'C' ? !wideText : narrowText;
            const char16_t unit = narrow ? static_cast<char16_t>(static_cast<unsigned char>(value))
                                         : static_cast<char16_t>(value);
            AppendPadded(out, std::u16string(1, unit), width, -1, left);
            break;
        }
        case u's':
        case u'S':
        {
            // The same rule picks narrow or wide for 's' and 'S'. Narrow strings are read as
            // UTF-8, and precision counts units of the converted text.
            const bool narrow = conversion == u'S' ? !wideText : narrowText;
            std::u16string text;
            if (narrow)
            {
                const char* value = va_arg(args, const char*);
                text = value == nullptr ? u"(null)" : ZonString_Utf8ToUtf16(value);
            }
            else
            {
                const WCHAR* value = va_arg(args, const WCHAR*);
                text = value == nullptr ? std::u16string(u"(null)") : std::u16string(value);
            }
            AppendPadded(out, text, width, precision, left);
            break;
        }
        // The pointer argument is consumed so that later arguments stay aligned, but nothing is
        // written through it.
        case u'n':
            (void)va_arg(args, void*);
            break;
        default:
            // Not a conversion: written as it stands.
            out.push_back(u'%');
            out.push_back(conversion);
            break;
        }
    }
    va_end(args);
    // Trims any overshoot from the last conversion, so the result never exceeds maxUnits.
    if (out.size() > maxUnits)
        out.resize(maxUnits);
    return out;
}

std::u16string BNFormatWide(size_t maxUnits, const WCHAR* format, ...)
{
    va_list args;
    va_start(args, format);
    std::u16string text = BNFormatWideV(format, args, maxUnits);
    va_end(args);
    return text;
}

// Literal format characters must match the text exactly. Each field skips whitespace and reads up
// to its width in hex digits, eight when no width is given. The count of stored values is returned
// at the first mismatch, empty field or full array. With "%2X:%4X", the text "12:ABCD" stores 0x12
// and 0xABCD and returns 2.
int BNScanHexFields(const std::u16string& text, const char* format, uint32_t* values, int count)
{
    if (format == nullptr || values == nullptr)
        return 0;
    size_t at = 0;
    int stored = 0;
    for (const char* f = format; *f != 0;)
    {
        if (*f != '%')
        {
            if (at >= text.size() || text[at] != static_cast<char16_t>(static_cast<unsigned char>(*f)))
                return stored;
            ++at;
            ++f;
            continue;
        }
        ++f;
        int width = 0;
        while (*f >= '0' && *f <= '9')
            width = width * 10 + (*f++ - '0');
        if (*f != 'X' && *f != 'x')
            return stored;
        ++f;
        if (width <= 0)
            width = 8;
        while (at < text.size() && (text[at] == u' ' || text[at] == u'\t' || text[at] == u'\n' ||
                                    text[at] == u'\r' || text[at] == u'\v' || text[at] == u'\f'))
            ++at;
        int used = 0;
        // A 0x prefix is taken only when the width exceeds 2 and a hex digit follows, and it uses
        // 2 of the width: "0x1F" with %4X reads 0x1F.
        if (at + 1 < text.size() && width >= 2 && text[at] == u'0' && (text[at + 1] == u'x' || text[at + 1] == u'X') &&
            at + 2 < text.size() && width > 2 && HexDigit(text[at + 2]) >= 0)
        {
            at += 2;
            used = 2;
        }
        uint64_t value = 0;
        int digits = 0;
        while (used < width && at < text.size() && HexDigit(text[at]) >= 0)
        {
            // Wider fields shift out high digits, and the stored value keeps the low 32 bits:
            // "123456789" with %9X stores 0x23456789.
            value = (value << 4) | static_cast<uint64_t>(HexDigit(text[at]));
            ++at;
            ++used;
            ++digits;
        }
        if (digits == 0 || stored >= count)
            return stored;
        values[stored++] = static_cast<uint32_t>(value);
    }
    return stored;
}
