#pragma once

// A headset on the simulated machine: one active render endpoint whose form
// factor is Headset (5), as a USB or jack headset shows it to the endpoint
// enumeration. The default machine has speakers and the driver's headphone
// channel only; tests that need a headset render device add one here.
// Thread-safe.

#include <string>

namespace mixora::sim
{

struct HeadsetConfig
{
    std::string description = "Headset";         // PKEY_Device_DeviceDesc
    std::string interfaceName = "USB Headset";   // PKEY_DeviceInterface_FriendlyName
    std::string instanceId = "USB\\VID_FFF3&PID_0001&MI_00\\6&5E6F7081&0&0000";
};

// Adds the headset's render endpoint (with the device interface path and
// instance id made from the config) and answers its endpoint id; empty when
// the machine refused it. Endpoint notifications follow as for any
// endpoint. The endpoint goes with RemoveEndpoint or a machine reset.
std::string AddHeadsetEndpoint(const HeadsetConfig& config = HeadsetConfig());

} // namespace mixora::sim
