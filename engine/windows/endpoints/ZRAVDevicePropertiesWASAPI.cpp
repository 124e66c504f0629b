/*
 * Lists Windows audio endpoints and wraps one endpoint as a device unit. Enumeration opens an
 * MMDevice enumerator and takes either the default endpoint or every active one of a flow.
 * FillDeviceDescriptor fills a descriptor from each endpoint's id and property store, and
 * EnumDevices turns those descriptors into source descriptions. An instance holds the enumerator
 * and one endpoint under m_endpointMutex. OpenDevice reopens the endpoint named by the descriptor,
 * refreshes the descriptor and may register the object for volume callbacks; UnregisterVolume ends
 * that registration before Deinit, a reopen or destruction. Each volume read or write activates a
 * fresh volume interface.
 */
#include "ZRAVDevicePropertiesWASAPI.h"

#include "ZRAVConstants.h"
#include "ZRAVDeviceCapabilitiesAudioCapture.h"
#include "ZRAVUnitDescription.h"
#include "ZonLog.h"
#include "ZonString.h"
#include "CZonScopeTrace.h"

#include "WinCom.h"
#include "WinPropVariant.h"

#include <cstring>

ZON_LOG_CHANNEL("ZRAVDevicePropertiesWASAPI");

namespace
{
// Size in UTF-16 units of the buffer a property value is rendered into; a longer value makes
// PropVariantToString report a truncation failure, and ReadPropertyString then returns empty.
constexpr UINT kPropertyTextChars = 260;

// Text of the key's format GUID only, used in log messages; the property id is not part of it, and
// a failed conversion gives an empty string.
std::string KeyText(const PROPERTYKEY& key)
{
    LPWSTR text = nullptr;
    std::string result;
    if (SUCCEEDED(StringFromCLSID(key.fmtid, &text)) && text)
    {
        result = ZonString_Utf16ToUtf8(std::u16string_view(text));
        CoTaskMemFree(text);
    }
    return result;
}

// 64-bit FNV-1a over the bytes of the UTF-8 text, with the standard offset basis and prime.
uint64_t Fnv1a(const std::string& text)
{
    uint64_t value = 14695981039346656037ull;
    for (unsigned char byte : text)
    {
        value ^= byte;
        value *= 1099511628211ull;
    }
    return value;
}

// Opens the endpoint's property store for the given access; the failing
// HRESULT of the enumerator, the endpoint or the store otherwise.
HRESULT OpenStore(const std::string& endpointId, DWORD access, IPropertyStore** store)
{
    *store = nullptr;
    IMMDeviceEnumerator* enumerator = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                                  reinterpret_cast<void**>(&enumerator));
    if (FAILED(hr))
        return hr;
    IMMDevice* device = nullptr;
    const std::u16string id = ZonString_Utf8ToUtf16(endpointId);
    // The enumerator and the device are released on every path; only the store, on success, is
    // handed to the caller, who must release it.
    hr = enumerator->GetDevice(id.c_str(), &device);
    if (SUCCEEDED(hr))
    {
        hr = device->OpenPropertyStore(access, store);
        device->Release();
    }
    enumerator->Release();
    return hr;
}
} // namespace

// Line level, S/PDIF and digital display devices share one terminal type; any form factor not
// listed here gives kTerminalUnknown.
int32_t ZRAVDevicePropertiesWASAPI::TerminalTypeFromFormFactor(uint32_t formFactor)
{
    switch (formFactor)
    {
    case Speakers:
        return ZRAVDeviceCapabilitiesAudioCapture::kTerminalSpeakers;
    case LineLevel:
    case SPDIF:
    case DigitalAudioDisplayDevice:
        return ZRAVDeviceCapabilitiesAudioCapture::kTerminalLineOrDigital;
    case Headphones:
        return ZRAVDeviceCapabilitiesAudioCapture::kTerminalHeadphones;
    case Microphone:
        return ZRAVDeviceCapabilitiesAudioCapture::kTerminalMicrophone;
    case Headset:
        return ZRAVDeviceCapabilitiesAudioCapture::kTerminalHeadset;
    default:
        return ZRAVDeviceCapabilitiesAudioCapture::kTerminalUnknown;
    }
}

// Without the shift, a name equal to the endpoint id would hash to 0; with it, h XOR (h << 1)
// keeps the two apart. The value is printed as an unsigned decimal.
std::string ZRAVDevicePropertiesWASAPI::MakeObjectId(const std::string& name, const std::string& endpointId)
{
    return std::to_string(Fnv1a(name) ^ (Fnv1a(endpointId) << 1));
}

// A null store gives empty, so callers may pass a store that failed to open. Any value
// PropVariantToString can render, not only strings, comes back as UTF-8. A missing key or a failed
// conversion gives empty.
std::string ZRAVDevicePropertiesWASAPI::ReadPropertyString(const PROPERTYKEY& key, IPropertyStore* store)
{
    if (!store)
        return std::string();
    PROPVARIANT value;
    PropVariantInit(&value);
    std::string result;
    if (SUCCEEDED(store->GetValue(key, &value)))
    {
        WCHAR buffer[kPropertyTextChars] = {};
        if (SUCCEEDED(PropVariantToString(value, buffer, kPropertyTextChars)))
            result = ZonString_Utf16ToUtf8(std::u16string_view(buffer));
    }
    // Cleared on every path, also when GetValue failed, which is valid after PropVariantInit.
    PropVariantClear(&value);
    return result;
}

// The returned HRESULT is that of the form-factor read. A descriptor whose store failed to open
// therefore still has its path and capabilities but returns E_POINTER. A null or empty id fails
// before anything is filled.
HRESULT ZRAVDevicePropertiesWASAPI::FillDeviceDescriptor(IMMDevice* endpoint, ZRAVDeviceDescriptor& descriptor)
{
    if (!endpoint)
        return E_POINTER;
    LPWSTR id = nullptr;
    HRESULT hr = endpoint->GetId(&id);
    if (FAILED(hr))
        return hr;
    if (!id)
        return E_POINTER;
    // An empty id counts as failure, but its buffer must still be freed.
    if (!id[0])
    {
        CoTaskMemFree(id);
        return E_FAIL;
    }
    descriptor.devicePath = ZonString_Utf16ToUtf8(std::u16string_view(id));
    CoTaskMemFree(id);

    // The descriptor shares this object, so the name and terminal type written below reach it.
    auto capabilities = std::make_shared<ZRAVDeviceCapabilitiesAudioCapture>();
    descriptor.capabilities = capabilities;

    IPropertyStore* store = nullptr;
    // With store left null, each ReadPropertyString below returns empty.
    if (FAILED(endpoint->OpenPropertyStore(STGM_READ, &store)))
        store = nullptr;

    // The interface friendly name feeds the object id and the unit's friendly name; the device
    // friendly name goes into the capabilities and becomes the display name in EnumDevices.
    descriptor.deviceName = ReadPropertyString(PKEY_DeviceInterface_FriendlyName, store);
    capabilities->name = ReadPropertyString(PKEY_Device_FriendlyName, store);

    std::string instance = ReadPropertyString(PKEY_AudioEndpoint_InstanceId, store);
    // Keeps what follows the first dot: "A.B.C" becomes "B.C"; with no dot the value stays whole.
    const size_t stop = instance.find('.');
    if (stop != std::string::npos)
        instance.erase(0, stop + 1);
    descriptor.deviceInstanceId = instance;

    std::string path = ReadPropertyString(PKEY_AudioEndpoint_InterfacePath, store);
    // Drops everything up to and including the character after the first '?': "ab?\cd" has
    // question 2, erases 4 units and leaves "cd".
    const size_t question = path.find('?');
    if (question != std::string::npos)
        path.erase(0, std::min(path.size(), question + 2));
    descriptor.deviceInterfacePath = path;

    // A store that cannot be opened counts as a failed form-factor read.
    hr = E_POINTER;
    if (store)
    {
        PROPVARIANT value;
        PropVariantInit(&value);
        hr = store->GetValue(PKEY_AudioEndpoint_FormFactor, &value);
        if (SUCCEEDED(hr))
            capabilities->terminalType = TerminalTypeFromFormFactor(value.ulVal);
        PropVariantClear(&value);
        store->Release();
    }
    return hr;
}

// COM is initialised for this call. RPC_E_CHANGED_MODE means the thread already has another
// apartment, and the call uses it as it is. Only a successful init (S_OK or S_FALSE) is balanced
// by CoUninitialize at the end. Endpoints whose descriptor cannot be filled are left out, so the
// list can be shorter than the endpoint count.
std::vector<ZRAVDeviceDescriptor> ZRAVDevicePropertiesWASAPI::EnumDeviceDescriptors(EDataFlow flow, bool defaultOnly)
{
    ZON_SCOPE_TRACE("ZRAVDevicePropertiesWASAPI::EnumDeviceDescriptors");
    std::vector<ZRAVDeviceDescriptor> descriptors;
    const HRESULT init = CoInitialize(nullptr);
    if (FAILED(init) && init != RPC_E_CHANGED_MODE)
        return descriptors;

    IMMDeviceEnumerator* enumerator = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                                  reinterpret_cast<void**>(&enumerator));
    if (FAILED(hr))
    {
        ZON_ERR("ZRAVDevicePropertiesWASAPI::EnumDeviceDescriptors", "Unable to instantiate device enumerator: 0x%X",
                static_cast<unsigned>(hr));
    }
    else
    {
        const int32_t descriptorFlow =
            flow == eCapture ? ZRAVDeviceDescriptor::kFlowCapture : ZRAVDeviceDescriptor::kFlowRender;
        if (defaultOnly)
        {
            IMMDevice* device = nullptr;
            // Only the console role is asked for; when there is no default endpoint the list is
            // empty.
            hr = enumerator->GetDefaultAudioEndpoint(flow, eConsole, &device);
            if (FAILED(hr))
            {
                ZON_ERR("ZRAVDevicePropertiesWASAPI::EnumDeviceDescriptors",
                        "Unable to get default device for role %d: 0x%X", static_cast<int>(eConsole),
                        static_cast<unsigned>(hr));
            }
            else
            {
                ZRAVDeviceDescriptor descriptor;
                descriptor.flow = descriptorFlow;
                if (SUCCEEDED(FillDeviceDescriptor(device, descriptor)))
                    descriptors.push_back(descriptor);
                device->Release();
            }
        }
        else
        {
            IMMDeviceCollection* collection = nullptr;
            UINT count = 0;
            // Only active endpoints are listed. A failed enumeration or count leaves the list
            // empty, and an item that cannot be fetched is logged and skipped.
            if (SUCCEEDED(enumerator->EnumAudioEndpoints(flow, DEVICE_STATE_ACTIVE, &collection)) &&
                SUCCEEDED(collection->GetCount(&count)))
            {
                for (UINT index = 0; index < count; ++index)
                {
                    IMMDevice* device = nullptr;
                    if (FAILED(collection->Item(index, &device)) || !device)
                    {
                        ZON_ERR("ZRAVDevicePropertiesWASAPI::EnumDeviceDescriptors",
                                "Unable to get device for index %d", static_cast<int>(index));
                        continue;
                    }
                    ZRAVDeviceDescriptor descriptor;
                    descriptor.flow = descriptorFlow;
                    if (SUCCEEDED(FillDeviceDescriptor(device, descriptor)))
                        descriptors.push_back(descriptor);
                    device->Release();
                }
            }
            // The collection can exist even when GetCount failed, so it is released outside the
            // success branch.
            if (collection)
                collection->Release();
        }
        enumerator->Release();
    }
    if (SUCCEEDED(init))
        CoUninitialize();
    return descriptors;
}

// Makes one source per descriptor. The display name is the device friendly name, with "Vidrax"
// only when the capabilities are not audio capabilities. sourceType is 3 for the default listing
// and 2 for the full one. usage is 2 for capture and 0 otherwise. The endpoint id becomes
// devicePath, and the trimmed instance id becomes extraText.
std::vector<ZRAVSourceDescription> ZRAVDevicePropertiesWASAPI::EnumDevices(EDataFlow flow, bool defaultOnly)
{
    ZON_SCOPE_TRACE("ZRAVDevicePropertiesWASAPI::EnumDevices");
    std::vector<ZRAVSourceDescription> sources;
    for (const ZRAVDeviceDescriptor& descriptor : EnumDeviceDescriptors(flow, defaultOnly))
    {
        std::string displayName = "Vidrax";
        if (auto audio = std::dynamic_pointer_cast<ZRAVDeviceCapabilitiesAudioCapture>(descriptor.capabilities))
            displayName = audio->name;
        ZRAVSourceDescription source;
        source.name = displayName;
        source.kind = ZRAVUnitDescription::kKindSource;
        source.objectID = MakeObjectId(descriptor.deviceName, descriptor.devicePath);
        source.sourceType = defaultOnly ? 3 : 2;
        source.usage = flow == eCapture ? 2 : 0;
        source.devicePath = descriptor.devicePath;
        source.extraText = descriptor.deviceInstanceId;
        sources.push_back(source);
    }
    return sources;
}

// Opens a read store on each call. An endpoint or store that cannot be opened is logged and gives
// empty, the same result as a missing or unreadable value.
std::string ZRAVDevicePropertiesWASAPI::GetPropertyStoreStringForKey(const PROPERTYKEY& key,
                                                                     const std::string& endpointId)
{
    IPropertyStore* store = nullptr;
    const HRESULT hr = OpenStore(endpointId, STGM_READ, &store);
    if (FAILED(hr))
    {
        ZON_ERR("ZRAVDevicePropertiesWASAPI::GetPropertyStoreStringForKey", "Couldn't open key %s for %s <%x>",
                KeyText(key).c_str(), endpointId.c_str(), static_cast<unsigned>(hr));
        return std::string();
    }
    std::string value = ReadPropertyString(key, store);
    store->Release();
    return value;
}

// Writes the value as VT_LPWSTR. The copy lives in CoTaskMem memory because PropVariantClear frees
// pwszVal with CoTaskMemFree. The HRESULT of the open, the allocation or SetValue becomes the
// result.
ZRAVResult ZRAVDevicePropertiesWASAPI::SetPropertyStoreStringForKey(const PROPERTYKEY& key, const std::string& value,
                                                                    const std::string& endpointId)
{
    IPropertyStore* store = nullptr;
    HRESULT hr = OpenStore(endpointId, STGM_WRITE, &store);
    if (FAILED(hr))
    {
        ZON_ERR("ZRAVDevicePropertiesWASAPI::SetPropertyStoreStringForKey", "Couldn't set key %s for %s <%x>",
                KeyText(key).c_str(), endpointId.c_str(), static_cast<unsigned>(hr));
    }
    else
    {
        const std::u16string text = ZonString_Utf8ToUtf16(value);
        // The size includes the terminator: "ab" is 3 units, or 6 bytes. c_str() supplies that
        // terminator for the memcpy.
        const size_t bytes = (text.size() + 1) * sizeof(char16_t);
        auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
        if (!copy)
        {
            hr = E_OUTOFMEMORY;
        }
        else
        {
            std::memcpy(copy, text.c_str(), bytes);
            PROPVARIANT variant;
            PropVariantInit(&variant);
            variant.vt = VT_LPWSTR;
            variant.pwszVal = copy;
            hr = store->SetValue(key, variant);
            PropVariantClear(&variant);
        }
        store->Release();
    }
    ZRAVResult result;
    result.FromHresult(hr);
    return result;
}

// The descriptor is kept because OpenDevice reopens the endpoint by its device path.
ZRAVDevicePropertiesWASAPI::ZRAVDevicePropertiesWASAPI(const ZRAVDeviceDescriptor& descriptor, KVCMap* properties,
                                                       const std::shared_ptr<ZRAVObject>& owner,
                                                       IMMDeviceEnumerator* enumerator)
    : ZRAVDevice(descriptor, properties, owner), m_enumerator(enumerator), m_descriptor(descriptor)
{
    // Balanced by the Release in the destructor.
    if (m_enumerator)
        m_enumerator->AddRef();
}

ZRAVDevicePropertiesWASAPI::~ZRAVDevicePropertiesWASAPI()
{
    ZON_SCOPE_TRACE("ZRAVDevicePropertiesWASAPI::~ZRAVDevicePropertiesWASAPI");
    // No notification may reach this object once its memory goes.
    UnregisterVolume();
    {
        // Released under the mutex, as Deinit does, so no volume call is using the endpoint while
        // it goes.
        CZonThreadMutexLock hold(m_endpointMutex);
        if (m_endpoint)
        {
            m_endpoint->Release();
            m_endpoint = nullptr;
        }
    }
    if (m_enumerator)
    {
        m_enumerator->Release();
        m_enumerator = nullptr;
    }
}

ZRAVResult ZRAVDevicePropertiesWASAPI::Init()
{
    ZRAVResult result = OpenDevice(true);
    if (result.Failed())
        Deinit();
    return result;
}

// Swapping the pointer to null under the mutex lets only one caller unregister, even when Deinit,
// OpenDevice and the destructor overlap.
void ZRAVDevicePropertiesWASAPI::UnregisterVolume()
{
    IAudioEndpointVolume* volume = nullptr;
    {
        CZonThreadMutexLock hold(m_endpointMutex);
        volume = m_registeredVolume;
        m_registeredVolume = nullptr;
    }
    // Outside the mutex: the unregister waits for a notification in flight.
    if (volume)
    {
        volume->UnregisterControlChangeNotify(this);
        volume->Release();
    }
}

void ZRAVDevicePropertiesWASAPI::Deinit()
{
    UnregisterVolume();
    CZonThreadMutexLock hold(m_endpointMutex);
    if (m_endpoint)
    {
        m_endpoint->Release();
        m_endpoint = nullptr;
    }
    SetInitialized(false);
}

// Ends any earlier registration first. Under the mutex it creates an enumerator if none was given.
// It then opens the endpoint named by the device path, or the default console render endpoint when
// the path is empty, and replaces the endpoint held before. The descriptor is refilled from the
// endpoint, and volume notification is registered when asked for and the endpoint is open. The
// result is the HRESULT of the last step tried.
ZRAVResult ZRAVDevicePropertiesWASAPI::OpenDevice(bool registerForVolume)
{
    UnregisterVolume();
    CZonThreadMutexLock hold(m_endpointMutex);
    HRESULT hr = S_OK;
    if (!m_enumerator)
        hr = CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                              reinterpret_cast<void**>(&m_enumerator));
    if (SUCCEEDED(hr) && m_enumerator)
    {
        IMMDevice* device = nullptr;
        if (!m_descriptor.devicePath.empty())
        {
            const std::u16string id = ZonString_Utf8ToUtf16(m_descriptor.devicePath);
            hr = m_enumerator->GetDevice(id.c_str(), &device);
        }
        else
        {
            hr = m_enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &device);
        }
        // The old endpoint is released only after the new lookup, and it is replaced by null when
        // the lookup failed.
        if (m_endpoint)
            m_endpoint->Release();
        m_endpoint = SUCCEEDED(hr) ? device : nullptr;
    }
    const bool opened = SUCCEEDED(hr) && m_endpoint;

    // The refill reads the endpoint's current id and names. The flow is not read from the
    // endpoint, so it is carried over.
    ZRAVDeviceDescriptor fresh;
    fresh.flow = m_descriptor.flow;
    FillDeviceDescriptor(m_endpoint, fresh);
    m_descriptor = fresh;
    SetFriendlyName("Device <" + m_descriptor.deviceName + ">");
    SetInitialized(true);

    if (registerForVolume && opened)
    {
        IAudioEndpointVolume* volume = nullptr;
        // This interface is kept in m_registeredVolume for the later unregister; if registration
        // fails it is released and no registration remains.
        hr = m_endpoint->Activate(IID_IAudioEndpointVolume, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&volume));
        if (SUCCEEDED(hr) && volume)
        {
            hr = volume->RegisterControlChangeNotify(this);
            if (SUCCEEDED(hr))
                m_registeredVolume = volume;
            else
                volume->Release();
        }
    }
    ZRAVResult result;
    result.FromHresult(hr);
    return result;
}

ZRAVDeviceDescriptor ZRAVDevicePropertiesWASAPI::GetDescriptor()
{
    CZonThreadMutexLock hold(m_endpointMutex);
    return m_descriptor;
}

ZRAVResult ZRAVDevicePropertiesWASAPI::GetChannelVolume(uint32_t channel, float& level)
{
    // Holding the mutex keeps the endpoint from being released during the call; with no endpoint
    // the result is ErrNullPointer.
    CZonThreadMutexLock hold(m_endpointMutex);
    if (!m_endpoint)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    IAudioEndpointVolume* volume = nullptr;
    HRESULT hr =
        m_endpoint->Activate(IID_IAudioEndpointVolume, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&volume));
    if (SUCCEEDED(hr) && volume)
    {
        hr = volume->GetChannelVolumeLevelScalar(channel, &level);
        volume->Release();
    }
    ZRAVResult result;
    result.FromHresult(hr);
    return result;
}

ZRAVResult ZRAVDevicePropertiesWASAPI::SetChannelVolume(uint32_t channel, float level)
{
    CZonThreadMutexLock hold(m_endpointMutex);
    if (!m_endpoint)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    IAudioEndpointVolume* volume = nullptr;
    HRESULT hr =
        m_endpoint->Activate(IID_IAudioEndpointVolume, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&volume));
    if (SUCCEEDED(hr) && volume)
    {
        // No event context is passed, so the notification that follows carries a null context and
        // OnNotify drops it; the engine's own changes are not fed back to the owner.
        hr = volume->SetChannelVolumeLevelScalar(channel, level, nullptr);
        volume->Release();
    }
    ZRAVResult result;
    result.FromHresult(hr);
    return result;
}

HRESULT STDMETHODCALLTYPE ZRAVDevicePropertiesWASAPI::QueryInterface(REFIID riid, void** ppvObject)
{
    if (!ppvObject)
        return E_POINTER;
    // Only the callback interface is handed out, with a count taken for the caller.
    if (riid == IID_IAudioEndpointVolumeCallback)
    {
        *ppvObject = static_cast<IAudioEndpointVolumeCallback*>(this);
        AddRef();
        return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE ZRAVDevicePropertiesWASAPI::AddRef()
{
    return static_cast<ULONG>(++m_callbackRefs);
}

ULONG STDMETHODCALLTYPE ZRAVDevicePropertiesWASAPI::Release()
{
    // The count starts at 1 and may go below 0; only the returned value is floored at 0.
    const int32_t count = --m_callbackRefs;
    return static_cast<ULONG>(count < 0 ? 0 : count);
}

HRESULT STDMETHODCALLTYPE ZRAVDevicePropertiesWASAPI::OnNotify(PAUDIO_VOLUME_NOTIFICATION_DATA pNotify)
{
    // Changes with a null event context are dropped, and that includes those made by
    // SetChannelVolume. Other changes set the owner's gain to the master volume scalar, if the
    // owner still exists.
    if (!pNotify || pNotify->guidEventContext == GUID{})
        return S_FALSE;
    if (std::shared_ptr<ZRAVObject> owner = m_deviceOwner.lock())
        owner->SetDoubleProperty(kZRAVKeySourceAudioGain, static_cast<double>(pNotify->fMasterVolume), true);
    return S_OK;
}
