/*
 * Fills one endpoint configuration for the microphone, derives the speakers from a copy of it by
 * changing flow, description, form factor and source, and adds both to the simulated machine.
 */
#include "BenchSimEndpoints.h"

#include "SimMachine.h"

mixora::bench::BridgeEndpoints mixora::bench::AddBridgeEndpoints(uint32_t captureRate)
{
    mixora::sim::EndpointConfig mic;
    mic.flow = eCapture;
    mic.deviceDescription = "Microphone";
    mic.interfaceName = "Bench";
    mic.formFactor = Microphone;
    mic.clock = mixora::sim::ClockMode::Manual;
    mic.source.kind = mixora::sim::SourceKind::Sine;
    // Copied before the rate is set, so the speakers keep the configuration's default rate instead
    // of captureRate.
    mixora::sim::EndpointConfig speakers = mic;
    mic.rate = captureRate;
    speakers.flow = eRender;
    speakers.deviceDescription = "Speakers";
    speakers.formFactor = Speakers;
    speakers.source.kind = mixora::sim::SourceKind::Silence;
    BridgeEndpoints endpoints;
    endpoints.microphone = mixora::sim::AddEndpoint(mic);
    endpoints.speakers = mixora::sim::AddEndpoint(speakers);
    return endpoints;
}
