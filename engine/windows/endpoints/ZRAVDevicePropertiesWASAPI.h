#pragma once

// Access to Windows audio endpoints through the MMDevice API.
//
// The static functions list endpoints as descriptors or source descriptions
// and read or write one string property of an endpoint; any thread may call
// them (EnumDeviceDescriptors initialises COM itself, the property-store
// functions need the caller's COM initialisation).
//
// An instance is a device unit bound to one endpoint: it opens the
// endpoint, reads and sets channel volumes and tells its owner, through the
// owner's "Source Audio Gain" property, when the endpoint's volume is
// changed outside the engine. OpenDevice, Deinit and the volume calls are
// serialised by the endpoint mutex; OnNotify runs on a thread of the audio
// service and reaches the owner only through a weak pointer.

#include "ZRAVDevice.h"
#include "ZRAVDeviceDescriptor.h"
#include "ZRAVResult.h"
#include "ZRAVSourceDescription.h"
#include "ZonThreadMutex.h"

#include "WinEndpointVolume.h"
#include "WinMmDevice.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ZRAVDevicePropertiesWASAPI : public ZRAVDevice, public IAudioEndpointVolumeCallback
{
public:
    static std::vector<ZRAVDeviceDescriptor> EnumDeviceDescriptors(EDataFlow flow, bool defaultOnly);
    static std::vector<ZRAVSourceDescription> EnumDevices(EDataFlow flow, bool defaultOnly);
    static std::string GetPropertyStoreStringForKey(const PROPERTYKEY& key, const std::string& endpointId);
    static ZRAVResult SetPropertyStoreStringForKey(const PROPERTYKEY& key, const std::string& value,
                                                   const std::string& endpointId);
    static HRESULT FillDeviceDescriptor(IMMDevice* endpoint, ZRAVDeviceDescriptor& descriptor);
    static std::string ReadPropertyString(const PROPERTYKEY& key, IPropertyStore* store);
    // The decimal object id of an enumerated endpoint: FNV-1a of the name
    // XOR (FNV-1a of the endpoint id shifted left by one).
    static std::string MakeObjectId(const std::string& name, const std::string& endpointId);
    // Terminal type of a Windows form factor.
    static int32_t TerminalTypeFromFormFactor(uint32_t formFactor);

    // properties null: the unit's own table. The enumerator may be null; a
    // reference of its own is taken.
    ZRAVDevicePropertiesWASAPI(const ZRAVDeviceDescriptor& descriptor, KVCMap* properties,
                               const std::shared_ptr<ZRAVObject>& owner, IMMDeviceEnumerator* enumerator);
    ~ZRAVDevicePropertiesWASAPI() override;

    // OpenDevice with volume notification; Deinit when it fails.
    ZRAVResult Init() override;
    // Releases the endpoint and ends the volume notification.
    void Deinit() override;

    ZRAVResult OpenDevice(bool registerForVolume);
    ZRAVResult GetChannelVolume(uint32_t channel, float& level);
    ZRAVResult SetChannelVolume(uint32_t channel, float level);

    // A copy of the descriptor as last read from the endpoint.
    ZRAVDeviceDescriptor GetDescriptor();

    // IAudioEndpointVolumeCallback.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    // Counts only: the unit lives in shared ownership, which decides when it
    // goes.
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE OnNotify(PAUDIO_VOLUME_NOTIFICATION_DATA pNotify) override;

private:
    void UnregisterVolume();

    std::atomic<int32_t> m_callbackRefs{1};
    IMMDeviceEnumerator* m_enumerator = nullptr;
    IMMDevice* m_endpoint = nullptr;
    // The endpoint volume on which this object is registered; kept so that
    // the registration can be ended before the object goes.
    IAudioEndpointVolume* m_registeredVolume = nullptr;
    CZonThreadMutex m_endpointMutex;
    ZRAVDeviceDescriptor m_descriptor;
};
