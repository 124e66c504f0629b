// Endpoint objects of the simulated machine: the enumerator, collections,
// endpoints, property stores and endpoint volumes.

#include "ComObject.h"
#include "PlatformFaults.h"
#include "PlatformText.h"
#include "SimInternal.h"
#include "SimSystem.h"

#include <cstring>

namespace mixora::platform
{
namespace
{

using Lock = std::lock_guard<std::recursive_mutex>;

// Used at the top of methods that return HRESULT: when MIXORA_FAULT reports an armed fault for the
// name, the method returns that code at once. In most methods it comes before the machine's lock
// is taken, so a faulted call changes no state.
#define MIXORA_COM_FAULT(name)                                                                                         \
    if (auto fault = MIXORA_FAULT(name))                                                                               \
    return static_cast<HRESULT>(*fault)

// Copies UTF-16 text into a CoTaskMemAlloc buffer with a terminating zero, which the COM caller
// frees with CoTaskMemFree. For "ab" it allocates 3 WCHARs. It returns null when the allocation
// fails, and callers turn that into E_OUTOFMEMORY.
LPWSTR TaskString(const std::u16string& text)
{
    auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
    if (out != nullptr)
    {
        text.copy(out, text.size());
        out[text.size()] = 0;
    }
    return out;
}

// A view onto one endpoint's property list, shared through the shared_ptr. Each read and write
// takes the machine's recursive mutex. mWritable comes from the access mode given to
// IMMDevice::OpenPropertyStore.
class PropertyStore final : public ComObject<IPropertyStore>
{
public:
    PropertyStore(std::shared_ptr<Endpoint> endpoint, bool writable)
        : mEndpoint(std::move(endpoint)), mWritable(writable)
    {
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        return Answer(riid, ppv, {&IID_IPropertyStore});
    }
    HRESULT STDMETHODCALLTYPE GetCount(DWORD* cProps) override
    {
        if (cProps == nullptr)
            return E_POINTER;
        Lock lock(TheMachine().mutex);
        *cProps = static_cast<DWORD>(mEndpoint->properties.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAt(DWORD iProp, PROPERTYKEY* pkey) override
    {
        if (pkey == nullptr)
            return E_POINTER;
        Lock lock(TheMachine().mutex);
        // Valid indexes run from 0 to GetCount()-1. A property added between the two calls can
        // shift that range.
        if (iProp >= mEndpoint->properties.size())
            return E_INVALIDARG;
        *pkey = mEndpoint->properties[iProp].first;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* pv) override
    {
        if (pv == nullptr)
            return E_POINTER;
        // The output is initialised before the fault check and the lookup, so every early return
        // leaves a VT_EMPTY value, including a fault, a missing key and an unset value.
        PropVariantInit(pv);
        MIXORA_COM_FAULT("IPropertyStore::GetValue");
        Lock lock(TheMachine().mutex);
        // The device format is checked before the stored list, so it always reflects the
        // endpoint's current mix format rather than a stored copy.
        if (key == PKEY_AudioEngine_DeviceFormat)
        {
            // The device format is the endpoint's mix format.
            const WAVEFORMATEXTENSIBLE format = MakeExtensible(mEndpoint->mix);
            // The blob buffer comes from CoTaskMemAlloc, so the caller's PropVariantClear can free
            // it.
            auto* bytes = static_cast<BYTE*>(CoTaskMemAlloc(sizeof format));
            if (bytes == nullptr)
                return E_OUTOFMEMORY;
            std::memcpy(bytes, &format, sizeof format);
            pv->vt = VT_BLOB;
            pv->blob = BLOB{static_cast<ULONG>(sizeof format), bytes};
            return S_OK;
        }
        const PropValue* value = mEndpoint->FindProperty(key);
        // An unknown key or an unset value still succeeds, and the caller sees VT_EMPTY.
        if (value == nullptr || std::holds_alternative<std::monostate>(*value))
            return S_OK;
        if (const auto* number = std::get_if<uint32_t>(value))
        {
            pv->vt = VT_UI4;
            pv->ulVal = *number;
            return S_OK;
        }
        // Any value that is neither unset nor a number is read as text. vt is set only after the
        // copy succeeds, so a failed allocation leaves VT_EMPTY.
        pv->pwszVal = TaskString(std::get<std::u16string>(*value));
        if (pv->pwszVal == nullptr)
            return E_OUTOFMEMORY;
        pv->vt = VT_LPWSTR;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY key, REFPROPVARIANT propvar) override
    {
        MIXORA_COM_FAULT("IPropertyStore::SetValue");
        if (!mWritable)
            return STG_E_ACCESSDENIED;
        // The icon path also needs an administrator, even on a writable store. A read-only store
        // answers STG_E_ACCESSDENIED first, and a non-administrator gets E_ACCESSDENIED.
        if (key == PKEY_DeviceClass_IconPath && !sim::IsAdministrator())
            return E_ACCESSDENIED;
        // The variant starts unset, so VT_EMPTY stores an unset value that GetValue later reports
        // as VT_EMPTY. The conversion happens before the lock, and any other type is rejected
        // without touching the endpoint.
        PropValue value;
        switch (propvar.vt)
        {
        case VT_EMPTY:
            break;
        case VT_UI4:
            value = propvar.ulVal;
            break;
        case VT_LPWSTR:
            // A null string becomes empty text, not an unset value.
            value = propvar.pwszVal ? std::u16string(propvar.pwszVal, U16Length(propvar.pwszVal)) : std::u16string();
            break;
        default:
            return E_INVALIDARG;
        }
        auto& m = TheMachine();
        Lock lock(m.mutex);
        // The icon path is mirrored into the endpoint's configuration as UTF-8. Storing a number
        // or VT_EMPTY clears it.
        if (key == PKEY_DeviceClass_IconPath)
        {
            const auto* text = std::get_if<std::u16string>(&value);
            mEndpoint->config.iconPath = text ? ToUtf8(*text) : std::string();
        }
        mEndpoint->SetProperty(key, std::move(value));
        // The id and key are copied into the lambda so that the posted event does not refer to the
        // caller's key or to this store. The event is posted on every successful write, even when
        // the value did not change.
        const std::u16string id = mEndpoint->id16;
        const PROPERTYKEY k = key;
        m.PostEndpointEvent([id, k](IMMNotificationClient* c) { c->OnPropertyValueChanged(id.c_str(), k); });
        return S_OK;
    }
    // Commit persists nothing, because SetValue has already applied each change. It only reports
    // the fault or whether the store was opened writable.
    HRESULT STDMETHODCALLTYPE Commit() override
    {
        MIXORA_COM_FAULT("IPropertyStore::Commit");
        return mWritable ? S_OK : STG_E_ACCESSDENIED;
    }

private:
    std::shared_ptr<Endpoint> mEndpoint;
    bool mWritable;
};

// Volume control for one endpoint. Setters change the endpoint's shared fields under the machine's
// lock and post a volume event. The channel count is the size of the endpoint's volume vector.
class EndpointVolume final : public ComObject<IAudioEndpointVolume>
{
public:
    explicit EndpointVolume(std::shared_ptr<Endpoint> endpoint) : mEndpoint(std::move(endpoint)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        return Answer(riid, ppv, {&IID_IAudioEndpointVolume});
    }
    HRESULT STDMETHODCALLTYPE RegisterControlChangeNotify(IAudioEndpointVolumeCallback* pNotify) override
    {
        if (pNotify == nullptr)
            return E_POINTER;
        MIXORA_COM_FAULT("IAudioEndpointVolume::RegisterControlChangeNotify");
        Lock lock(TheMachine().mutex);
        // Registering the same callback twice succeeds without adding a second entry, so each
        // callback is registered at most once.
        for (auto& r : mEndpoint->volumeCallbacks)
            if (r->callback == pNotify)
                return S_OK;
        auto registration = std::make_shared<VolumeRegistration>();
        registration->callback = pNotify;
        mEndpoint->volumeCallbacks.push_back(std::move(registration));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE UnregisterControlChangeNotify(IAudioEndpointVolumeCallback* pNotify) override
    {
        if (pNotify == nullptr)
            return E_POINTER;
        // found keeps the registration alive after it is erased from the list, until RetireVolume
        // has run. An unknown callback gives E_NOTFOUND.
        std::shared_ptr<VolumeRegistration> found;
        {
            Lock lock(TheMachine().mutex);
            auto& list = mEndpoint->volumeCallbacks;
            for (auto it = list.begin(); it != list.end(); ++it)
            {
                if ((*it)->callback == pNotify)
                {
                    found = *it;
                    list.erase(it);
                    break;
                }
            }
        }
        if (!found)
            return E_NOTFOUND;
        RetireVolume(*found); // outside the machine's lock
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetChannelCount(UINT* pnChannelCount) override
    {
        if (pnChannelCount == nullptr)
            return E_POINTER;
        Lock lock(TheMachine().mutex);
        *pnChannelCount = static_cast<UINT>(mEndpoint->volumes.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetMasterVolumeLevelScalar(float fLevel, LPCGUID pguidEventContext) override
    {
        // Written as a negated range test so that NaN is rejected as well, since every comparison
        // with NaN is false. For example, 1.5 and NaN both give E_INVALIDARG.
        if (!(fLevel >= 0.0f && fLevel <= 1.0f))
            return E_INVALIDARG;
        auto& m = TheMachine();
        Lock lock(m.mutex);
        // The level is validated before the state check. On an inactive endpoint nothing changes
        // and no event is posted.
        if (!mEndpoint->Active())
            return AUDCLNT_E_DEVICE_INVALIDATED;
        mEndpoint->master = fLevel;
        // A null event context is reported to the callbacks as GUID_NULL.
        m.PostVolumeEvent(*mEndpoint, pguidEventContext ? *pguidEventContext : GUID_NULL);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMasterVolumeLevelScalar(float* pfLevel) override
    {
        if (pfLevel == nullptr)
            return E_POINTER;
        Lock lock(TheMachine().mutex);
        *pfLevel = mEndpoint->master;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetChannelVolumeLevelScalar(UINT nChannel, float fLevel,
                                                          LPCGUID pguidEventContext) override
    {
        // The fault check comes before argument validation, so an armed fault fires even for an
        // out-of-range level or channel.
        MIXORA_COM_FAULT("IAudioEndpointVolume::SetChannelVolumeLevelScalar");
        if (!(fLevel >= 0.0f && fLevel <= 1.0f))
            return E_INVALIDARG;
        auto& m = TheMachine();
        Lock lock(m.mutex);
        if (!mEndpoint->Active())
            return AUDCLNT_E_DEVICE_INVALIDATED;
        if (nChannel >= mEndpoint->volumes.size())
            return E_INVALIDARG;
        mEndpoint->volumes[nChannel] = fLevel;
        m.PostVolumeEvent(*mEndpoint, pguidEventContext ? *pguidEventContext : GUID_NULL);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetChannelVolumeLevelScalar(UINT nChannel, float* pfLevel) override
    {
        if (pfLevel == nullptr)
            return E_POINTER;
        MIXORA_COM_FAULT("IAudioEndpointVolume::GetChannelVolumeLevelScalar");
        Lock lock(TheMachine().mutex);
        if (nChannel >= mEndpoint->volumes.size())
            return E_INVALIDARG;
        *pfLevel = mEndpoint->volumes[nChannel];
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetMute(BOOL bMute, LPCGUID pguidEventContext) override
    {
        auto& m = TheMachine();
        Lock lock(m.mutex);
        // BOOL values are normalised, so bMute 2 counts as TRUE. Setting the current state returns
        // S_FALSE and posts no event. Unlike the level setters, mute does not check whether the
        // endpoint is active.
        if (mEndpoint->muted == (bMute != FALSE))
            return S_FALSE;
        mEndpoint->muted = bMute != FALSE;
        m.PostVolumeEvent(*mEndpoint, pguidEventContext ? *pguidEventContext : GUID_NULL);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMute(BOOL* pbMute) override
    {
        if (pbMute == nullptr)
            return E_POINTER;
        Lock lock(TheMachine().mutex);
        *pbMute = mEndpoint->muted ? TRUE : FALSE;
        return S_OK;
    }

private:
    std::shared_ptr<Endpoint> mEndpoint;
};

// Implements IMMDevice and IMMEndpoint on one object with a single reference count, held by
// ComObject<IMMDevice>. The AddRef and Release overrides make both interfaces use that count.
class Device final : public ComObject<IMMDevice>, public IMMEndpoint
{
public:
    explicit Device(std::shared_ptr<Endpoint> endpoint) : mEndpoint(std::move(endpoint)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        // IMMEndpoint is answered here, before Answer, and takes a reference on the shared count.
        if (ppv != nullptr && IsEqualIID(riid, IID_IMMEndpoint))
        {
            *ppv = static_cast<IMMEndpoint*>(this);
            ComObject<IMMDevice>::AddRef();
            return S_OK;
        }
        return Answer(riid, ppv, {&IID_IMMDevice});
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ComObject<IMMDevice>::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return ComObject<IMMDevice>::Release(); }

    // The class context and activation parameters are ignored. Only IAudioClient and
    // IAudioEndpointVolume can be activated, and only while the endpoint is active.
    HRESULT STDMETHODCALLTYPE Activate(REFIID iid, DWORD /*dwClsCtx*/, PROPVARIANT* /*pActivationParams*/,
                                       void** ppInterface) override
    {
        if (ppInterface == nullptr)
            return E_POINTER;
        *ppInterface = nullptr;
        MIXORA_COM_FAULT("IMMDevice::Activate");
        Lock lock(TheMachine().mutex);
        if (!mEndpoint->Active())
            return AUDCLNT_E_DEVICE_INVALIDATED;
        if (IsEqualIID(iid, IID_IAudioClient))
        {
            *ppInterface = CreateAudioClient(mEndpoint);
            return S_OK;
        }
        if (IsEqualIID(iid, IID_IAudioEndpointVolume))
        {
            *ppInterface = static_cast<IAudioEndpointVolume*>(new EndpointVolume(mEndpoint));
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD stgmAccess, IPropertyStore** ppProperties) override
    {
        if (ppProperties == nullptr)
            return E_POINTER;
        *ppProperties = nullptr;
        MIXORA_COM_FAULT("IMMDevice::OpenPropertyStore");
        // Only these three exact modes are accepted, so any other flags are rejected. The store is
        // writable for STGM_WRITE and STGM_READWRITE. The endpoint's state is not checked, so a
        // store can be opened on any endpoint.
        if (stgmAccess != STGM_READ && stgmAccess != STGM_WRITE && stgmAccess != STGM_READWRITE)
            return E_INVALIDARG;
        *ppProperties = new PropertyStore(mEndpoint, stgmAccess != STGM_READ);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetId(LPWSTR* ppstrId) override
    {
        if (ppstrId == nullptr)
            return E_POINTER;
        *ppstrId = nullptr;
        MIXORA_COM_FAULT("IMMDevice::GetId");
        *ppstrId = TaskString(mEndpoint->id16);
        return *ppstrId != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE GetState(DWORD* pdwState) override
    {
        if (pdwState == nullptr)
            return E_POINTER;
        Lock lock(TheMachine().mutex);
        *pdwState = mEndpoint->removed ? DEVICE_STATE_NOTPRESENT : mEndpoint->config.state;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataFlow(EDataFlow* pDataFlow) override
    {
        if (pDataFlow == nullptr)
            return E_POINTER;
        *pDataFlow = mEndpoint->config.flow;
        return S_OK;
    }

private:
    std::shared_ptr<Endpoint> mEndpoint;
};

// A fixed snapshot taken at enumeration: endpoints that arrive later are not included. The
// shared_ptrs keep the listed endpoints alive even after they leave the machine.
class Collection final : public ComObject<IMMDeviceCollection>
{
public:
    explicit Collection(std::vector<std::shared_ptr<Endpoint>> endpoints) : mEndpoints(std::move(endpoints)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        return Answer(riid, ppv, {&IID_IMMDeviceCollection});
    }
    HRESULT STDMETHODCALLTYPE GetCount(UINT* pcDevices) override
    {
        if (pcDevices == nullptr)
            return E_POINTER;
        *pcDevices = static_cast<UINT>(mEndpoints.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Item(UINT nDevice, IMMDevice** ppDevice) override
    {
        if (ppDevice == nullptr)
            return E_POINTER;
        *ppDevice = nullptr;
        MIXORA_COM_FAULT("IMMDeviceCollection::Item");
        if (nDevice >= mEndpoints.size())
            return E_INVALIDARG;
        *ppDevice = new Device(mEndpoints[nDevice]);
        return S_OK;
    }

private:
    std::vector<std::shared_ptr<Endpoint>> mEndpoints;
};

class Enumerator final : public ComObject<IMMDeviceEnumerator>
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        return Answer(riid, ppv, {&IID_IMMDeviceEnumerator});
    }
    HRESULT STDMETHODCALLTYPE EnumAudioEndpoints(EDataFlow dataFlow, DWORD dwStateMask,
                                                 IMMDeviceCollection** ppDevices) override
    {
        if (ppDevices == nullptr)
            return E_POINTER;
        *ppDevices = nullptr;
        MIXORA_COM_FAULT("IMMDeviceEnumerator::EnumAudioEndpoints");
        // eAll is accepted here, but the mask must be non-zero and use only DEVICE_STATEMASK_ALL
        // bits. For example, eRender with DEVICE_STATE_ACTIVE lists the active render endpoints.
        if ((dataFlow != eRender && dataFlow != eCapture && dataFlow != eAll) || dwStateMask == 0 ||
            (dwStateMask & ~DEVICE_STATEMASK_ALL) != 0)
            return E_INVALIDARG;
        auto& m = TheMachine();
        Lock lock(m.mutex);
        std::vector<std::shared_ptr<Endpoint>> list;
        // Endpoints are kept in the machine's order and filtered on the configured state, not on
        // the removed flag that GetState consults.
        for (auto& e : m.endpoints)
            if ((dataFlow == eAll || e->config.flow == dataFlow) && (e->config.state & dwStateMask) != 0)
                list.push_back(e);
        *ppDevices = new Collection(std::move(list));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDefaultAudioEndpoint(EDataFlow dataFlow, ERole role, IMMDevice** ppEndpoint) override
    {
        if (ppEndpoint == nullptr)
            return E_POINTER;
        *ppEndpoint = nullptr;
        MIXORA_COM_FAULT("IMMDeviceEnumerator::GetDefaultAudioEndpoint");
        // Unlike EnumAudioEndpoints, eAll is rejected here, and the role must lie between eConsole
        // and eCommunications.
        if ((dataFlow != eRender && dataFlow != eCapture) || role < eConsole || role > eCommunications)
            return E_INVALIDARG;
        auto& m = TheMachine();
        Lock lock(m.mutex);
        // The defaults table is indexed by flow and role. An id that no longer matches an
        // endpoint, or matches an inactive one, gives E_NOTFOUND.
        auto e = m.Find(m.defaults[dataFlow][role]);
        if (!e || !e->Active())
            return E_NOTFOUND;
        *ppEndpoint = new Device(e);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDevice(LPCWSTR pwstrId, IMMDevice** ppDevice) override
    {
        if (ppDevice == nullptr || pwstrId == nullptr)
            return E_POINTER;
        *ppDevice = nullptr;
        MIXORA_COM_FAULT("IMMDeviceEnumerator::GetDevice");
        auto& m = TheMachine();
        Lock lock(m.mutex);
        // A lookup by id finds the endpoint whatever its state, so inactive endpoints can be
        // opened too.
        auto e = m.Find(std::u16string(pwstrId, U16Length(pwstrId)));
        if (!e)
            return E_NOTFOUND;
        *ppDevice = new Device(e);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RegisterEndpointNotificationCallback(IMMNotificationClient* pClient) override
    {
        if (pClient == nullptr)
            return E_POINTER;
        MIXORA_COM_FAULT("IMMDeviceEnumerator::RegisterEndpointNotificationCallback");
        auto& m = TheMachine();
        Lock lock(m.mutex);
        // A client that is already registered is accepted without a second entry.
        for (auto& r : m.notificationClients)
            if (r->client == pClient)
                return S_OK;
        auto registration = std::make_shared<NotificationRegistration>();
        registration->client = pClient;
        m.notificationClients.push_back(std::move(registration));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE UnregisterEndpointNotificationCallback(IMMNotificationClient* pClient) override
    {
        if (pClient == nullptr)
            return E_POINTER;
        // found keeps the registration alive after it is erased, until RetireNotification has run.
        // An unknown client gives E_NOTFOUND.
        std::shared_ptr<NotificationRegistration> found;
        {
            auto& m = TheMachine();
            Lock lock(m.mutex);
            auto& list = m.notificationClients;
            for (auto it = list.begin(); it != list.end(); ++it)
            {
                if ((*it)->client == pClient)
                {
                    found = *it;
                    list.erase(it);
                    break;
                }
            }
        }
        if (!found)
            return E_NOTFOUND;
        RetireNotification(*found); // outside the machine's lock
        return S_OK;
    }
};

} // namespace

HRESULT CreateEnumerator(REFIID riid, void** ppv)
{
    // The new object's creation reference is dropped after QueryInterface. When the interface is
    // not supported, the object goes away and the failure is returned. Otherwise the caller holds
    // the reference that QueryInterface added.
    auto* enumerator = new Enumerator;
    const HRESULT hr = enumerator->QueryInterface(riid, ppv);
    enumerator->Release();
    return hr;
}

} // namespace mixora::platform
