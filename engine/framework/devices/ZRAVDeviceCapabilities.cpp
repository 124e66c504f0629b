/*
 * Maps a device's bus, vendor id and product id to a capture family through a fixed table.
 */
#include "ZRAVDeviceCapabilities.h"

namespace
{
struct FamilyRow
{
    int32_t bus;
    uint16_t vendorID;
    uint16_t productID;
    int32_t family;
};

// The capture devices the engine classifies. Families 4, 5 and 8 (and 6
// during a firmware update) come back after a reset, so their removal is
// waited for.
constexpr uint16_t kPciVendor = 0xFFF0;
constexpr uint16_t kUsbVendor = 0xFFF1;
constexpr uint16_t kUsbVendorSecond = 0xFFF2;

// Each row is unique on bus, vendor and product, so at most one row can match.
const FamilyRow kFamilyTable[] = {
    {kZRAVDeviceBusPCI, kPciVendor, 0x0101, 1}, {kZRAVDeviceBusPCI, kPciVendor, 0x0102, 1},
    {kZRAVDeviceBusPCI, kPciVendor, 0x0103, 1}, {kZRAVDeviceBusPCI, kPciVendor, 0x0301, 3},
    {kZRAVDeviceBusPCI, kPciVendor, 0x0302, 3}, {kZRAVDeviceBusPCI, kPciVendor, 0x0303, 3},
    {kZRAVDeviceBusPCI, kPciVendor, 0x0304, 3}, {kZRAVDeviceBusPCI, kPciVendor, 0x0701, 7},
    {kZRAVDeviceBusUSB, kUsbVendor, 0x0201, 2}, {kZRAVDeviceBusUSB, kUsbVendor, 0x0202, 2},
    {kZRAVDeviceBusUSB, kUsbVendor, 0x0203, 2}, {kZRAVDeviceBusUSB, kUsbVendor, 0x0401, 4},
    {kZRAVDeviceBusUSB, kUsbVendor, 0x0402, 4}, {kZRAVDeviceBusUSB, kUsbVendor, 0x0501, 5},
    {kZRAVDeviceBusUSB, kUsbVendor, 0x0502, 5}, {kZRAVDeviceBusUSB, kUsbVendor, 0x0601, 6},
    {kZRAVDeviceBusUSB, kUsbVendor, 0x0602, 6}, {kZRAVDeviceBusUSB, kUsbVendor, 0x0801, 8},
    {kZRAVDeviceBusUSB, kUsbVendor, 0x0802, 8}, {kZRAVDeviceBusUSB, kUsbVendorSecond, 0x0603, 6},
};
} // namespace

// A linear scan that needs all three ids to match, so the same product id under another vendor or
// bus gives 0. Example: USB, kUsbVendorSecond, 0x0603 gives 6, while USB, kUsbVendor, 0x0603 gives
// 0.
int32_t ZRAVDeviceCapabilities::GetDeviceFamily(int32_t bus, uint16_t vendorID, uint16_t productID)
{
    for (const FamilyRow& row : kFamilyTable)
    {
        if (row.bus == bus && row.vendorID == vendorID && row.productID == productID)
            return row.family;
    }
    return 0;
}

// All members take their in-class defaults, so family is 0 and every firmware slot's type is -1.
ZRAVDeviceCapabilitiesVideoCapture::ZRAVDeviceCapabilitiesVideoCapture() = default;
