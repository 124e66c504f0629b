#pragma once

// What the platform's device layer tells of a device path: the device
// family of its ids and how long the device may be gone after a reset.

#include <cstdint>
#include <string>

// The device family of the path's device; 0 when the driver information
// cannot be read.
int GetDeviceTypeFromDevicePath(const std::string& devicePath);
// Seconds a vanished device may take to come back; 0 when the driver
// information cannot be read or the device has no capabilities entry.
int64_t GetReappearanceTimeFromDevicePath(const std::string& devicePath);
