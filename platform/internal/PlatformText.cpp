/*
 * Converts between UTF-8 and UTF-16, putting U+FFFD in place of malformed input. Also gives
 * ASCII-only case folding, a null-safe length and a bounded copy for char16_t strings.
 */
#include "PlatformText.h"

#include <cstdint>

namespace mixora::platform
{

std::string ToUtf8(const char16_t* text)
{
    if (text == nullptr)
        return {};
    return ToUtf8(std::u16string(text));
}

std::string ToUtf8(const std::u16string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        uint32_t c = text[i];
        // A high surrogate followed by a low one joins into one code point, and both units are
        // consumed. For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
        {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        else if (c >= 0xD800 && c <= 0xDFFF)
        {
            c = 0xFFFD; // unpaired surrogate
        }
        // Encodes in one to four bytes by range; for example, 0xE9 is below 0x800 and becomes C3
        // A9.
        if (c < 0x80)
        {
            out += static_cast<char>(c);
        }
        else if (c < 0x800)
        {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else
        {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string ToUtf16(const std::string& text)
{
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size())
    {
        const auto b = static_cast<unsigned char>(text[i]);
        uint32_t c = 0xFFFD;
        size_t extra = 0;
        // The lead byte's high bits give the number of continuation bytes, and its low bits start
        // the code point.
        if (b < 0x80)
        {
            c = b;
        }
        else if ((b & 0xE0) == 0xC0)
        {
            c = b & 0x1F;
            extra = 1;
        }
        else if ((b & 0xF0) == 0xE0)
        {
            c = b & 0x0F;
            extra = 2;
        }
        else if ((b & 0xF8) == 0xF0)
        {
            c = b & 0x07;
            extra = 3;
        }
        else
        {
            // A stray continuation byte or a lead byte of 0xF8 or above becomes one U+FFFD and
            // consumes that single byte.
            out += u'\xFFFD';
            ++i;
            continue;
        }
        bool ok = true;
        for (size_t k = 1; k <= extra; ++k)
        {
            // On a missing or wrong continuation byte, only the lead byte is skipped, so what
            // follows is decoded again on its own. For example, E2 41 gives U+FFFD then 'A'.
            if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
            {
                ok = false;
                break;
            }
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        if (!ok)
        {
            out += u'\xFFFD';
            ++i;
            continue;
        }
        i += extra + 1;
        // Code points above 0xFFFF become a surrogate pair; for example, 0x1F600 - 0x10000 =
        // 0xF600, giving D83D then DE00.
        if (c >= 0x10000 && c <= 0x10FFFF)
        {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        }
        else if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        {
            out += u'\xFFFD';
        }
        else
        {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

size_t U16Length(const char16_t* text)
{
    if (text == nullptr)
        return 0;
    size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

static char16_t LowerUnit(char16_t c)
{
    // Only ASCII letters change; every other unit, including non-ASCII letters, passes through as
    // is.
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
}
static char16_t UpperUnit(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
}

bool U16EqualsNoCase(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerUnit(a[i]) != LowerUnit(b[i]))
            return false;
    return true;
}

std::u16string U16Lower(std::u16string text)
{
    for (auto& c : text)
        c = LowerUnit(c);
    return text;
}

std::u16string U16Upper(std::u16string text)
{
    for (auto& c : text)
        c = UpperUnit(c);
    return text;
}

std::string AsciiLower(std::string text)
{
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return text;
}

bool CopyU16(const std::u16string& text, char16_t* buffer, size_t capacity)
{
    if (buffer == nullptr || capacity == 0)
        return false;
    // The terminator needs room too: 5 units need capacity 6, and a capacity of 5 gives an empty
    // string and false.
    if (text.size() + 1 > capacity)
    {
        buffer[0] = 0;
        return false;
    }
    text.copy(buffer, text.size());
    buffer[text.size()] = 0;
    return true;
}

} // namespace mixora::platform
