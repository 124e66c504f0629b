// mixora: no-unity-build
// (it installs the platform part when the image loads: in a batch it would
// come with the neighbours of this file into every program that uses them)
#include "ZRAVManagerPlatformWindows.h"

#include "BNDebug.h"
#include "CGraphDriverInfo.h"
#include "CZonScopeTrace.h"
#include "ZRAVDeviceCapabilitiesManager.h"
#include "ZRAVDeviceObserverSubjectWindowsDeviceManager.h"
#include "ZRAVDeviceObserverSubjectWindowsWASAPI.h"
#include "ZRAVDevicePropertiesWASAPI.h"
#include "ZRAVManager.h"
#include "ZRAVWindowsDevicePath.h"
#include "ZonLog.h"

#include <mutex>

ZON_LOG_CHANNEL("ZRAVManager");

namespace
{
// Device masks of the subjects: USB devices and capture filters; audio.
constexpr int32_t kDeviceManagerMask = 3;
constexpr int32_t kWasapiMask = 8;

// The platform part is present wherever this library is.
const bool s_installed = (ZRAVManagerPlatformWindows::Install(), true);
} // namespace

ZRAVManagerPlatformWindows& ZRAVManagerPlatformWindows::Install()
{
    // Made once and never deleted, so the pointer handed to the base stays valid until the process
    // ends.
    static ZRAVManagerPlatformWindows* const s_platform = new ZRAVManagerPlatformWindows();
    static std::once_flag s_once;
    // call_once hands the instance to the base a single time, however often Install runs: once
    // from the load-time initializer and again from any caller that wants the instance.
    std::call_once(s_once, [] { ZRAVManagerPlatform::Install(s_platform); });
    (void)s_installed;
    return *s_platform;
}

std::shared_ptr<ZRAVUnit> ZRAVManagerPlatformWindows::CreateSink(const ZRAVSinkConfiguration& configuration)
{
    // The render units come from the makers their layer registers.
    if (configuration.sinkType == ZRAVSinkTypeAudioRendererWASAPI ||
        configuration.sinkType == ZRAVSinkTypeAudioRendererWaveform)
        return ZRAVManager::GetZRAVManager()->CreateSinkFromMakers(configuration);
    // Any other sink type is not made here; the caller gets null.
    return nullptr;
}

std::vector<ZRAVSourceDescription> ZRAVManagerPlatformWindows::GetAvailableSources()
{
    ZRAVDeviceCapabilitiesManager& capabilities = ZRAVDeviceCapabilitiesManager::GetInstance();
    // Capabilities load on first use. A failed load is only logged, and enumeration goes on with
    // whatever IsKnownDevice then knows.
    if (!capabilities.HasCapabilities())
    {
        const ZRAVResult result = capabilities.Init(std::string());
        if (result.Failed())
            result.LogError("%s", "GetAvailableSourcesPlatformSpecific()");
    }
    // The list starts from the capture endpoints of the call with true; the loop adds entries from
    // the call with false that are not yet listed.
    std::vector<ZRAVSourceDescription> sources = ZRAVDevicePropertiesWASAPI::EnumDevices(eCapture, true);
    for (const ZRAVSourceDescription& entry : ZRAVDevicePropertiesWASAPI::EnumDevices(eCapture, false))
    {
        // Entries are matched by the source id made with true, so an endpoint that both calls
        // return is listed once.
        const std::string identity = entry.MakeSourceID(true);
        bool listed = false;
        for (const ZRAVSourceDescription& source : sources)
            listed = listed || source.MakeSourceID(true) == identity;
        if (listed)
            continue;
        int32_t vendorId = 0;
        int32_t productId = 0;
        // A parsed vendor and product pair the capabilities manager knows keeps the entry out.
        // Both ids are narrowed to 16 bits, so 0x1234 stays 0x1234 while 0x12345 becomes 0x2345.
        if (ParseVidPidFromDeviceId(entry.extraText, vendorId, productId) &&
            capabilities.IsKnownDevice(static_cast<uint16_t>(vendorId), static_cast<uint16_t>(productId)))
            continue;
        sources.push_back(entry);
    }
    return sources;
}

std::vector<std::shared_ptr<ZRAVDeviceObserverSubjectInterface>>
ZRAVManagerPlatformWindows::CreateDeviceObserverSubjects()
{
    std::vector<std::shared_ptr<ZRAVDeviceObserverSubjectInterface>> subjects;
    auto deviceManager = std::make_shared<ZRAVDeviceObserverSubjectWindowsDeviceManager>();
    ZRAVDeviceObserverSubjectInterface* deviceManagerSubject = deviceManager.get();
    // Each subject is listed only if its Init succeeds, and its mask is set after Init; when one
    // fails, the other is still tried.
    if (deviceManagerSubject->Init().Succeeded())
    {
        deviceManagerSubject->SetDeviceMask(kDeviceManagerMask);
        subjects.push_back(deviceManager);
    }
    auto wasapi = std::make_shared<ZRAVDeviceObserverSubjectWindowsWASAPI>();
    ZRAVDeviceObserverSubjectInterface* wasapiSubject = wasapi.get();
    if (wasapiSubject->Init().Succeeded())
    {
        wasapiSubject->SetDeviceMask(kWasapiMask);
        subjects.push_back(wasapi);
    }
    return subjects;
}

// Nothing to set up; reports success with no data changed.
ZRAVResult ZRAVManagerPlatformWindows::InitManager()
{
    return ZRAVResult::OkNoDataChanged;
}

void ZRAVManagerPlatformWindows::DeinitManager()
{
    ZON_SCOPE_TRACE("DeinitManagerPlatformSpecific");
}

void ZRAVManagerPlatformWindows::Destroy()
{
    TraceTerminateThread(true, false);
}

int ZRAVManagerPlatformWindows::GetDeviceTypeFromDevicePath(const std::string& devicePath)
{
    // Both path queries defer to the shared path parser, the one the device-manager subject uses
    // to decide which broadcasts count.
    return ZRAVWindowsDevicePath::GetDeviceTypeFromDevicePath(devicePath);
}

int64_t ZRAVManagerPlatformWindows::GetReappearanceTimeFromDevicePath(const std::string& devicePath)
{
    return ZRAVWindowsDevicePath::GetReappearanceTimeFromDevicePath(devicePath);
}
