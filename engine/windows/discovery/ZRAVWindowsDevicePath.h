#pragma once

// What a device path (or device instance id) tells of its device on
// Windows: the framework's capture-device family of its ids and the time
// such a device takes to reappear after it vanished. Any thread; each call
// queries the driver information of the path.

#include <cstdint>
#include <string>

class ZRAVWindowsDevicePath
{
public:
    // The family number (ZRAVDeviceCapabilities::GetDeviceFamily); 0 when
    // the driver information cannot be read or the ids are not a known
    // capture device.
    static int32_t GetDeviceTypeFromDevicePath(const std::string& devicePath);
    // "updateReappearanceIntervalSec" of the device's capabilities entry; 0
    // when the driver information cannot be read or there is no entry.
    static int64_t GetReappearanceTimeFromDevicePath(const std::string& devicePath);
};
