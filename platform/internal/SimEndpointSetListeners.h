#pragma once

#include <string>

namespace mixora::platform
{

// Runs the endpoint-set listeners (sim::AddEndpointSetListener); call with no
// lock of the machine held.
void NotifyEndpointSetListeners();

// Runs the device-presence listeners (sim::AddDevicePresenceListener) for one
// device; call with no lock of the machine held.
void NotifyDevicePresenceListeners(const std::string& instanceId, bool present);

} // namespace mixora::platform
