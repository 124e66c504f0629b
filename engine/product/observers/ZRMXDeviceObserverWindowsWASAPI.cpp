/*
 * Listens to the audio service's endpoint notifications as an IMMNotificationClient and turns some
 * state changes into engine notifications. Init creates the enumerator, marks the observer live
 * and registers this object. OnDeviceStateChanged reads the endpoint's details with
 * GetEndpointInfo and sorts the endpoint by its interface path as the driver's or not. For kind 2
 * or 3 it hands a static work function to Dispatch, which runs it on the manager's dispatcher only
 * while a weak reference still locks and m_live is set. m_pending links a not-present report of
 * Mic In to the next activation.
 */
#include "ZRMXDeviceObserverWindowsWASAPI.h"

#include "CZonScopeTrace.h"
#include "KVCMap.h"
#include "ZRMXConstants.h"
#include "ZRMXManager.h"
#include "ZRMXUSBAudioHelper.h"
#include "ZonLog.h"
#include "ZonString.h"

#include "WinCom.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>

// Both Windows device observers log on one channel.
ZON_LOG_CHANNEL("ZRMXDeviceObserverWindows");

namespace
{

// Stops at the first zero or at limit, whichever comes first, so a text without a terminator is
// read at most limit units.
size_t TextLength(const WCHAR* text, size_t limit)
{
    size_t length = 0;
    while (length < limit && text[length] != 0)
        ++length;
    return length;
}

// A text property into a record field, cut to the field; other types and
// missing values leave it empty.
HRESULT ReadText(IPropertyStore* store, const PROPERTYKEY& key, WCHAR* field)
{
    PROPVARIANT value;
    PropVariantInit(&value);
    // The HRESULT of GetValue is returned even when the value was not text, so a mistyped property
    // does not break the caller's chain of reads.
    const HRESULT hr = store->GetValue(key, &value);
    if (SUCCEEDED(hr) && value.vt == VT_LPWSTR && value.pwszVal != nullptr)
    {
        // At most 255 units are copied, so the terminator still fits in the 256-unit field; a
        // 300-unit value keeps its first 255.
        const size_t length = TextLength(value.pwszVal, kZRMXEndpointTextUnits - 1);
        std::memcpy(field, value.pwszVal, length * sizeof(WCHAR));
        field[length] = 0;
    }
    PropVariantClear(&value);
    return hr;
}

std::string Utf8(const WCHAR* text)
{
    // Limited to 255 units like ReadText, so a field filled to its end converts without reading
    // past it.
    return ZonString_Utf16ToUtf8(std::u16string_view(text, TextLength(text, kZRMXEndpointTextUnits - 1)));
}

} // namespace

ZRMXDeviceObserverWindowsWASAPI::ZRMXDeviceObserverWindowsWASAPI()
    : ZRMXDeviceObserverBase(kObjectName, ZRMXDeviceObserverBase::GetMyObjectProperties())
{
    ZON_SCOPE_TRACE("ZRMXDeviceObserverWindowsWASAPI::ZRMXDeviceObserverWindowsWASAPI");
}

ZRMXDeviceObserverWindowsWASAPI::~ZRMXDeviceObserverWindowsWASAPI()
{
    ZON_SCOPE_TRACE("ZRMXDeviceObserverWindowsWASAPI::~ZRMXDeviceObserverWindowsWASAPI");
    m_live.store(false);
    ReleaseEnumerator();
}

void ZRMXDeviceObserverWindowsWASAPI::ReleaseEnumerator()
{
    if (m_enumerator != nullptr)
    {
        // Unregistering before the release stops callbacks into this object once the enumerator is
        // gone.
        m_enumerator->UnregisterEndpointNotificationCallback(this);
        m_enumerator->Release();
        m_enumerator = nullptr;
    }
}

ZRAVResult ZRMXDeviceObserverWindowsWASAPI::Init()
{
    ZON_SCOPE_TRACE("ZRMXDeviceObserverWindowsWASAPI::Init");
    ZRAVResult result(ZRAVResult::Ok);
    // Releasing an earlier enumerator first makes a second Init replace the registration instead
    // of adding one.
    ReleaseEnumerator();
    IMMDeviceEnumerator* enumerator = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                                  reinterpret_cast<void**>(&enumerator));
    result.FromHresult(hr);
    if (FAILED(hr))
        return result;
    m_enumerator = enumerator;
    // Set before registering, so a callback that arrives at once may already dispatch work.
    m_live.store(true);
    hr = m_enumerator->RegisterEndpointNotificationCallback(this);
    result.FromHresult(hr);
    return result;
}

void ZRMXDeviceObserverWindowsWASAPI::Deinit()
{
    ZON_SCOPE_TRACE("ZRMXDeviceObserverWindowsWASAPI::Deinit");
    // Work already handed to the dispatcher finds the observer gone.
    m_live.store(false);
    ReleaseEnumerator();
}

HRESULT ZRMXDeviceObserverWindowsWASAPI::GetEndpointInfo(IMMDevice* endpoint, ZRMXEndpointInfo* info)
{
    // Zeroed before the argument checks, so each failure leaves empty texts behind.
    if (info != nullptr)
        std::memset(info, 0, sizeof *info);
    if (endpoint == nullptr || info == nullptr)
        return E_POINTER;
    LPWSTR id = nullptr;
    HRESULT hr = endpoint->GetId(&id);
    if (FAILED(hr))
    {
        CoTaskMemFree(id);
        return hr;
    }
    if (id == nullptr)
        return E_POINTER;
    if (id[0] == 0)
    {
        CoTaskMemFree(id);
        return E_FAIL;
    }
    const size_t idLength = TextLength(id, kZRMXEndpointTextUnits);
    // Example: an id of 300 units measures 256 (the limit). The first 255 units are copied and
    // terminated at index 255, and STRSAFE_E_INSUFFICIENT_BUFFER is returned with that cut id left
    // in info.
    const size_t copied = idLength < kZRMXEndpointTextUnits ? idLength : kZRMXEndpointTextUnits - 1;
    std::memcpy(info->endpointId, id, copied * sizeof(WCHAR));
    info->endpointId[copied] = 0;
    CoTaskMemFree(id);
    if (idLength >= kZRMXEndpointTextUnits)
    {
        ZON_ERR("ZRMXDeviceObserverWindowsWASAPI::GetEndpointInfo", "%s() - StringCchCopy failed (%x)",
                "ZRMXDeviceObserverWindowsWASAPI::GetEndpointInfo",
                static_cast<unsigned>(STRSAFE_E_INSUFFICIENT_BUFFER));
        return STRSAFE_E_INSUFFICIENT_BUFFER;
    }

    IPropertyStore* store = nullptr;
    hr = endpoint->OpenPropertyStore(STGM_READ, &store);
    if (FAILED(hr) || store == nullptr)
        return FAILED(hr) ? hr : E_POINTER;
    // Each read runs only while all before it succeeded; the first failing read's HRESULT is
    // returned and the fields after it stay zero.
    hr = ReadText(store, PKEY_DeviceInterface_FriendlyName, info->interfaceFriendlyName);
    if (SUCCEEDED(hr))
        hr = ReadText(store, PKEY_Device_FriendlyName, info->deviceFriendlyName);
    if (SUCCEEDED(hr))
        hr = ReadText(store, PKEY_Device_DeviceDesc, info->deviceDescription);
    if (SUCCEEDED(hr))
        hr = ReadText(store, PKEY_AudioEndpoint_InterfacePath, info->deviceInterfacePath);
    if (SUCCEEDED(hr))
    {
        PROPVARIANT value;
        PropVariantInit(&value);
        hr = store->GetValue(PKEY_AudioEndpoint_FormFactor, &value);
        if (SUCCEEDED(hr) && value.vt == VT_UI4)
            info->formFactor = value.ulVal;
        PropVariantClear(&value);
    }
    if (SUCCEEDED(hr))
    {
        PROPVARIANT value;
        PropVariantInit(&value);
        hr = store->GetValue(PKEY_AudioEngine_DeviceFormat, &value);
        if (SUCCEEDED(hr) && value.vt == VT_BLOB && value.blob.cbSize > 0 && value.blob.pBlobData != nullptr)
        {
            // A blob longer than 40 bytes is cut to 40; a shorter one leaves the rest of
            // deviceFormat zero.
            const size_t size = value.blob.cbSize < kZRMXEndpointFormatBytes ? value.blob.cbSize
                                                                            : kZRMXEndpointFormatBytes;
            std::memcpy(info->deviceFormat, value.blob.pBlobData, size);
        }
        PropVariantClear(&value);
    }
    store->Release();
    return hr;
}

void ZRMXDeviceObserverWindowsWASAPI::Dispatch(
    void (*work)(ZRMXDeviceObserverWindowsWASAPI& observer, DWORD state, const std::string& path), DWORD state,
    const std::string& path)
{
    // An empty function here means the manager has no dispatcher.
    const std::function<void(std::function<void()>)>& dispatcher = ZRMXManager::GetZRMXManager()->dispatcher;
    // weak_from_this only locks when the observer is held by a shared pointer; otherwise the
    // change is dropped just as without a dispatcher.
    std::shared_ptr<ZRAVObject> self = weak_from_this().lock();
    if (!dispatcher || !self)
    {
        ZON_WRN("ZRMXDeviceObserverWindowsWASAPI::OnDeviceStateChanged",
                "no dispatcher: endpoint state change dropped");
        return;
    }
    std::weak_ptr<ZRMXDeviceObserverWindowsWASAPI> weak =
        std::static_pointer_cast<ZRMXDeviceObserverWindowsWASAPI>(self);
    // The strong reference is dropped before dispatching, so the queued work holds only the weak
    // one and does not keep the observer alive.
    self.reset();
    // The path is captured by value because the caller's string may be gone when the work runs.
    dispatcher(
        [weak, work, state, path]()
        {
            std::shared_ptr<ZRMXDeviceObserverWindowsWASAPI> observer = weak.lock();
            if (observer && observer->m_live.load())
                work(*observer, state, path);
        });
}

void ZRMXDeviceObserverWindowsWASAPI::VirtualDeviceStateChanged(ZRMXDeviceObserverWindowsWASAPI& observer,
                                                                DWORD state, const std::string& path)
{
    ZRMXUSBAudioHelper& helper = ZRMXUSBAudioHelper::GetInstance();
    // The helper's devices are updated for every reported state of a driver endpoint, before
    // either branch looks at the helper.
    helper.UpdateDevices(true);
    if (state == DEVICE_STATE_ACTIVE)
    {
        // The return is taken before it is announced: a removal that other
        // work reports while the listeners run is awaited again, and of
        // several activations only one announces the return.
        if (observer.GetNotification() == 2 && helper.IsVirtualDeviceInitialized(kZRMXChannelMicIn) &&
            observer.m_pending.exchange(false))
        {
            ZON_INF("ZRMXDeviceObserverWindowsWASAPI::VirtualDeviceStateChanged", "Engine is initialized");
            observer.Fire();
        }
    }
    else if (state == DEVICE_STATE_NOTPRESENT)
    {
        // Only a not-present report of the Mic In endpoint arms the flag; other states change
        // nothing beyond the update above.
        if (helper.IsVirtualDevice(path, false, false, kZRMXChannelMicIn))
            observer.m_pending.store(true);
    }
}

void ZRMXDeviceObserverWindowsWASAPI::ExternalDeviceStateChanged(ZRMXDeviceObserverWindowsWASAPI& observer, DWORD,
                                                                 const std::string&)
{
    // Kind 3 fires on any state; state and path are not used.
    observer.Fire();
}

HRESULT ZRMXDeviceObserverWindowsWASAPI::QueryInterface(REFIID riid, void** ppvObject)
{
    if (ppvObject == nullptr)
        return E_POINTER;
    // Both interfaces are answered with the same IMMNotificationClient pointer, which is counted
    // like any other reference.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMMNotificationClient))
    {
        *ppvObject = static_cast<IMMNotificationClient*>(this);
        AddRef();
        return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
}

ULONG ZRMXDeviceObserverWindowsWASAPI::AddRef()
{
    return static_cast<ULONG>(++m_references);
}

ULONG ZRMXDeviceObserverWindowsWASAPI::Release()
{
    return static_cast<ULONG>(--m_references);
}

HRESULT ZRMXDeviceObserverWindowsWASAPI::OnDeviceStateChanged(LPCWSTR pwstrDeviceId, DWORD dwNewState)
{
    ZON_SCOPE_TRACE("ZRMXDeviceObserverWindowsWASAPI::OnDeviceStateChanged");
    ZRMXUSBAudioHelper& helper = ZRMXUSBAudioHelper::GetInstance();
    IMMDevice* endpoint = nullptr;
    HRESULT hr = E_POINTER;
    // Without an enumerator or id, hr stays E_POINTER and info is zeroed, so the texts below are
    // empty.
    if (m_enumerator != nullptr && pwstrDeviceId != nullptr)
        hr = m_enumerator->GetDevice(pwstrDeviceId, &endpoint);
    ZRMXEndpointInfo info;
    if (SUCCEEDED(hr) && endpoint != nullptr)
        GetEndpointInfo(endpoint, &info);
    else
        std::memset(&info, 0, sizeof info);
    if (endpoint != nullptr)
        endpoint->Release();
    const std::string description = Utf8(info.deviceDescription);
    const std::string path = Utf8(info.deviceInterfacePath);

    // Asked with an empty channel, unlike the Mic In check in the dispatched work.
    const bool driverEndpoint = helper.IsVirtualDevice(path, false, false, std::string());
    const int kind = GetNotification();
    // Kind 2 acts only on driver endpoints and kind 3 only on others; any other pairing logs and
    // dispatches nothing.
    if (driverEndpoint && kind == 2)
    {
        ZON_INF("ZRMXDeviceObserverWindowsWASAPI::OnDeviceStateChanged",
                "Virtual device: OnDeviceStateChanged <%s>, newState: %d", description.c_str(),
                static_cast<int>(dwNewState));
        Dispatch(&ZRMXDeviceObserverWindowsWASAPI::VirtualDeviceStateChanged, dwNewState, path);
    }
    else if (!driverEndpoint && kind == 3)
    {
        ZON_INF("ZRMXDeviceObserverWindowsWASAPI::OnDeviceStateChanged",
                "External device: OnDeviceStateChanged <%s>, newState: %d", description.c_str(),
                static_cast<int>(dwNewState));
        Dispatch(&ZRMXDeviceObserverWindowsWASAPI::ExternalDeviceStateChanged, dwNewState, path);
    }
    // The caller gets the HRESULT of GetDevice, not that of the endpoint read.
    return hr;
}

// Additions, removals, default changes and property changes are only traced or answered; state
// changes alone lead to notifications.
HRESULT ZRMXDeviceObserverWindowsWASAPI::OnDeviceAdded(LPCWSTR)
{
    ZON_SCOPE_TRACE("ZRMXDeviceObserverWindowsWASAPI::OnDeviceAdded");
    return S_OK;
}

HRESULT ZRMXDeviceObserverWindowsWASAPI::OnDeviceRemoved(LPCWSTR)
{
    ZON_SCOPE_TRACE("ZRMXDeviceObserverWindowsWASAPI::OnDeviceRemoved");
    return S_OK;
}

HRESULT ZRMXDeviceObserverWindowsWASAPI::OnDefaultDeviceChanged(EDataFlow, ERole, LPCWSTR)
{
    ZON_SCOPE_TRACE("ZRMXDeviceObserverWindowsWASAPI::OnDefaultDeviceChanged");
    return S_OK;
}

HRESULT ZRMXDeviceObserverWindowsWASAPI::OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY)
{
    return S_OK;
}
