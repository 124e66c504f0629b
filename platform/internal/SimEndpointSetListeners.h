#pragma once

namespace mixora::platform
{

// Runs the endpoint-set listeners (sim::AddEndpointSetListener); call with no
// lock of the machine held.
void NotifyEndpointSetListeners();

} // namespace mixora::platform
