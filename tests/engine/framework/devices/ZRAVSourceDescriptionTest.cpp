/*
 * Tests ZRAVSourceDescription: building it from parts, the source ID as a decimal FNV-1a 64 hash,
 * and the source key taken from the device path. MakeSourceID(false) leaves the name out of the
 * hash. For certain long paths the key is cut to a 76-character prefix, so instances whose suffix
 * varies share one ID.
 */
#include "ZRAVSourceDescription.h"

#include <gtest/gtest.h>

namespace
{
TEST(ZRAVSourceDescription, BuiltFromParts)
{
    const ZRAVSourceDescription source("Mic", 1, 4, "PATH_1", "extra");
    EXPECT_EQ(source.kind, ZRAVUnitDescription::kKindSource);
    EXPECT_FALSE(source.owned);
    EXPECT_TRUE(source.ownerName.empty());
    EXPECT_TRUE(source.ownerObjectID.empty());
    EXPECT_TRUE(source.infoText.empty());
    EXPECT_EQ(source.objectID, source.MakeSourceID(true));
    EXPECT_EQ(source.extraText, "extra");
}

TEST(ZRAVSourceDescription, SourceIdIsTheDecimalFnv1aHash)
{
    // FNV-1a 64 of the empty text is its offset basis; of "a" a known value.
    ZRAVSourceDescription source;
    source.sourceType = 0;
    // Text "0": one byte 0x30.
    uint64_t hash = 14695981039346656037ull;
    hash ^= 0x30;
    hash *= 1099511628211ull;
    EXPECT_EQ(source.MakeSourceID(false), std::to_string(hash));

    const ZRAVSourceDescription a("Name", 3, 0, "Path", "");
    ZRAVSourceDescription b = a;
    b.name = "Other";
    EXPECT_NE(a.MakeSourceID(true), b.MakeSourceID(true));
    // Without the name, two sources that differ only in name share an ID, and changing sourceType
    // changes it.
    EXPECT_EQ(a.MakeSourceID(false), b.MakeSourceID(false));
    b.sourceType = 4;
    EXPECT_NE(a.MakeSourceID(false), b.MakeSourceID(false));
}

TEST(ZRAVSourceDescription, VaryingSuffixPathsKeyByTheirPrefix)
{
    const std::string prefix = "\\\\?\\usb#vid_fff1&pid_0401#0123456789abcdef0123456789abcdef0123456789abcdef01";
    ASSERT_GE(prefix.size(), 76u);
    const ZRAVSourceDescription first("Cam", 2, 1, prefix + "#{first}", "");
    const ZRAVSourceDescription second("Cam", 2, 1, prefix + "#{second-suffix}", "");
    // The key is the first 76 characters, so both instances share key and ID despite their
    // different suffixes.
    EXPECT_EQ(first.GetSourceKey(), prefix.substr(0, 76));
    EXPECT_EQ(first.GetSourceKey(), second.GetSourceKey());
    EXPECT_EQ(first.MakeSourceID(false), second.MakeSourceID(false));

    const ZRAVSourceDescription plain(
        "Cam", 2, 1, "\\\\?\\usb#vid_1234&pid_0401#0123456789abcdef0123456789abcdef0123456789abcdef#x", "");
    // The same layout with vid_1234 is not cut, and its key is the full path.
    EXPECT_EQ(plain.GetSourceKey(), plain.devicePath);
    // Short paths keep their whole text even with a fragment.
    const ZRAVSourceDescription shortPath("Cam", 2, 1, "#vid_fff1&pid_0401", "");
    EXPECT_EQ(shortPath.GetSourceKey(), shortPath.devicePath);
}
} // namespace
