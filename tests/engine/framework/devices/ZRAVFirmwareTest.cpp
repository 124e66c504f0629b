/*
 * Checks how a firmware version renders as text in formats 0 to 6, that the default version is
 * invalid, and the firmware type names.
 */
#include "ZRAVFirmware.h"

#include <gtest/gtest.h>

namespace
{
struct VersionCase
{
    int64_t value;
    int32_t format;
    const char* text;
};

TEST(ZRAVFirmwareVersion, TextOfEveryFormat)
{
    // Format 0 prints the decimal value. Format 1 prints the bytes low first in hex, so 0x010203
    // gives 03.02.01. Format 2 groups decimal digits in pairs from the right, so 1234567 gives
    // 123.45.67. A value of -1 gives (invalid) in both formats tried, and formats 7 and -3 give
    // empty text.
    const VersionCase cases[] = {
        {-1, 0, "(invalid)"},      {-1, 5, "(invalid)"},      {0, 0, "0"},
        {1234567, 0, "1234567"},   {0x123456, 1, "86.52.18"}, {0x010203, 1, "03.02.01"},
        {1234567, 2, "123.45.67"}, {10203, 2, "01.02.03"},    {0x0305, 3, "3.05"},
        {0x123456, 4, "56.34.12"}, {0x123456, 5, "12.34.56"}, {0xABCDEF, 5, "1011.1213.1415"},
        {121005, 6, "0c.0a.05"},   {1210059, 6, "0c.0a.05"},  {12345, 6, "00.00.00"},
        {0x123456, 7, ""},         {0x123456, -3, ""},
    };
    for (const VersionCase& c : cases)
        EXPECT_EQ(ZRAVFirmwareVersion(c.value, c.format).ToString(), c.text) << c.value << " format " << c.format;
}

TEST(ZRAVFirmwareVersion, DefaultIsInvalid)
{
    const ZRAVFirmwareVersion version;
    EXPECT_EQ(version.value, -1);
    EXPECT_EQ(version.format, 0);
    EXPECT_EQ(version.ToString(), "(invalid)");
}

TEST(ZRAVFirmwareVersion, ExtremeValuesStayInsideTheText)
{
    // The int64 extremes must still produce some text in each valid format.
    for (int32_t format = 0; format <= 6; ++format)
    {
        EXPECT_FALSE(ZRAVFirmwareVersion(INT64_MIN, format).ToString().empty()) << format;
        EXPECT_FALSE(ZRAVFirmwareVersion(INT64_MAX, format).ToString().empty()) << format;
    }
}

TEST(ZRAVFirmwareType, Names)
{
    EXPECT_EQ(ZRAVFirmwareType_GetName(0), "Base");
    EXPECT_EQ(ZRAVFirmwareType_GetName(1), "MCU");
    EXPECT_EQ(ZRAVFirmwareType_GetName(2), "FPGA");
    EXPECT_EQ(ZRAVFirmwareType_GetName(3), "Kernel");
    EXPECT_EQ(ZRAVFirmwareType_GetName(7), "(unknown)");
    EXPECT_EQ(ZRAVFirmwareType_GetName(-1), "(unknown)");
}

} // namespace
