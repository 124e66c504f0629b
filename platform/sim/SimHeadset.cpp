/*
 * Builds an active render endpoint config with the Headset form factor and an interface path under
 * the audio device class from a HeadsetConfig, and registers it through AddEndpoint, whose id it
 * returns.
 */
#include "SimHeadset.h"

#include "SimDevices.h"
#include "SimMachine.h"

namespace mixora::sim
{

std::string AddHeadsetEndpoint(const HeadsetConfig& config)
{
    // KSCATEGORY_AUDIO, the class of the endpoints' device interfaces.
    const GUID audioClass = {0x6994AD04, 0x93EF, 0x11D0, {0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
    EndpointConfig endpoint;
    endpoint.flow = eRender;
    endpoint.state = DEVICE_STATE_ACTIVE;
    endpoint.deviceDescription = config.description;
    endpoint.interfaceName = config.interfaceName;
    endpoint.instanceId = config.instanceId;
    endpoint.interfacePath = MakeInterfacePath(config.instanceId, audioClass, "global");
    endpoint.formFactor = Headset;
    return AddEndpoint(endpoint);
}

} // namespace mixora::sim
