#pragma once

// Watches the state of every audio endpoint. With kind 2 it fires once when
// one of the driver's endpoints becomes active while the driver's "Mic In"
// endpoint is present (again after "Mic In" has been reported not present);
// with kind 3 it fires on every state change of an endpoint that is not the
// driver's.
//
// The endpoint callbacks run on a thread of the audio service. They only
// read the endpoint and hand the rest to the manager's dispatcher, so the
// notifications fire on the host's thread. Dispatched work holds a weak
// reference and does nothing once the observer is gone or deinitialised;
// while the manager has no dispatcher, changes are dropped with a log line.
//
// Init needs COM initialised on the calling thread. The observer must be
// owned by a shared pointer.

#include "ZRMXDeviceObserverBase.h"

#include "WinMmDevice.h"

#include <atomic>
#include <cstdint>

constexpr size_t kZRMXEndpointTextUnits = 256; // 255 units and a terminator
constexpr size_t kZRMXEndpointFormatBytes = 40;

struct ZRMXEndpointInfo
{
    WCHAR endpointId[kZRMXEndpointTextUnits];
    WCHAR interfaceFriendlyName[kZRMXEndpointTextUnits];
    WCHAR deviceFriendlyName[kZRMXEndpointTextUnits];
    WCHAR deviceDescription[kZRMXEndpointTextUnits];
    WCHAR deviceInterfacePath[kZRMXEndpointTextUnits];
    uint32_t formFactor;
    uint8_t deviceFormat[kZRMXEndpointFormatBytes];
};

class ZRMXDeviceObserverWindowsWASAPI : public ZRMXDeviceObserverBase, public IMMNotificationClient
{
public:
    static constexpr const char* kObjectName = "Device Observer Windows (WASAPI)";

    ZRMXDeviceObserverWindowsWASAPI();
    ~ZRMXDeviceObserverWindowsWASAPI() override;

    // The enumerator, then the registration of this callback; the result
    // carries the first failing HRESULT.
    ZRAVResult Init() override;
    void Deinit() override;
    bool IsEndpointObserver() override { return true; }

    // Fills info (zeroed first) from the endpoint; the texts are cut to 255
    // units. E_POINTER without an endpoint or id, E_FAIL for an empty id,
    // STRSAFE_E_INSUFFICIENT_BUFFER for an id that does not fit, else the
    // first failing property read.
    static HRESULT GetEndpointInfo(IMMDevice* endpoint, ZRMXEndpointInfo* info);

    // A "Mic In" return is awaited (kind 2).
    bool IsPending() const { return m_pending.load(); }

    // IMMNotificationClient.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    // Counts only: the shared owner decides when the observer goes, and the
    // callback is unregistered before that.
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR pwstrDeviceId, DWORD dwNewState) override;
    HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR pwstrDeviceId) override;
    HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR pwstrDeviceId) override;
    HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR pwstrDefaultDeviceId) override;
    HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR pwstrDeviceId, const PROPERTYKEY key) override;

private:
    // Hands work to the manager's dispatcher; the work runs only while this
    // observer still exists and is initialised.
    void Dispatch(void (*work)(ZRMXDeviceObserverWindowsWASAPI& observer, DWORD state, const std::string& path),
                  DWORD state, const std::string& path);
    // Dispatched work, on the host's thread.
    static void VirtualDeviceStateChanged(ZRMXDeviceObserverWindowsWASAPI& observer, DWORD state,
                                          const std::string& path);
    static void ExternalDeviceStateChanged(ZRMXDeviceObserverWindowsWASAPI& observer, DWORD state,
                                           const std::string& path);
    void ReleaseEnumerator();

    IMMDeviceEnumerator* m_enumerator = nullptr;
    std::atomic<bool> m_pending{true};
    std::atomic<bool> m_live{false};
    std::atomic<int32_t> m_references{1};
};
