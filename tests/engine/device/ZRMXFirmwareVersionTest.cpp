/*
 * Checks ZRMXFirmwareVersion: its dotted text of the low three hex digits, comparisons on the
 * whole value, and validity against the static Unknown value. It also checks
 * ZRMXFirmwareVersion_ReadFromFile, which builds a version from the low hex digits of bytes 6, 8
 * and 10 of a file. The fixture writes byte vectors to temporary files and deletes them
 * afterwards. It also restores Unknown, which one test changes and which every instance shares.
 */
#include "ZRMXFirmwareVersion.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

class ZRMXFirmwareVersionTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        ZRMXFirmwareVersion::Unknown = -1;
        for (const auto& path : mFiles)
            std::remove(path.c_str());
    }

    // mkstemp fills in the X's and creates the file, so an empty vector still leaves an empty file
    // to read.
    std::string File(const std::vector<unsigned char>& bytes)
    {
        char path[] = "/tmp/mixora-firmware-XXXXXX";
        const int fd = ::mkstemp(path);
        EXPECT_GE(fd, 0);
        if (!bytes.empty())
        {
            EXPECT_EQ(static_cast<ssize_t>(bytes.size()), ::write(fd, bytes.data(), bytes.size()));
        }
        ::close(fd);
        mFiles.push_back(path);
        return path;
    }

    std::vector<std::string> mFiles;
};

} // namespace

TEST_F(ZRMXFirmwareVersionTest, TextForm)
{
    const struct
    {
        int64_t value;
        const char* text;
    } cases[] = {{0x123, "1.2.3"}, {0xABC, "a.b.c"}, {0, "0.0.0"}, {-1, "f.f.f"}, {0x1234, "2.3.4"}, {0x10F, "1.0.f"}};
    for (const auto& c : cases)
        EXPECT_EQ(c.text, ZRMXFirmwareVersion(c.value).ToString()) << c.value;
}

TEST_F(ZRMXFirmwareVersionTest, ComparisonsUseTheWholeValue)
{
    const ZRMXFirmwareVersion high(0x1234);
    const ZRMXFirmwareVersion low(0x234);
    // Same text, different values: 0x1234 and 0x234 differ only in a digit the text drops.
    EXPECT_EQ(high.ToString(), low.ToString());
    EXPECT_FALSE(high == low);
    EXPECT_TRUE(high != low);
    EXPECT_TRUE(low < high);
    EXPECT_FALSE(high < low);
    EXPECT_TRUE(low <= high);
    EXPECT_TRUE(low <= ZRMXFirmwareVersion(0x234));
    EXPECT_FALSE(low < ZRMXFirmwareVersion(0x234));
    EXPECT_TRUE(ZRMXFirmwareVersion(-1) < ZRMXFirmwareVersion(0));
    ZRMXFirmwareVersion copy(7);
    copy = high;
    EXPECT_EQ(0x1234, copy.ToInt64());
    copy = ZRMXFirmwareVersion(0x125);
    EXPECT_EQ(0x125, copy.ToInt64());
}

TEST_F(ZRMXFirmwareVersionTest, ValidityFollowsTheUnknownValue)
{
    EXPECT_FALSE(ZRMXFirmwareVersion(-1).IsValid());
    EXPECT_TRUE(ZRMXFirmwareVersion(0).IsValid());
    EXPECT_TRUE(ZRMXFirmwareVersion(0x123).IsValid());
    // Validity depends on comparing with Unknown, so moving it to 0 swaps which of -1 and 0 is
    // valid.
    ZRMXFirmwareVersion::Unknown = 0;
    EXPECT_TRUE(ZRMXFirmwareVersion(-1).IsValid());
    EXPECT_FALSE(ZRMXFirmwareVersion(0).IsValid());
}

TEST_F(ZRMXFirmwareVersionTest, VersionFromAFile)
{
    std::vector<unsigned char> dfu(64, 0xEE);
    // Bytes 0x31, 0x02 and 0xF5 keep their low digits 1, 2 and 5, giving 0x125; the 0xEE filler is
    // ignored.
    dfu[6] = 0x31;
    dfu[8] = 0x02;
    dfu[10] = 0xF5;
    const auto version = ZRMXFirmwareVersion_ReadFromFile(File(dfu));
    EXPECT_EQ(0x125, version.ToInt64());
    EXPECT_EQ("1.2.5", version.ToString());
    // Only bytes 6, 8 and 10 count.
    std::vector<unsigned char> other(12, 0xFF);
    other[6] = 0x04;
    other[8] = 0x05;
    other[10] = 0x06;
    EXPECT_EQ(0x456, ZRMXFirmwareVersion_ReadFromFile(File(other)).ToInt64());
}

TEST_F(ZRMXFirmwareVersionTest, MissingAndShortFiles)
{
    // A missing file reads as 0, which is valid while Unknown is -1.
    EXPECT_EQ(0, ZRMXFirmwareVersion_ReadFromFile("/no/such/firmware.dfu").ToInt64());
    EXPECT_TRUE(ZRMXFirmwareVersion_ReadFromFile("/no/such/firmware.dfu").IsValid());
    EXPECT_EQ(0, ZRMXFirmwareVersion_ReadFromFile(File({})).ToInt64());
    // Bytes that the file lacks read as 0: 9 bytes have 6 and 8, not 10.
    EXPECT_EQ(0x120, ZRMXFirmwareVersion_ReadFromFile(File({0, 0, 0, 0, 0, 0, 0x41, 0, 0x32})).ToInt64());
    EXPECT_EQ(0x123, ZRMXFirmwareVersion_ReadFromFile(File({0, 0, 0, 0, 0, 0, 0x41, 0, 0x32, 0, 0x03})).ToInt64());
    // Seven bytes reach only byte 6: 0x41 gives 1 and the rest read as 0, so 0x100.
    EXPECT_EQ(0x100, ZRMXFirmwareVersion_ReadFromFile(File({0, 0, 0, 0, 0, 0, 0x41})).ToInt64());
    // A folder is not a firmware file.
    EXPECT_EQ(0, ZRMXFirmwareVersion_ReadFromFile("/tmp").ToInt64());
}
