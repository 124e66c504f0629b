/*
 * Builds the lists of inputs and outputs the engine can offer, from the WASAPI endpoint
 * enumeration and the USB audio helper's driver queries. EndpointInput and EndpointOutput turn an
 * endpoint descriptor into a selector by copying its friendly name, device path and interface
 * path. IsDriverEndpoint splits the endpoints into the driver's and all others. GetAvailableInputs
 * fills separate lists according to the filter and joins them as microphones, then virtual
 * channels, then external devices. GetAvailableOutputs always puts a headphone entry built from
 * constants first, then appends stream and render entries by filter.
 */
#include "ZRMXFactory.h"

#include "ZRAVDeviceCapabilitiesAudioCapture.h"
#include "ZRAVDevicePropertiesWASAPI.h"
#include "ZRMXMicrophoneHelper.h"
#include "ZRMXUSBAudioHelper.h"

namespace
{

using ZRMX_Settings::ZRMXInputSelector;
using ZRMX_Settings::ZRMXOutputSelector;

const char* const kHeadphoneDevicePath = "internal headphone out";
const char* const kDefaultMicrophoneName = "Tervane Microphone";
const char* const kHeadphoneChannelName = "Mixora Headphone";

// A descriptor whose capabilities are not audio-capture capabilities, including empty
// capabilities, yields an empty name.
std::string EndpointFriendlyName(const ZRAVDeviceDescriptor& descriptor)
{
    auto audio = std::dynamic_pointer_cast<ZRAVDeviceCapabilitiesAudioCapture>(descriptor.capabilities);
    return audio ? audio->name : std::string();
}

// Uses the same cast; a failed cast gives the unknown terminal class, which OutputTerminalType
// maps to no terminal type.
int32_t EndpointTerminalClass(const ZRAVDeviceDescriptor& descriptor)
{
    auto audio = std::dynamic_pointer_cast<ZRAVDeviceCapabilitiesAudioCapture>(descriptor.capabilities);
    return audio ? audio->terminalType : ZRAVDeviceCapabilitiesAudioCapture::kTerminalUnknown;
}

// One of the driver's twelve endpoints.
bool IsDriverEndpoint(const ZRAVDeviceDescriptor& descriptor)
{
    // The helper decides from the endpoint's interface path alone; no channel name is given, so
    // any of the driver's endpoints matches.
    return ZRMXUSBAudioHelper::GetInstance().IsVirtualDevice(descriptor.deviceInterfacePath, false, false,
                                                             std::string());
}

// Any terminal class not listed here, including unknown, becomes no terminal type.
ZRMX_Settings::ZRMXOutputTerminalType OutputTerminalType(int32_t terminalClass)
{
    switch (terminalClass)
    {
    case ZRAVDeviceCapabilitiesAudioCapture::kTerminalSpeakers: return ZRMX_Settings::ZRMXOutputTerminalTypeSpeakers;
    case ZRAVDeviceCapabilitiesAudioCapture::kTerminalHeadphones:
        return ZRMX_Settings::ZRMXOutputTerminalTypeHeadphones;
    case ZRAVDeviceCapabilitiesAudioCapture::kTerminalHeadset: return ZRMX_Settings::ZRMXOutputTerminalTypeHeadset;
    case ZRAVDeviceCapabilitiesAudioCapture::kTerminalLineOrDigital:
        return ZRMX_Settings::ZRMXOutputTerminalTypeLineLevel;
    default: return ZRMX_Settings::ZRMXOutputTerminalTypeNone;
    }
}

// The selector's hardware id is the endpoint's interface path, the same string IsDriverEndpoint
// and the helper test.
ZRMXInputSelector EndpointInput(const ZRAVDeviceDescriptor& descriptor, ZRMX_Settings::ZRMXInputType type)
{
    ZRMXInputSelector selector;
    selector.SetType(type);
    selector.SetName(EndpointFriendlyName(descriptor));
    selector.SetDevicePath(descriptor.devicePath);
    selector.SetHardwareId(descriptor.deviceInterfacePath);
    return selector;
}

ZRMXOutputSelector EndpointOutput(const ZRAVDeviceDescriptor& descriptor, ZRMX_Settings::ZRMXOutputType type,
                                  ZRMX_Settings::ZRMXOutputTerminalType terminalType)
{
    ZRMXOutputSelector selector;
    selector.SetType(type);
    selector.SetTerminalType(terminalType);
    selector.SetName(EndpointFriendlyName(descriptor));
    selector.SetDevicePath(descriptor.devicePath);
    selector.SetHardwareId(descriptor.deviceInterfacePath);
    return selector;
}

} // namespace

namespace ZRMXFactory
{

std::vector<ZRMXInputSelector> GetAvailableInputs(ZRMX_Settings::ZRMXInputType filter)
{
    ZRMXUSBAudioHelper& helper = ZRMXUSBAudioHelper::GetInstance();
    std::vector<ZRMXInputSelector> virtualChannels;
    if (filter == ZRMX_Settings::ZRMXInputTypeUnspecified || filter == ZRMX_Settings::ZRMXInputTypeVirtualChannel)
    {
        // The eight playback channels in channel order, each with its node.
        for (const ZRAVDeviceDescriptor& endpoint : helper.GetVirtualDeviceEndpoints(true, eRender))
        {
            ZRMXInputSelector selector = EndpointInput(endpoint, ZRMX_Settings::ZRMXInputTypeVirtualChannel);
            // For the driver's endpoints, the descriptor's reserved field carries the channel's
            // mixer node id.
            selector.SetMixerNodeID(endpoint.reserved);
            // IsDefault is the helper's answer for this endpoint with both flags set.
            selector.SetIsDefault(helper.IsVirtualDevice(endpoint.deviceInterfacePath, true, true, std::string()));
            virtualChannels.push_back(selector);
        }
    }
    std::vector<ZRMXInputSelector> externals;
    if (filter == ZRMX_Settings::ZRMXInputTypeUnspecified || filter == ZRMX_Settings::ZRMXInputTypeExternalDevice)
    {
        // Only capture endpoints are scanned, so a render device that is not the driver's never
        // appears as an input.
        for (const ZRAVDeviceDescriptor& endpoint : ZRAVDevicePropertiesWASAPI::EnumDeviceDescriptors(eCapture, false))
            if (!IsDriverEndpoint(endpoint))
                externals.push_back(EndpointInput(endpoint, ZRMX_Settings::ZRMXInputTypeExternalDevice));
    }
    std::vector<ZRMXInputSelector> result;
    // This assignment replaces result, so it has to come before the two appends below; any other
    // filter leaves the microphone part empty.
    if (filter == ZRMX_Settings::ZRMXInputTypeUnspecified || filter == ZRMX_Settings::ZRMXInputTypeTervaneMicrophone)
        result = ZRMXMicrophoneHelper<ZRMXMicrophoneTessel>::EnumerateMicrophones();
    result.insert(result.end(), virtualChannels.begin(), virtualChannels.end());
    result.insert(result.end(), externals.begin(), externals.end());
    return result;
}

std::vector<ZRMXOutputSelector> GetAvailableOutputs(ZRMX_Settings::ZRMXOutputType filter)
{
    // Takes the first driver capture endpoint's device name; it stays empty when the driver has
    // none, and the headphone entry then uses the default microphone name.
    std::string microphoneName;
    std::vector<ZRMXOutputSelector> streams;
    for (const ZRAVDeviceDescriptor& endpoint : ZRAVDevicePropertiesWASAPI::EnumDeviceDescriptors(eCapture, false))
    {
        if (!IsDriverEndpoint(endpoint))
            continue;
        if (microphoneName.empty())
            microphoneName = endpoint.deviceName;
        // Only driver capture endpoints of the line-or-digital class become stream outputs; the
        // driver's other capture endpoints only supply the name above.
        if (EndpointTerminalClass(endpoint) == ZRAVDeviceCapabilitiesAudioCapture::kTerminalLineOrDigital)
            streams.push_back(EndpointOutput(endpoint, ZRMX_Settings::ZRMXOutputTypeStream,
                                             ZRMX_Settings::ZRMXOutputTerminalTypeLineLevel));
    }

    std::vector<ZRMXOutputSelector> result;
    ZRMXOutputSelector headphones;
    headphones.SetType(ZRMX_Settings::ZRMXOutputTypeMicrophoneHeadphone);
    headphones.SetTerminalType(ZRMX_Settings::ZRMXOutputTerminalTypeHeadset);
    // With a driver endpoint named "X" the name is "Headphones (X)"; without one, the default
    // microphone name goes inside the brackets.
    headphones.SetName("Headphones (" + (microphoneName.empty() ? std::string(kDefaultMicrophoneName) : microphoneName) +
                       ")");
    headphones.SetDevicePath(kHeadphoneDevicePath);
    // The hardware id is the channel id the helper reports for the headphone channel, not an
    // endpoint path, because this entry is not built from an endpoint.
    headphones.SetHardwareId(ZRMXUSBAudioHelper::GetInstance().GetChannelInfo(kHeadphoneChannelName).channelId);
    result.push_back(headphones);

    // Render endpoints are enumerated for every filter but are appended only for the unspecified
    // and render-device filters.
    std::vector<ZRMXOutputSelector> renders;
    for (const ZRAVDeviceDescriptor& endpoint : ZRAVDevicePropertiesWASAPI::EnumDeviceDescriptors(eRender, false))
        if (!IsDriverEndpoint(endpoint))
            renders.push_back(EndpointOutput(endpoint, ZRMX_Settings::ZRMXOutputTypeRenderDevice,
                                             OutputTerminalType(EndpointTerminalClass(endpoint))));

    // Any other filter, including the microphone-headphone type, returns just the headphone entry.
    if (filter == ZRMX_Settings::ZRMXOutputTypeUnspecified || filter == ZRMX_Settings::ZRMXOutputTypeStream)
        result.insert(result.end(), streams.begin(), streams.end());
    if (filter == ZRMX_Settings::ZRMXOutputTypeUnspecified || filter == ZRMX_Settings::ZRMXOutputTypeRenderDevice)
        result.insert(result.end(), renders.begin(), renders.end());
    return result;
}

bool IsVirtualDeviceInitialized(const std::string& name)
{
    return ZRMXUSBAudioHelper::GetInstance().IsVirtualDeviceInitialized(name);
}

} // namespace ZRMXFactory
