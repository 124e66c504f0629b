#pragma once

// Reports every state change of every audio endpoint (capture or render),
// as the MMDevice API announces it. The notifications run on threads of
// the audio service; they only raise the internal change.
//
// Init needs COM initialised on the calling thread.

#include "ZRAVDeviceObserverSubject.h"

#include "WinMmDevice.h"

#include <atomic>

class ZRAVDeviceObserverSubjectWindowsWASAPI : public ZRAVDeviceObserverSubject, public IMMNotificationClient
{
public:
    static constexpr const char* kUnitName = "Device Observer Subject (WASAPI)";

    ZRAVDeviceObserverSubjectWindowsWASAPI();
    ~ZRAVDeviceObserverSubjectWindowsWASAPI() override;

    // The unit's Init, then the enumerator and the notification
    // registration; the first failure is the result.
    ZRAVResult Init() override;
    void Deinit() override;

    // IMMNotificationClient.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    // Counts only: the subject lives in shared ownership, which decides
    // when it goes.
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR pwstrDeviceId, DWORD dwNewState) override;
    HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR pwstrDeviceId) override;
    HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR pwstrDeviceId) override;
    HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR pwstrDefaultDeviceId) override;
    HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR pwstrDeviceId, const PROPERTYKEY key) override;

private:
    IMMDeviceEnumerator* m_enumerator = nullptr;
    std::atomic<int32_t> m_references{1};
};
