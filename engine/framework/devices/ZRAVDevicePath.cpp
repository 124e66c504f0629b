#include "ZRAVDevicePath.h"

// The driver information of a device path comes from the Windows device
// layer; without it no path names a known device.

int GetDeviceTypeFromDevicePath(const std::string&)
{
    return 0;
}

int64_t GetReappearanceTimeFromDevicePath(const std::string&)
{
    return 0;
}
