#pragma once

// Firmware versions and firmware component names of capture devices.

#include <cstdint>
#include <string>

// Firmware components of a capture device; the value is also the slot
// index of a device's firmware list.
enum ZRAVFirmwareType : int32_t
{
    ZRAVFirmwareTypeBase = 0,
    ZRAVFirmwareTypeMCU = 1,
    ZRAVFirmwareTypeFPGA = 2,
    ZRAVFirmwareTypeKernel = 3,
};

constexpr int32_t kZRAVFirmwareTypeCount = 4;

// "Base", "MCU", "FPGA", "Kernel"; "(unknown)" for any other value.
std::string ZRAVFirmwareType_GetName(int32_t type);

// A firmware version number and the code of the form it is written in.
struct ZRAVFirmwareVersion
{
    static constexpr int64_t kInvalid = -1;

    int64_t value = kInvalid;
    int32_t format = 0;

    ZRAVFirmwareVersion() = default;
    ZRAVFirmwareVersion(int64_t v, int32_t f) : value(v), format(f) {}

    bool operator==(const ZRAVFirmwareVersion& other) const { return value == other.value && format == other.format; }
    bool operator!=(const ZRAVFirmwareVersion& other) const { return !(*this == other); }

    // "(invalid)" for the invalid value; otherwise the text of the format
    // (decimal, byte triple, decimal triple, major.minor, hexadecimal digit
    // pairs); an unknown format gives an empty text.
    std::string ToString() const;
};
