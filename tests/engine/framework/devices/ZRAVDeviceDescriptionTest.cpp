/*
 * Tests ZRAVDeviceDescription: its empty default, reading and writing its JSON form, and building
 * it from a ZRAVDeviceDescriptor. In every case tested, reading marks the device present and
 * rewrites name and path. Only those two fields and presence travel through JSON, while flow and
 * the capabilities pointer come from the descriptor.
 */
#include "ZRAVDeviceDescription.h"

#include <gtest/gtest.h>

#include "TJSON.h"

namespace
{
TEST(ZRAVDeviceDescription, DefaultIsEmptyAndAbsent)
{
    const ZRAVDeviceDescription description;
    EXPECT_TRUE(description.deviceName.empty());
    EXPECT_TRUE(description.devicePath.empty());
    EXPECT_EQ(description.flow, 0);
    EXPECT_FALSE(description.capabilities);
    EXPECT_FALSE(description.present);
}

TEST(ZRAVDeviceDescription, ReadingMarksTheDevicePresent)
{
    const struct
    {
        const char* text;
        const char* name;
        const char* path;
    } cases[] = {
        {R"({"Device Name": "Mic", "Device Path": "{0.0.1}"})", "Mic", "{0.0.1}"},
        {R"({"Device Name": "Mic", "Device Present": false})", "Mic", ""},
        {R"({"Device Path": 5})", "", ""},
        {"not json", "", ""},
    };
    // Name and path start as "old", so each case shows that a missing key, a non-string key or
    // text that is not JSON resets them to empty while FromJSON still returns Ok. "Device
    // Present": false in the text does not stop present from becoming true.
    for (const auto& c : cases)
    {
        ZRAVDeviceDescription description;
        description.deviceName = "old";
        description.devicePath = "old";
        EXPECT_EQ(description.FromJSON(c.text).GetResultCode(), ZRAVResult::Ok) << c.text;
        EXPECT_EQ(description.deviceName, c.name) << c.text;
        EXPECT_EQ(description.devicePath, c.path) << c.text;
        EXPECT_TRUE(description.present) << c.text;

        const TJSON written(description.ToJSON());
        EXPECT_TRUE(written.Get("Device Present").GetBool()) << c.text;
        EXPECT_EQ(written.Get("Device Name").GetString(), c.name) << c.text;
    }
}

TEST(ZRAVDeviceDescription, CarriesTheDescriptor)
{
    ZRAVDeviceDescriptor descriptor;
    // Quotes and non-ASCII bytes in the name must survive the JSON round trip below.
    descriptor.deviceName = "Speakers \"A\" \xC3\xA4";
    descriptor.devicePath = "{0.0.0.00000000}.{guid}";
    descriptor.flow = ZRAVDeviceDescriptor::kFlowRender;
    descriptor.capabilities = std::make_shared<ZRAVDeviceCapabilities>();
    const ZRAVDeviceDescription description(descriptor);
    EXPECT_EQ(description.flow, ZRAVDeviceDescriptor::kFlowRender);
    // The description holds the descriptor's own capabilities object, not a copy: the shared
    // pointers are equal.
    EXPECT_EQ(description.capabilities, descriptor.capabilities);
    EXPECT_FALSE(description.present);

    ZRAVDeviceDescription read;
    ASSERT_TRUE(read.FromJSON(description.ToJSON()).Succeeded());
    EXPECT_EQ(read.deviceName, descriptor.deviceName);
    EXPECT_EQ(read.devicePath, descriptor.devicePath);
    // Only name, path and presence travel.
    EXPECT_EQ(read.flow, 0);
    EXPECT_FALSE(read.capabilities);
}
} // namespace
