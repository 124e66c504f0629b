/*
 * Turns MMDevice endpoint notifications into the observers' change. Init creates a device
 * enumerator and registers this object as its notification client; Deinit and the destructor
 * unregister it and release the enumerator. Only a state change to active, disabled, not present
 * or unplugged raises the change, while the other notifications are only traced or acknowledged.
 * The COM count is kept for the interface alone, since shared ownership decides the lifetime.
 */
#include "ZRAVDeviceObserverSubjectWindowsWASAPI.h"

#include "CZonScopeTrace.h"
#include "ZonLog.h"

#include "WinCom.h"

// Both Windows subjects log on one channel.
ZON_LOG_CHANNEL("ZRAVDeviceObserverSubjectWindowsDeviceManager");

ZRAVDeviceObserverSubjectWindowsWASAPI::ZRAVDeviceObserverSubjectWindowsWASAPI()
    // No keys of its own: the base table, shared with the other subjects.
    : ZRAVDeviceObserverSubject(kUnitName, ZRAVDeviceObserverSubject::GetMyObjectProperties())
{
}

ZRAVDeviceObserverSubjectWindowsWASAPI::~ZRAVDeviceObserverSubjectWindowsWASAPI()
{
    // Unregistering before the release stops the audio service from calling into an object that is
    // being destroyed.
    if (m_enumerator != nullptr)
    {
        m_enumerator->UnregisterEndpointNotificationCallback(this);
        m_enumerator->Release();
        m_enumerator = nullptr;
    }
}

ZRAVResult ZRAVDeviceObserverSubjectWindowsWASAPI::Init()
{
    ZRAVResult result = ZRAVUnit::Init();
    if (result.Failed())
        return result;
    IMMDeviceEnumerator* enumerator = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                                  reinterpret_cast<void**>(&enumerator));
    // When creation fails, any earlier enumerator and its registration stay in place.
    result.FromHresult(hr);
    if (FAILED(hr))
        return result;
    // A repeated Init unregisters from the earlier enumerator first, so this object is never
    // registered with two of them.
    if (m_enumerator != nullptr)
    {
        m_enumerator->UnregisterEndpointNotificationCallback(this);
        m_enumerator->Release();
    }
    m_enumerator = enumerator;
    // The registration's outcome becomes the result; the enumerator is kept even when registration
    // fails and is unregistered and released later.
    hr = m_enumerator->RegisterEndpointNotificationCallback(this);
    result.FromHresult(hr);
    return result;
}

void ZRAVDeviceObserverSubjectWindowsWASAPI::Deinit()
{
    if (m_enumerator != nullptr)
    {
        m_enumerator->UnregisterEndpointNotificationCallback(this);
        m_enumerator->Release();
        m_enumerator = nullptr;
    }
    ZRAVUnit::Deinit();
}

HRESULT ZRAVDeviceObserverSubjectWindowsWASAPI::QueryInterface(REFIID riid, void** ppvObject)
{
    if (ppvObject == nullptr)
        return E_POINTER;
    // Only IMMNotificationClient is served, and it is counted through AddRef as COM expects; any
    // other id gets E_NOINTERFACE and a null out pointer.
    if (IsEqualIID(riid, IID_IMMNotificationClient))
    {
        *ppvObject = static_cast<IMMNotificationClient*>(this);
        AddRef();
        return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
}

ULONG ZRAVDeviceObserverSubjectWindowsWASAPI::AddRef()
{
    return static_cast<ULONG>(++m_references);
}

ULONG ZRAVDeviceObserverSubjectWindowsWASAPI::Release()
{
    return static_cast<ULONG>(--m_references);
}

HRESULT ZRAVDeviceObserverSubjectWindowsWASAPI::OnDeviceStateChanged(LPCWSTR, DWORD dwNewState)
{
    ZON_SCOPE_TRACE("ZRAVDeviceObserverSubjectWindowsWASAPI::OnDeviceStateChanged");
    // Each of these four states raises the same change, with no regard to which endpoint or
    // whether it captures or renders.
    if (dwNewState == DEVICE_STATE_ACTIVE || dwNewState == DEVICE_STATE_DISABLED ||
        dwNewState == DEVICE_STATE_NOTPRESENT || dwNewState == DEVICE_STATE_UNPLUGGED)
        NotifyDeviceObservers(true);
    return S_OK;
}

HRESULT ZRAVDeviceObserverSubjectWindowsWASAPI::OnDeviceAdded(LPCWSTR)
{
    ZON_SCOPE_TRACE("ZRAVDeviceObserverSubjectWindowsWASAPI::OnDeviceAdded");
    // Only traced: additions, removals and default changes notify no observer.
    return S_OK;
}

HRESULT ZRAVDeviceObserverSubjectWindowsWASAPI::OnDeviceRemoved(LPCWSTR)
{
    ZON_SCOPE_TRACE("ZRAVDeviceObserverSubjectWindowsWASAPI::OnDeviceRemoved");
    return S_OK;
}

HRESULT ZRAVDeviceObserverSubjectWindowsWASAPI::OnDefaultDeviceChanged(EDataFlow, ERole, LPCWSTR)
{
    ZON_SCOPE_TRACE("ZRAVDeviceObserverSubjectWindowsWASAPI::OnDefaultDeviceChanged");
    return S_OK;
}

HRESULT ZRAVDeviceObserverSubjectWindowsWASAPI::OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY)
{
    return S_OK;
}
