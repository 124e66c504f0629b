#pragma once

// Control of the simulated machine's device tree and power state: devices
// with instance ids, hardware ids, driver keys, parents and interfaces by
// class; their arrival and removal; suspend and resume; the user's logoff.
// Thread-safe.
//
// Arrival and removal post WM_DEVICECHANGE to the windows registered for the
// interface's class (and DBT_DEVNODES_CHANGED to every window); the endpoints
// whose instance id is the device's or one of its children's become active
// or not present. Power changes post WM_POWERBROADCAST to every window, the
// logoff WM_QUERYENDSESSION.

#include "WinTypes.h"

#include <map>
#include <string>
#include <vector>

namespace mixora::sim
{

struct DeviceInterfaceConfig
{
    GUID classGuid{};
    std::string reference; // appended as "\reference"
    std::string path;      // empty: made from the instance id and the class
};

struct DeviceConfig
{
    std::string instanceId; // "USB\VID_FFF1&PID_006E\0001"
    std::vector<std::string> hardwareIds;
    std::vector<std::string> compatibleIds;
    std::string description;  // SPDRP_DEVICEDESC
    std::string friendlyName; // SPDRP_FRIENDLYNAME
    std::string service;      // SPDRP_SERVICE
    std::string driverKey;    // SPDRP_DRIVER: "{class guid}\0005"
    std::string manufacturer; // SPDRP_MFG
    std::string parent;       // the parent's instance id; empty for a root device
    bool present = true;
    std::vector<DeviceInterfaceConfig> interfaces;
    // Values of the driver's class key ("Driver", "DriverVersion", "DriverDate",
    // "DriverDesc", "ProviderName", ...), written below
    // HKLM\System\CurrentControlSet\Control\Class\<driverKey>.
    std::map<std::string, std::string> driverValues;
};

// Adds a device (replacing one with the same instance id); a present device
// arrives. False, and nothing changes, without an instance id or when the
// device would become its own ancestor.
bool AddDevice(const DeviceConfig& device);
bool RemoveDevice(const std::string& instanceId);
bool PlugDevice(const std::string& instanceId);
bool UnplugDevice(const std::string& instanceId);
std::vector<std::string> DeviceInterfacePaths(const std::string& instanceId);
std::vector<std::string> DeviceIds();

// The interface path made for a device and class:
// "\\?\" + instance id with "#" for "\", lower case, "#", the class GUID,
// then "\reference" when there is one.
std::string MakeInterfacePath(const std::string& instanceId, const GUID& classGuid, const std::string& reference);

void Suspend();
void Resume();
// The user logs off: every window is asked whether the session may end
// (WM_QUERYENDSESSION, lParam ENDSESSION_LOGOFF). The answers are not
// collected; the machine does not end the process.
void LogOff();

} // namespace mixora::sim
