/*
 * Checks a ZRAVDevice built from a descriptor. Its friendly name wraps the descriptor's name, and
 * it reports no pins, filter type 0 and the filter's object properties. It also records the owner
 * it is given.
 */
#include "ZRAVDevice.h"

#include <gtest/gtest.h>

namespace
{
TEST(ZRAVDevice, NamedAfterItsDeviceAndOwned)
{
    ZRAVDeviceDescriptor descriptor;
    descriptor.deviceName = "Speakers";
    auto owner = std::make_shared<ZRAVObject>("Owner", nullptr);
    auto device = std::make_shared<ZRAVDevice>(descriptor, nullptr, owner);
    EXPECT_EQ(device->GetFriendlyName(), "Device <Speakers>");
    EXPECT_EQ(device->GetFilterType(), 0);
    EXPECT_EQ(device->GetNumberOfInputPins(), 0);
    EXPECT_EQ(device->GetNumberOfOutputPins(), 0);
    EXPECT_EQ(device->GetObjectProperties(), ZRAVFilter::GetMyObjectProperties());
    EXPECT_TRUE(device->IsOwner(owner));
    EXPECT_TRUE(device->GetDeviceDescription().deviceName.empty());

    const auto alone = std::make_shared<ZRAVDevice>(descriptor, nullptr, nullptr);
    EXPECT_FALSE(alone->HasOwner());
}
} // namespace
