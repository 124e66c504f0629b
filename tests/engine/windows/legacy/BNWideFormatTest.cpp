/*
 * Checks the wide-text helpers. BNFormatWide formats char16_t text with the conversions of the
 * wide runtime and cuts the result to a unit limit. BNScanHexFields matches a narrow pattern
 * against wide text, stores its hex fields in a uint32_t array and returns how many it stored.
 * BNWideCopy, BNWideLength and BNWideUpper make bounded copies, bounded lengths and upper case.
 * Narrow turns results into UTF-8 so they compare with plain strings.
 */
#include "BNWideFormat.h"

#include "ZonString.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string Narrow(const std::u16string& text)
{
    return ZonString_Utf16ToUtf8(text);
}

TEST(BNWideFormat, ConversionsOfTheWideRuntime)
{
    // In this wide formatting, %s and %c take wide arguments and %S and %C take narrow ones.
    EXPECT_EQ(Narrow(BNFormatWide(100, u"%s|%S|%c|%C", u"wide", "narrow", u'w', 'n')), "wide|narrow|w|n");
    // l and w force a wide argument; h forces a narrow one.
    EXPECT_EQ(Narrow(BNFormatWide(100, u"%ls|%hs|%ws", u"l", "h", u"w")), "l|h|w");
    EXPECT_EQ(Narrow(BNFormatWide(100, u"%02d:%03d %04X-%04X 0x%08x", 7, 5, 0xABCu, 0x12u, 0xDEADu)),
              "07:005 0ABC-0012 0x0000dead");
    // 12345 padded to seven columns gets two spaces; -42 padded to nine columns with a forced sign
    // gets six.
    EXPECT_EQ(Narrow(BNFormatWide(100, u"%7dK(%+9d)", 12345, -42)), "  12345K(      -42)");
    EXPECT_EQ(Narrow(BNFormatWide(100, u"[%-6s ]", u"ES: ")), "[ES:    ]");
    EXPECT_EQ(Narrow(BNFormatWide(100, u"%.3f sec 100%%", 1.5)), "1.500 sec 100%");
    EXPECT_EQ(Narrow(BNFormatWide(100, u"%lld %llu %I64d %zu", -5LL, 6ULL, 7LL, static_cast<size_t>(8))), "-5 6 7 8");
    // %.2s cuts to two units, %5s pads to five, and %*d reads the width 3 from the arguments
    // before the value 1.
    EXPECT_EQ(Narrow(BNFormatWide(100, u"%.2s|%5s|%*d", u"abc", u"ab", 3, 1)), "ab|   ab|  1");
    // A null wide string prints as "(null)".
    EXPECT_EQ(Narrow(BNFormatWide(100, u"%s", static_cast<const WCHAR*>(nullptr))), "(null)");
    // Cut to the limit.
    EXPECT_EQ(Narrow(BNFormatWide(4, u"%s", u"abcdefgh")), "abcd");
    // A trailing lone percent sign ends the text.
    EXPECT_EQ(Narrow(BNFormatWide(100, u"end %")), "end ");
}

TEST(BNWideFormat, HexFieldsAreReadIntoWideTemporaries)
{
    struct Case
    {
        const char16_t* text;
        const char* format;
        int stored;
        uint32_t first;
        uint32_t second;
    };
    const Case cases[] = {
        {u"USB\\VID_1234&PID_ABCD&MI_00", "USB\\VID_%04X&PID_%04X", 2, 0x1234, 0xABCD},
        // Four digits at most per field: the fifth is not part of it.
        {u"USB\\VID_12345&PID_1", "USB\\VID_%04X&PID_%04X", 1, 0x1234, 0},
        {u"USB\\VID_FFFF&PID_FFFF", "USB\\VID_%04X&PID_%04X", 2, 0xFFFF, 0xFFFF},
        {u"USB\\VID_12&PID_3", "USB\\VID_%04X&PID_%04X", 2, 0x12, 0x3},
        {u"USB\\VID_&PID_1234", "USB\\VID_%04X&PID_%04X", 0, 0, 0},
        {u"USB\\VID_ZZZZ", "USB\\VID_%04X&PID_%04X", 0, 0, 0},
        {u"XUSB\\VID_1234&PID_5678", "USB\\VID_%04X&PID_%04X", 0, 0, 0},
        {u"USB\\VID_ 0x12&PID_0x3", "USB\\VID_%04X&PID_%04X", 2, 0x12, 0x3},
        {u"", "USB\\VID_%04X", 0, 0, 0},
        {u"PCI\\VEN_8086&DEV_1234&SUBSYS_5678ABCD", "PCI\\VEN_%04X&DEV_%04X&SUBSYS_%08X", 3, 0x8086, 0x1234},
    };
    for (const Case& c : cases)
    {
        // Zeroed so fields that were not stored read as 0.
        uint32_t values[3] = {};
        EXPECT_EQ(BNScanHexFields(c.text, c.format, values, 3), c.stored) << Narrow(c.text);
        EXPECT_EQ(values[0], c.first) << Narrow(c.text);
        EXPECT_EQ(values[1], c.second) << Narrow(c.text);
    }
    uint32_t subsys[3] = {};
    // Read again because the cases check only the first two fields.
    ASSERT_EQ(BNScanHexFields(u"PCI\\VEN_8086&DEV_1234&SUBSYS_5678ABCD", "PCI\\VEN_%04X&DEV_%04X&SUBSYS_%08X", subsys, 3),
              3);
    EXPECT_EQ(subsys[2], 0x5678ABCDu);
    // No more fields are stored than there is room for.
    uint32_t one[1] = {};
    // The pattern has two fields, but only one fits, so the return is 1.
    EXPECT_EQ(BNScanHexFields(u"USB\\VID_1234&PID_5678", "USB\\VID_%04X&PID_%04X", one, 1), 1);
}

TEST(BNWideFormat, CopyLengthAndUpperCase)
{
    // Filled without a terminator, so the copy must write its own.
    WCHAR buffer[4] = {u'x', u'x', u'x', u'x'};
    // A size of 4 keeps three characters and the terminator.
    BNWideCopy(buffer, 4, u"abcdef");
    EXPECT_EQ(std::u16string(buffer), u"abc");
    // A size of zero leaves the buffer as it was.
    BNWideCopy(buffer, 0, u"zz");
    EXPECT_EQ(std::u16string(buffer), u"abc");
    const WCHAR unterminated[3] = {u'a', u'b', u'c'};
    // The length stops at the given bound when no terminator comes first; a null pointer counts as
    // 0.
    EXPECT_EQ(BNWideLength(unterminated, 3), 3u);
    EXPECT_EQ(BNWideLength(nullptr, 3), 0u);
    EXPECT_EQ(BNWideUpper(u"usb\\vid_12ab"), u"USB\\VID_12AB");
}
} // namespace
