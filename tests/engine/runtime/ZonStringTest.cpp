/*
 * Tests the string helpers table by table. Charset names map to code pages, and UTF-8 is checked
 * for well-formedness. Text is converted between charsets into a fixed-size buffer and between
 * UTF-8 and UTF-16 with replacement characters. Byte-wise prefix and suffix tests and
 * locale-independent number parsing follow.
 */
#include "ZonString.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

struct CodePageCase
{
    const char* name;
    unsigned codePage;
};

// Names match exactly and case-sensitively. Lower-case spellings, the empty name, null and unknown
// names all give 65001, the value "UTF-8" itself gets, and same-endian UCS-2 and UTF-16 names
// share a value.
TEST(ZonStringTest, CharsetNamesSelectCodePagesExactly)
{
    const CodePageCase cases[] = {
        {"ISO-8859-1", 28591}, {"ISO-8859-8", 38598}, {"ISO-8859-13", 28603}, {"CP1252", 1252},
        {"EUC-CN", 51936},     {"BIG5-HKSCS", 950},   {"UCS-2LE", 1200},      {"UTF-16LE", 1200},
        {"UCS-2BE", 1201},     {"UTF-16BE", 1201},    {"UTF-8", 65001},       {"utf-16le", 65001},
        {"iso-8859-1", 65001}, {"", 65001},           {nullptr, 65001},       {"KOI8-R", 65001},
    };
    for (const CodePageCase& c : cases)
        EXPECT_EQ(ZonString_GetCodePage(c.name), c.codePage) << (c.name ? c.name : "(null)");
}

struct Utf8Case
{
    std::string bytes;
    bool valid;
};

TEST(ZonStringTest, IsValidUtf8AcceptsExactlyWellFormedSequences)
{
    const Utf8Case cases[] = {
        {"", true},
        {"plain ascii", true},
        {"\xC2\x80", true},
        {"\xDF\xBF", true},
        {"\xE0\xA0\x80", true},
        {"\xED\x9F\xBF", true},      // U+D7FF, just below the surrogates
        {"\xEE\x80\x80", true},      // U+E000, just above them
        {"\xF0\x90\x80\x80", true},  // U+10000
        {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
        {"\xC0\x80", false},         // overlong NUL
        {"\xC1\xBF", false},         // overlong
        {"\xE0\x9F\xBF", false},     // overlong three bytes
        {"\xED\xA0\x80", false},     // surrogate
        {"\xED\xBF\xBF", false},     // surrogate
        {"\xF0\x8F\xBF\xBF", false}, // overlong four bytes
        {"\xF4\x90\x80\x80", false}, // beyond U+10FFFF
        {"\xF5\x80\x80\x80", false}, // invalid lead
        {"\xFF", false},
        {"\x80", false},    // lone continuation
        {"abc\xE2", false}, // truncated at the end
        {"\xE2\x82", false},
        {"\xE2\x28\xA1", false}, // bad continuation
        {"\xF0\x90\x80\x7F", false},
        {std::string("a\0b", 3), true}, // NUL is well-formed
    };
    // Validity is judged on pointer and length, so an embedded NUL counts as a character. A null
    // pointer is valid only with length 0.
    for (const Utf8Case& c : cases)
        EXPECT_EQ(ZonString_IsValidUtf8(c.bytes.data(), c.bytes.size()), c.valid) << testing::PrintToString(c.bytes);
    EXPECT_TRUE(ZonString_IsValidUtf8(nullptr, 0));
    EXPECT_FALSE(ZonString_IsValidUtf8(nullptr, 3));
}

struct ConvertCase
{
    const char* what;
    std::string source;
    const char* from;
    const char* to;
    size_t destinationSize;
    bool result;
    std::string expected; // the destination's bytes up to and including the terminator
};

TEST(ZonStringTest, ConvertString2)
{
    const std::string z(1, '\0');
    const ConvertCase cases[] = {
        {"UTF-16BE to UTF-8", std::string("\0A\0B", 4), "UTF-16BE", "UTF-8", 16, true, "AB" + z},
        {"UCS-2BE to UTF-8", std::string("\0A", 2), "UCS-2BE", "UTF-8", 16, true, "A" + z},
        {"fits UTF-16LE", "A", "UTF-8", "UTF-16LE", 4, true, std::string("A\0\0\0", 4)},
        {"cut UTF-16LE", "AB", "UTF-8", "UTF-16LE", 4, false, std::string("A\0\0\0", 4)},
        {"UTF-16LE needs two bytes", "A", "UTF-8", "UTF-16LE", 1, false, z},
        {"UTF-16LE to UTF-16LE", std::string("h\0i\0", 4), "UTF-16LE", "UCS-2LE", 8, true,
         std::string("h\0i\0\0\0", 6)},
        {"never to UTF-16BE", "A", "UTF-8", "UTF-16BE", 16, false, z},
        {"UTF-8 to Latin-1", "\xC3\xA9t\xC3\xA9", "UTF-8", "ISO-8859-1", 16, true, "\xE9t\xE9" + z},
        {"Latin-1 to UTF-8", "\xE9\xFF", "ISO-8859-1", "UTF-8", 16, true, "\xC3\xA9\xC3\xBF" + z},
        {"euro to CP1252", "\xE2\x82\xAC", "UTF-8", "CP1252", 16, true, "\x80" + z},
        {"euro to Latin-9", "\xE2\x82\xAC", "UTF-8", "ISO-8859-15", 16, true, "\xA4" + z},
        {"euro not in Latin-1", "x\xE2\x82\xAC", "UTF-8", "ISO-8859-1", 16, true, "x?" + z},
        {"CJK not in Latin-2", "\xE4\xB8\xAD", "UTF-8", "ISO-8859-2", 16, true, "?" + z},
        {"Latin-9 euro to UTF-8", "\xA4", "ISO-8859-15", "UTF-8", 16, true, "\xE2\x82\xAC" + z},
        {"Greek", "\xE1", "ISO-8859-7", "UTF-8", 16, true, "\xCE\xB1" + z},
        {"Cyrillic", "\xB0", "ISO-8859-5", "UTF-8", 16, true, "\xD0\x90" + z},
        {"Hebrew", "\xE0", "ISO-8859-8", "UTF-8", 16, true, "\xD7\x90" + z},
        {"Arabic", "\xC7", "ISO-8859-6", "UTF-8", 16, true, "\xD8\xA7" + z},
        {"CP1252 hole keeps its C1 value", "\x81", "CP1252", "UTF-8", 16, true, "\xC2\x81" + z},
        {"undefined Latin-3 byte", "a\xA5", "ISO-8859-3", "UTF-8", 16, true, "a\xEF\xBF\xBD" + z},
        {"UTF-8 to EUC-CN", "\xE4\xB8\xAD", "UTF-8", "EUC-CN", 16, true, "\xD6\xD0" + z},
        {"EUC-CN to UTF-8", "\xD6\xD0", "EUC-CN", "UTF-8", 16, true, "\xE4\xB8\xAD" + z},
        {"UTF-8 to Big5", "\xE4\xB8\xAD", "UTF-8", "BIG5-HKSCS", 16, true, "\xA4\xA4" + z},
        {"Big5 to UTF-8", "\xA4\xA4", "BIG5-HKSCS", "UTF-8", 16, true, "\xE4\xB8\xAD" + z},
        {"truncated EUC-CN", "a\xD6", "EUC-CN", "UTF-8", 16, true, "a\xEF\xBF\xBD" + z},
        {"UTF-8 repair",
         "A\xC0\x80"
         "B\xE2\x82",
         "UTF-8", "UTF-8", 16, true,
         "A\xEF\xBF\xBD\xEF\xBF\xBD"
         "B\xEF\xBF\xBD" +
             z},
        {"lone surrogate to UTF-8",
         std::string("\x00\xD8"
                     "A\0",
                     4),
         "UTF-16LE", "UTF-8", 16, true,
         "\xEF\xBF\xBD"
         "A" +
             z},
        {"lone surrogate to CP1252",
         std::string("\x00\xDC"
                     "A\0",
                     4),
         "UTF-16LE", "CP1252", 16, true, "?A" + z},
        {"pair to UTF-8", std::string("\x3D\xD8\x00\xDE", 4), "UTF-16LE", "UTF-8", 16, true, "\xF0\x9F\x98\x80" + z},
        {"non-BMP to UTF-16LE", "\xF0\x9F\x98\x80", "UTF-8", "UTF-16LE", 16, true,
         std::string("\x3D\xD8\x00\xDE\0\0", 6)},
        {"lower-case name reads UTF-8", std::string("A\0", 2), "utf-16le", "UTF-8", 16, true, "A" + z},
        {"text ends at NUL", std::string("A\0B", 3), "UTF-8", "UTF-8", 16, true, "A" + z},
        {"exact fit", "abc", "UTF-8", "UTF-8", 4, true, "abc" + z},
        {"cut between characters", "a\xC3\xA9", "UTF-8", "UTF-8", 3, false, "a" + z},
        {"cut multibyte target", "a\xE4\xB8\xAD", "UTF-8", "EUC-CN", 3, false, "a" + z},
    };
    for (const ConvertCase& c : cases)
    {
        // The 0xCC fill makes untouched bytes visible, and expected covers only the bytes up to
        // the terminator. A false result still leaves a terminated prefix cut between whole
        // characters. The UTF-16LE terminator takes two bytes, and a one-byte buffer holds only a
        // zero byte. Characters missing from the target become '?'. Undefined or ill-formed input
        // becomes EF BF BD, U+FFFD, in UTF-8. Conversion stops at a NUL in the source.
        std::vector<unsigned char> destination(c.destinationSize, 0xCC);
        EXPECT_EQ(ZonString_ConvertString2(c.source.data(), c.source.size(), c.from, destination.data(),
                                           destination.size(), c.to),
                  c.result)
            << c.what;
        ASSERT_LE(c.expected.size(), destination.size()) << c.what;
        EXPECT_EQ(std::string(destination.begin(), destination.begin() + c.expected.size()), c.expected) << c.what;
    }
}

TEST(ZonStringTest, ConvertString2RefusesMissingArguments)
{
    char destination[8] = "xxxxxxx";
    // Null pointers, a zero source length and a zero destination size are refused before anything
    // is written, so destination keeps its 'x'.
    EXPECT_FALSE(ZonString_ConvertString2(nullptr, 1, "UTF-8", destination, sizeof destination, "UTF-8"));
    EXPECT_FALSE(ZonString_ConvertString2("a", 1, nullptr, destination, sizeof destination, "UTF-8"));
    EXPECT_FALSE(ZonString_ConvertString2("a", 1, "UTF-8", nullptr, sizeof destination, "UTF-8"));
    EXPECT_FALSE(ZonString_ConvertString2("a", 1, "UTF-8", destination, sizeof destination, nullptr));
    EXPECT_FALSE(ZonString_ConvertString2("a", 0, "UTF-8", destination, sizeof destination, "UTF-8"));
    EXPECT_FALSE(ZonString_ConvertString2("a", 0, "UTF-16LE", destination, sizeof destination, "UTF-8"));
    EXPECT_FALSE(ZonString_ConvertString2("a", 1, "UTF-8", destination, 0, "UTF-8"));
    EXPECT_EQ(destination[0], 'x');
}

struct Utf16Case
{
    std::string utf8;
    std::u16string utf16;
};

TEST(ZonStringTest, Utf8ToUtf16ReplacesEachMaximalIllFormedPart)
{
    const Utf16Case cases[] = {
        {"", u""},
        {"Mixora", u"Mixora"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u00E9\u20AC\U0001F600"},
        // The Unicode standard's example of maximal subparts.
        {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", u"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"\xE2\x82", u"\uFFFD"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},
    };
    // Every maximal ill-formed subpart becomes one U+FFFD, so the truncated "\xE2\x82" gives one,
    // while "\xC0\xAF" gives two.
    for (const Utf16Case& c : cases)
        EXPECT_EQ(ZonString_Utf8ToUtf16(c.utf8), c.utf16) << testing::PrintToString(c.utf8);
}

TEST(ZonStringTest, Utf16ToUtf8ReplacesLoneSurrogates)
{
    const Utf16Case cases[] = {
        {"", u""},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u00E9\u20AC\U0001F600"},
        {"a\xEF\xBF\xBD"
         "b",
         std::u16string{u'a', char16_t(0xD800), u'b'}},
        {"\xEF\xBF\xBD", std::u16string{char16_t(0xDC00)}},
        {"\xEF\xBF\xBD\xEF\xBF\xBD", std::u16string{char16_t(0xDC00), char16_t(0xD800)}},
        {"x\xEF\xBF\xBD", std::u16string{u'x', char16_t(0xDBFF)}},
    };
    // Each lone surrogate, high or low, becomes EF BF BD, and two lone surrogates in a row give
    // two.
    for (const Utf16Case& c : cases)
        EXPECT_EQ(ZonString_Utf16ToUtf8(c.utf16), c.utf8) << testing::PrintToString(c.utf8);
}

TEST(ZonStringTest, StartsWithAndEndsWithCompareBytes)
{
    // Bytes are compared exactly, so case matters, and the empty prefix matches anything.
    EXPECT_TRUE(ZonString_StartsWith("\\\\?\\C:", "\\\\?\\"));
    EXPECT_TRUE(ZonString_StartsWith("abc", ""));
    EXPECT_FALSE(ZonString_StartsWith("ab", "abc"));
    EXPECT_FALSE(ZonString_StartsWith("Abc", "a"));
    EXPECT_TRUE(ZonString_EndsWith("file.json", ".json"));
    EXPECT_TRUE(ZonString_EndsWith("abc", "abc"));
    EXPECT_FALSE(ZonString_EndsWith("c", "abc"));
    EXPECT_FALSE(ZonString_EndsWith("file.JSON", ".json"));
}

struct DoubleCase
{
    const char* text;
    bool ok;
    double value;
    size_t consumed;
};

TEST(ZonStringTest, ParseDoubleReadsLikeScanfInTheCLocale)
{
    const DoubleCase cases[] = {
        {"2.5", true, 2.5, 3},
        {"-0.125,", true, -0.125, 6},
        {"  1e3]", true, 1000.0, 5},
        {"+4.", true, 4.0, 3},
        {"3,5", true, 3.0, 1},
        {"abc", false, 0.0, 0},
        {"", false, 0.0, 0},
        {".", false, 0.0, 0},
        {"1.7976931348623157e308", true, 1.7976931348623157e308, 22},
    };
    for (const DoubleCase& c : cases)
    {
        // On failure the value is set to 0 and end is left at the text's start. Leading blanks
        // count as consumed, so "  1e3]" consumes 5, and "3,5" stops at the comma after 1
        // character.
        double value = -1.0;
        const char* end = nullptr;
        EXPECT_EQ(ZonString_ParseDouble(c.text, &value, &end), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.consumed) << c.text;
    }
    double value = 0.0;
    // Overflow still succeeds and yields infinity; a null text or a null value pointer is refused.
    EXPECT_TRUE(ZonString_ParseDouble("1e999", &value));
    EXPECT_TRUE(std::isinf(value));
    EXPECT_FALSE(ZonString_ParseDouble(nullptr, &value));
    EXPECT_FALSE(ZonString_ParseDouble("1", nullptr));
}

// Switches LC_NUMERIC to a locale whose decimal point is a comma for the
// lifetime of the object. When none is installed, one is compiled with
// localedef into a temporary folder.
class CommaLocale
{
public:
    // The previous locale name is copied at once, since later setlocale calls may overwrite the
    // buffer it points into. If no listed locale exists, one is compiled with localedef into a
    // temporary folder and LOCPATH points there. Any failure leaves the locale unchanged, and
    // active() reports whether the decimal point really is a comma.
    CommaLocale() : m_previous(std::setlocale(LC_NUMERIC, nullptr))
    {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
        {
            if (std::setlocale(LC_NUMERIC, name) != nullptr)
                return;
        }
        char folder[] = "/tmp/zonstring-locale-XXXXXX";
        if (mkdtemp(folder) == nullptr)
            return;
        m_folder = folder;
        const std::string command = "localedef -i de_DE -f UTF-8 '" + m_folder + "/de_DE.UTF-8' >/dev/null 2>&1";
        if (std::system(command.c_str()) == 0)
        {
            setenv("LOCPATH", m_folder.c_str(), 1);
            std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
        }
    }
    ~CommaLocale()
    {
        std::setlocale(LC_NUMERIC, m_previous.c_str());
        if (!m_folder.empty())
        {
            unsetenv("LOCPATH");
            std::error_code ignored;
            // The error_code overload keeps a failed removal from throwing inside the destructor.
            std::filesystem::remove_all(m_folder, ignored);
        }
    }
    bool active() const { return std::localeconv()->decimal_point[0] == ','; }

private:
    std::string m_previous;
    std::string m_folder;
};

TEST(ZonStringTest, ParseDoubleIgnoresTheProcessLocale)
{
    CommaLocale locale;
    if (!locale.active())
        GTEST_SKIP() << "no locale with a decimal comma can be set up";
    // strtod follows the process locale and stops at the dot. This confirms the comma locale is in
    // effect before ParseDouble is shown to read the full "2.5".
    ASSERT_EQ(std::strtod("2.5", nullptr), 2.0); // the process locale stops at the dot
    double value = 0.0;
    const char* end = nullptr;
    const char text[] = "2.5";
    EXPECT_TRUE(ZonString_ParseDouble(text, &value, &end));
    EXPECT_EQ(value, 2.5);
    EXPECT_EQ(end, text + 3);
}

} // namespace
