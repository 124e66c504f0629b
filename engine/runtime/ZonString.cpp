/*
 * Converts text between the listed charsets in two steps: the source is decoded into a UTF-16
 * string, and that string is then encoded into the target. UTF-8 is handled by the decoder and
 * encoder written here, UTF-16 by copying units, and the other code pages through an iconv
 * descriptor opened for each call. The same UTF-8 and UTF-16 helpers also serve the validity check
 * and the direct conversions. Number reading uses a single C locale object created on first use;
 * apart from that locale, no state outlives a call.
 */
#include "ZonString.h"

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <locale.h>
#include <new>
#include <vector>

// UTF-16LE bytes are copied straight to and from native char16_t memory with memcpy, which is
// right only on a little-endian target.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "UTF-16LE buffers are handled as native char16_t");

namespace
{

// One row of the name table: an exact, case-sensitive charset name and the code page it selects.
struct CharsetEntry
{
    const char* name;
    unsigned codePage;
};

// Compared in this order; the first exact match wins.
constexpr CharsetEntry kCharsets[] = {
    {"ISO-8859-1", 28591}, {"ISO-8859-2", 28592}, {"ISO-8859-3", 28593},  {"ISO-8859-4", 28594},  {"ISO-8859-5", 28595},
    {"ISO-8859-7", 28597}, {"ISO-8859-9", 28599}, {"ISO-8859-13", 28603}, {"ISO-8859-15", 28605}, {"CP1252", 1252},
    {"ISO-8859-6", 28596}, {"ISO-8859-8", 38598}, {"EUC-CN", 51936},      {"BIG5-HKSCS", 950},    {"UTF-8", 65001},
    {"UCS-2LE", 1200},     {"UCS-2BE", 1201},     {"UTF-16LE", 1200},     {"UTF-16BE", 1201},
};

// The iconv name that serves a code page other than UTF-8 and UTF-16.
const char* IconvName(unsigned codePage)
{
    // Pages without a case here, 65001, 1200 and 1201 among them, give null. Callers handle UTF-8
    // and UTF-16 before asking, so null means an unsupported page.
    switch (codePage)
    {
    case 28591:
        return "ISO-8859-1";
    case 28592:
        return "ISO-8859-2";
    case 28593:
        return "ISO-8859-3";
    case 28594:
        return "ISO-8859-4";
    case 28595:
        return "ISO-8859-5";
    case 28596:
        return "ISO-8859-6";
    case 28597:
        return "ISO-8859-7";
    case 38598:
        return "ISO-8859-8";
    case 28599:
        return "ISO-8859-9";
    case 28603:
        return "ISO-8859-13";
    case 28605:
        return "ISO-8859-15";
    case 1252:
        return "CP1252";
    case 51936:
        return "EUC-CN";
    case 950:
        return "CP950";
    default:
        return nullptr;
    }
}

// Written for each ill-formed UTF-8 subpart, and for each lone surrogate on UTF-8 output.
constexpr char16_t kReplacement = 0xFFFD;

// Owns an iconv descriptor.
class IconvHandle
{
public:
    IconvHandle(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~IconvHandle()
    {
        if (valid())
            iconv_close(m_cd);
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;

    // iconv_open reports failure with (iconv_t)-1, not null, so that value marks a descriptor that
    // must be neither used nor closed.
    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return m_cd; }

private:
    iconv_t m_cd;
};

// Decodes one UTF-8 sequence at text[i]. Returns the code point, or -1 for
// an ill-formed sequence; length receives the bytes consumed: the whole
// sequence, or the maximal ill-formed subpart (at least one byte).
int32_t DecodeUtf8(const unsigned char* text, size_t size, size_t i, size_t& length)
{
    // Callers keep i below size, so the lead byte always exists; only the continuation bytes are
    // bounds-checked below.
    const unsigned char lead = text[i];
    if (lead < 0x80)
    {
        length = 1;
        return lead;
    }
    // low and high bound only the first continuation byte; later ones must lie in 0x80..0xBF.
    // Leads 0x80..0xC1 and 0xF5..0xFF fall to the final else.
    size_t need = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    int32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        need = 1;
        value = lead & 0x1F;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        need = 2;
        value = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0; // below: overlong
        else if (lead == 0xED)
            high = 0x9F; // above: surrogates
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        need = 3;
        value = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90; // below: overlong
        else if (lead == 0xF4)
            high = 0x8F; // above: beyond U+10FFFF
    }
    else
    {
        length = 1;
        return -1;
    }
    // Example: for E2 82 AC the lead gives value 2, then (2 << 6) | 0x02 = 130, then (130 << 6) |
    // 0x2C = 8364 = U+20AC, with length 3.
    size_t j = i + 1;
    for (size_t k = 0; k < need; ++k, ++j)
    {
        const unsigned char lo = k == 0 ? low : 0x80;
        const unsigned char hi = k == 0 ? high : 0xBF;
        if (j >= size || text[j] < lo || text[j] > hi)
        {
            // The bytes accepted so far form the maximal ill-formed subpart. For E2 82 41 the
            // length is 2, so the caller emits one U+FFFD and reads 0x41 next. For ED A0 80 the A0
            // is rejected at once, the length is 1, and each of the three bytes becomes its own
            // U+FFFD.
            length = j - i;
            return -1;
        }
        value = (value << 6) | (text[j] & 0x3F);
    }
    length = j - i;
    return value;
}

void AppendUtf16(std::u16string& out, int32_t cp)
{
    // Below U+10000 one unit is written, otherwise a surrogate pair. For U+1F600 the subtraction
    // leaves 0xF600, so 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    if (cp < 0x10000)
    {
        out.push_back(static_cast<char16_t>(cp));
    }
    else
    {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

void AppendUtf8(std::string& out, uint32_t cp)
{
    // Callers replace negative code points with U+FFFD before calling. Example: U+20AC becomes
    // 0xE0 | 2, 0x80 | 0x02 and 0x80 | 0x2C, that is E2 82 AC.
    if (cp < 0x80)
    {
        out.push_back(static_cast<char>(cp));
    }
    else if (cp < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else if (cp < 0x10000)
    {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Reads one code point of UTF-16 at text[i]; a lone surrogate gives -1.
int32_t DecodeUtf16(const char16_t* text, size_t size, size_t i, size_t& length)
{
    const char16_t unit = text[i];
    // length starts at 1, so even a lone surrogate consumes a unit and the caller's loop always
    // advances.
    length = 1;
    if (unit < 0xD800 || unit > 0xDFFF)
        return unit;
    // Only a high surrogate followed by a low one forms a pair; a low one first, or a high one at
    // the end, is lone. Example: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (unit <= 0xDBFF && i + 1 < size && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
    {
        length = 2;
        return 0x10000 + ((static_cast<int32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
    }
    return -1;
}

// Multibyte text in a code page to UTF-16 units appended to out (no
// terminator). Bytes the code page does not define become U+FFFD, except
// the five holes of CP1252, which become the C1 controls of the same value.
bool DecodeCodePage(const unsigned char* source, size_t size, unsigned codePage, std::u16string& out)
{
    // UTF-8 never goes through iconv, so each ill-formed subpart becomes exactly one U+FFFD.
    if (codePage == kZonCodePageUtf8)
    {
        for (size_t i = 0; i < size;)
        {
            size_t length = 0;
            const int32_t cp = DecodeUtf8(source, size, i, length);
            if (cp < 0)
                out.push_back(kReplacement);
            else
                AppendUtf16(out, cp);
            i += length;
        }
        return true;
    }
    const char* name = IconvName(codePage);
    if (name == nullptr)
        return false;
    // A descriptor is opened for each call, and IconvHandle closes it on every return, the early
    // false returns included.
    IconvHandle cd("UTF-16LE", name);
    if (!cd.valid())
        return false;

    // Every listed code page yields at most one unit per source byte.
    std::vector<char16_t> units(size + 1);
    // iconv's interface wants char**, but the input bytes are only read.
    char* in = const_cast<char*>(reinterpret_cast<const char*>(source));
    size_t inLeft = size;
    char* outPtr = reinterpret_cast<char*>(units.data());
    size_t outLeft = units.size() * sizeof(char16_t);
    while (inLeft > 0)
    {
        // Any return other than -1 means the remaining input was all converted; on -1, *in points
        // at the failing byte.
        if (iconv(cd.get(), &in, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1))
            break;
        // EILSEQ (a byte the page lacks) and EINVAL (an incomplete sequence at the end) are
        // replaced. Any other error, or no room for one more unit, fails the whole decode.
        if ((errno != EILSEQ && errno != EINVAL) || outLeft < sizeof(char16_t))
            return false;
        const unsigned char bad = static_cast<unsigned char>(*in);
        char16_t replacement = kReplacement;
        // The five CP1252 holes 0x81, 0x8D, 0x8F, 0x90 and 0x9D become U+0081, U+008D and so on,
        // instead of U+FFFD.
        if (codePage == 1252 && (bad == 0x81 || bad == 0x8D || bad == 0x8F || bad == 0x90 || bad == 0x9D))
            replacement = bad;
        std::memcpy(outPtr, &replacement, sizeof(replacement));
        outPtr += sizeof(char16_t);
        outLeft -= sizeof(char16_t);
        // Exactly one byte is skipped for each replacement, so each undefined byte yields one
        // unit.
        ++in;
        --inLeft;
        // Resets the descriptor's conversion state before resuming after the skipped byte.
        iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
    }
    // Units written are the buffer bytes minus the bytes left, halved. Example: 3 source bytes
    // give a 4-unit, 8-byte buffer; with 2 bytes left, 3 units were produced.
    const size_t produced = (units.size() * sizeof(char16_t) - outLeft) / sizeof(char16_t);
    out.append(units.data(), produced);
    return true;
}

// UTF-16 text to a code page. pieceEnds receives the end offset of each
// encoded character, so that a cut can fall between characters.
bool EncodeCodePage(const char16_t* text, size_t size, unsigned codePage, std::string& out,
                    std::vector<size_t>& pieceEnds)
{
    // name stays null for a UTF-8 target, which AppendUtf8 encodes without iconv.
    const char* name = nullptr;
    if (codePage != kZonCodePageUtf8)
    {
        name = IconvName(codePage);
        if (name == nullptr)
            return false;
    }
    IconvHandle cd(name ? name : "UTF-8", "UTF-16LE");
    // A UTF-8 target never uses the descriptor, so only a listed code page needs it to be valid.
    if (name != nullptr && !cd.valid())
        return false;

    // Each character is encoded alone so that its output end can be recorded in pieceEnds.
    for (size_t i = 0; i < size;)
    {
        size_t length = 0;
        const int32_t cp = DecodeUtf16(text, size, i, length);
        if (name == nullptr)
        {
            // Lone surrogates become U+FFFD, that is EF BF BD, in UTF-8 output.
            AppendUtf8(out, cp < 0 ? kReplacement : static_cast<uint32_t>(cp));
        }
        else if (cp >= 0 && cp < 0x80)
        {
            // Every listed code page is ASCII-compatible.
            out.push_back(static_cast<char>(cp));
        }
        else if (cp < 0)
        {
            // In a code-page target a lone surrogate becomes '?', as does a character the page
            // cannot hold.
            out.push_back('?');
        }
        else
        {
            // Holds the bytes of one encoded character.
            char encoded[16];
            char* in = const_cast<char*>(reinterpret_cast<const char*>(text + i));
            size_t inLeft = length * sizeof(char16_t);
            char* outPtr = encoded;
            size_t outLeft = sizeof(encoded);
            const size_t r = iconv(cd.get(), &in, &inLeft, &outPtr, &outLeft);
            // Success needs the whole unit or pair consumed and the flush call with null input to
            // succeed; that call writes any closing bytes the encoding's state needs.
            if (r == static_cast<size_t>(-1) || inLeft != 0 ||
                iconv(cd.get(), nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1))
            {
                // After a failure the state is reset, so the next character starts from the
                // initial state.
                iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
                out.push_back('?');
            }
            else
            {
                out.append(encoded, static_cast<size_t>(outPtr - encoded));
            }
        }
        // Example for a UTF-8 target: "a€" encodes to 61 E2 82 AC, with pieceEnds {1, 4}.
        pieceEnds.push_back(out.size());
        i += length;
    }
    return true;
}

locale_t CLocale()
{
    // C++ initialises a function-local static once, even when first calls race. The locale is kept
    // for the life of the process and is (locale_t)0 if newlocale failed.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

} // namespace

unsigned ZonString_GetCodePage(const char* charsetName)
{
    if (charsetName != nullptr)
    {
        for (const CharsetEntry& entry : kCharsets)
        {
            if (std::strcmp(entry.name, charsetName) == 0)
                return entry.codePage;
        }
    }
    // An unknown name is not an error: it selects UTF-8, so a mistyped charset is read or written
    // as UTF-8.
    return kZonCodePageUtf8;
}

bool ZonString_ConvertString2(const void* source, size_t sourceLength, const char* sourceCharset, void* destination,
                              size_t destinationSize, const char* destinationCharset)
{
    if (source == nullptr || sourceCharset == nullptr || destination == nullptr || destinationCharset == nullptr)
        return false;
    // An empty source fails before anything is written, so the destination is left untouched.
    if (sourceLength == 0)
        return false;
    const unsigned sourcePage = ZonString_GetCodePage(sourceCharset);
    const unsigned destinationPage = ZonString_GetCodePage(destinationCharset);
    unsigned char* const out = static_cast<unsigned char*>(destination);

    std::u16string wide;
    try
    {
        // UTF-16 sources skip decoding: units are copied as they are, so lone surrogates remain
        // until encoding. The UCS-2 names select the same two pages.
        if (sourcePage == kZonCodePageUtf16LE || sourcePage == kZonCodePageUtf16BE)
        {
            // A trailing odd byte forms a unit with a zero high byte.
            wide.assign((sourceLength + 1) / 2, u'\0');
            // wide holds (sourceLength + 1) / 2 units, so sourceLength bytes always fit; for
            // example, 3 bytes give 2 units.
            std::memcpy(wide.data(), source, sourceLength);
            if (sourcePage == kZonCodePageUtf16BE)
            {
                // Swaps the two bytes of each unit: the bytes 00 41, read natively as 0x4100,
                // become 0x0041.
                for (char16_t& unit : wide)
                    unit = static_cast<char16_t>((unit >> 8) | (unit << 8));
            }
        }
        else if (!DecodeCodePage(static_cast<const unsigned char*>(source), sourceLength, sourcePage, wide) ||
                 wide.empty())
        {
            // On a failed decode, or a decode that yields no units, the destination gets an empty
            // string where it has a byte.
            if (destinationSize > 0)
                out[0] = 0;
            return false;
        }
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    // The text ends at its first zero unit.
    const size_t terminator = wide.find(u'\0');
    // Example: the units "ab\0cd" give textUnits 2, so nothing after the first zero is converted.
    const size_t textUnits = terminator == std::u16string::npos ? wide.size() : terminator;

    if (destinationPage == kZonCodePageUtf16LE)
    {
        // An odd trailing byte of the destination is ignored; for example, 7 bytes give a capacity
        // of 3 units.
        const size_t capacity = destinationSize / sizeof(char16_t);
        if (capacity == 0)
        {
            if (destinationSize > 0)
                out[0] = 0;
            return false;
        }
        // One unit is kept for the terminator. With capacity 3 and the text "abcd", fits is false,
        // 2 units are copied, the terminator follows, and false is returned.
        const bool fits = textUnits + 1 <= capacity;
        const size_t copied = fits ? textUnits : capacity - 1;
        std::memcpy(out, wide.data(), copied * sizeof(char16_t));
        std::memset(out + copied * sizeof(char16_t), 0, sizeof(char16_t));
        return fits;
    }
    // Every path below may return false, so the destination starts as an empty string.
    if (destinationSize > 0)
        out[0] = 0;
    // A UTF-16BE target is refused, and a zero-size destination cannot hold even the terminator.
    if (destinationPage == kZonCodePageUtf16BE || destinationSize == 0)
        return false;

    std::string encoded;
    std::vector<size_t> pieceEnds;
    try
    {
        if (!EncodeCodePage(wide.data(), textUnits, destinationPage, encoded, pieceEnds))
            return false;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    // The whole text plus a zero byte fits, so it is copied and success is reported.
    if (encoded.size() + 1 <= destinationSize)
    {
        std::memcpy(out, encoded.data(), encoded.size());
        out[encoded.size()] = 0;
        return true;
    }
    // Too small: keep the whole characters that fit, terminated.
    size_t cut = 0;
    // Keeps the longest prefix that ends on a character boundary and leaves room for the zero
    // byte. With pieceEnds {1, 4} and 4 bytes, end 1 fits (2 <= 4) but end 4 does not (5 > 4), so
    // "a" is kept. When nothing fits, cut stays 0.
    for (size_t end : pieceEnds)
    {
        if (end + 1 > destinationSize)
            break;
        cut = end;
    }
    std::memcpy(out, encoded.data(), cut);
    out[cut] = 0;
    return false;
}

bool ZonString_IsValidUtf8(const char* bytes, size_t length)
{
    // The length test comes first, so a null pointer with length 0 counts as valid.
    if (length == 0)
        return true;
    if (bytes == nullptr)
        return false;
    const unsigned char* text = reinterpret_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < length;)
    {
        size_t consumed = 0;
        // consumed is always at least 1, so the loop ends, and the first ill-formed subpart fails
        // the check.
        if (DecodeUtf8(text, length, i, consumed) < 0)
            return false;
        i += consumed;
    }
    return true;
}

bool ZonString_IsValidUtf8(std::string_view text)
{
    return ZonString_IsValidUtf8(text.data(), text.size());
}

std::u16string ZonString_Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    // Each UTF-8 byte yields at most one unit: a 4-byte sequence gives 2 units, and an ill-formed
    // subpart gives one U+FFFD. The reservation is therefore never exceeded.
    out.reserve(text.size());
    // The result is ignored because the UTF-8 branch always returns true.
    DecodeCodePage(reinterpret_cast<const unsigned char*>(text.data()), text.size(), kZonCodePageUtf8, out);
    return out;
}

std::string ZonString_Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    // A lower bound only, since a unit can need up to 3 UTF-8 bytes.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();)
    {
        size_t length = 0;
        const int32_t cp = DecodeUtf16(text.data(), text.size(), i, length);
        AppendUtf8(out, cp < 0 ? kReplacement : static_cast<uint32_t>(cp));
        i += length;
    }
    return out;
}

bool ZonString_StartsWith(const std::string& text, const std::string& prefix)
{
    return prefix.size() <= text.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool ZonString_EndsWith(const std::string& text, const std::string& suffix)
{
    // The size test also keeps text.size() - suffix.size() from wrapping around, which would make
    // compare throw std::out_of_range.
    return suffix.size() <= text.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool ZonString_ParseDouble(const char* text, double* value, const char** end)
{
    if (value == nullptr)
        return false;
    *value = 0.0;
    // value and end are preset to 0 and text, so every failing return leaves them that way.
    if (end != nullptr)
        *end = text;
    if (text == nullptr)
        return false;

    const char* stop = text;
    double result = 0.0;
    if (const locale_t locale = CLocale())
    {
        char* parsedEnd = nullptr;
        // strtod_l with the C locale takes a dot as the decimal point, whatever setlocale has
        // chosen.
        result = strtod_l(text, &parsedEnd, locale);
        stop = parsedEnd;
    }
    else
    {
        // No C locale object (out of memory at start-up): from_chars reads
        // the same decimal forms without consulting any locale.
        const char* p = text;
        // from_chars neither skips white space nor accepts a leading '+', so both are handled
        // here. The skipped characters are those isspace accepts in the C locale.
        while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
            ++p;
        const char* digits = *p == '+' ? p + 1 : p;
        const auto parsed = std::from_chars(digits, digits + std::strlen(digits), result);
        // An out-of-range result still counts as read, so stop moves past it; any other error
        // leaves stop at text.
        if (parsed.ec == std::errc() || parsed.ec == std::errc::result_out_of_range)
            stop = parsed.ptr;
    }
    // stop equal to text means nothing was read, and *value and *end keep their preset values.
    if (stop == text)
        return false;
    *value = result;
    if (end != nullptr)
        *end = stop;
    return true;
}
