#include "ZRAVDevicePath.h"

#include "ZRAVManagerPlatform.h"

// The driver information of a device path comes from the platform's device
// layer; without it no path names a known device.

int GetDeviceTypeFromDevicePath(const std::string& devicePath)
{
    if (ZRAVManagerPlatform* platform = ZRAVManagerPlatform::Get())
        return platform->GetDeviceTypeFromDevicePath(devicePath);
    return 0;
}

int64_t GetReappearanceTimeFromDevicePath(const std::string& devicePath)
{
    if (ZRAVManagerPlatform* platform = ZRAVManagerPlatform::Get())
        return platform->GetReappearanceTimeFromDevicePath(devicePath);
    return 0;
}
