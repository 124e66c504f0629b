/*
 * Holds the Windows audio-client side that the capture and render units share: format conversion
 * helpers plus the lifecycle of COM, the endpoint enumerator, the stop and audio events and one
 * audio thread. InitWASAPI sets up COM, the enumerator, both events and the endpoint notification
 * registration. Once CheckFormat or the unit has marked a format agreed, StartWASAPI starts the
 * thread, which runs AudioThread under m_mutex, opens a shared-mode client on the stored device
 * format and hands it to the unit's StartAudioProcessing. StopWASAPI signals the stop event and
 * bumps a generation counter that tells the ending thread whether it was stopped on request;
 * DeinitWASAPI joins the thread and undoes InitWASAPI.
 */
#include "ZRAVAudioWASAPI.h"

#include "CZonScopeTrace.h"
#include "ZRAVDeviceCapabilitiesAudioCapture.h"
#include "ZRAVDevicePropertiesWASAPI.h"
#include "ZonLog.h"
#include "ZonSystem.h"

#include "WinCom.h"
#include "WinSync.h"

#include <cstring>

ZON_LOG_CHANNEL("ZRAVAudioWASAPI");

namespace ZRAVAudioFormatWindows
{
uint32_t GetBitsPerSample(const ZRAVAudioFormat& format)
{
    return format.GetSampleType().GetBitsPerSample();
}

ZRAVAudioSampleType BitsToSampleType(uint32_t bits)
{
    if (bits == 16)
        return ZRAVAudioSampleType(ZRAVAudioSampleType::Int16);
    if (bits == 32)
        return ZRAVAudioSampleType(ZRAVAudioSampleType::Float);
    return ZRAVAudioSampleType(ZRAVAudioSampleType::Unknown);
}

void GetAsWaveFormatEx(const ZRAVAudioFormat& format, WAVEFORMATEX& out)
{
    const uint32_t bits = GetBitsPerSample(format);
    out.wFormatTag = format.GetSampleType() == ZRAVAudioSampleType(ZRAVAudioSampleType::Float) ? WAVE_FORMAT_IEEE_FLOAT
                                                                                                 : WAVE_FORMAT_PCM;
    out.nChannels = static_cast<WORD>(format.GetNumChannels());
    out.nSamplesPerSec = format.GetSampleRate();
    out.wBitsPerSample = static_cast<WORD>(bits);
    // Block alignment is bytes per frame: two channels of 32-bit float give 8, and at 48000 Hz the
    // average rate becomes 384000 bytes per second.
    out.nBlockAlign = static_cast<WORD>(format.GetNumChannels() * bits / 8);
    out.nAvgBytesPerSec = format.GetSampleRate() * out.nBlockAlign;
    out.cbSize = 0;
}

WaveSampleCoding GetSampleCoding(const WAVEFORMATEXTENSIBLE& format)
{
    WORD tag = format.Format.wFormatTag;
    // SubFormat is read only when cbSize covers the 22 extension bytes; an extensible tag with a
    // shorter cbSize keeps that tag and ends as Unknown.
    if (tag == WAVE_FORMAT_EXTENSIBLE && format.Format.cbSize >= 22)
    {
        if (format.SubFormat == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT)
            tag = WAVE_FORMAT_IEEE_FLOAT;
        else if (format.SubFormat == KSDATAFORMAT_SUBTYPE_PCM)
            tag = WAVE_FORMAT_PCM;
        else
            return WaveSampleCoding::Unknown;
    }
    const WORD bits = format.Format.wBitsPerSample;
    if (tag == WAVE_FORMAT_IEEE_FLOAT)
        return bits == 32 ? WaveSampleCoding::Float32 : WaveSampleCoding::Unknown;
    if (tag == WAVE_FORMAT_PCM)
    {
        if (bits == 16)
            return WaveSampleCoding::Int16;
        if (bits == 32)
            return WaveSampleCoding::Int32;
    }
    return WaveSampleCoding::Unknown;
}
} // namespace ZRAVAudioFormatWindows

namespace
{
// The events start as INVALID_HANDLE_VALUE and are set to null after closing, so both values count
// as no handle.
bool IsRealHandle(HANDLE handle)
{
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}
} // namespace

ZRAVAudioWASAPI::ZRAVAudioWASAPI() : m_audioCapabilities(std::make_shared<ZRAVDeviceCapabilitiesAudioCapture>())
{
    ZON_SCOPE_TRACE("ZRAVAudioWASAPI::ZRAVAudioWASAPI");
}

// DeinitWASAPI already stops the thread. The second bounded stop takes the control lock, so it
// first waits for any StartWASAPI that holds that lock.
ZRAVAudioWASAPI::~ZRAVAudioWASAPI()
{
    ZON_SCOPE_TRACE("ZRAVAudioWASAPI::~ZRAVAudioWASAPI");
    DeinitWASAPI();
    std::lock_guard<std::mutex> control(m_audioThreadControl);
    m_audioThread.StopThread(10000, false);
}

WAVEFORMATEXTENSIBLE ZRAVAudioWASAPI::GetDeviceFormat() const
{
    CZonThreadMutexLock hold(m_descriptorMutex);
    return m_deviceFormat;
}

// Can be called again: the enumerator, the events and the registration are each created only while
// missing. The formats are cleared under the descriptor lock before anything else.
ZRAVResult ZRAVAudioWASAPI::InitWASAPI()
{
    {
        CZonThreadMutexLock hold(m_descriptorMutex);
        std::memset(&m_deviceFormat, 0, sizeof(m_deviceFormat));
        std::memset(&m_wantedFormat, 0, sizeof(m_wantedFormat));
    }
    ZRAVResult result(ZRAVResult::Ok);
    CZonThreadMutexLock hold(m_mutex);
    const HRESULT init = CoInitialize(nullptr);
    // Every successful CoInitialize, S_FALSE included, needs one CoUninitialize; m_coInitPending
    // keeps at most one outstanding, and DeinitWASAPI releases it.
    if (SUCCEEDED(init))
    {
        // An earlier InitWASAPI that was not balanced yet is balanced now.
        if (m_coInitPending)
            CoUninitialize();
        m_coInitPending = true;
    }
    m_coInitResult = init;

    if (!m_enumerator)
    {
        const HRESULT hr = CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                                            reinterpret_cast<void**>(&m_enumerator));
        result.FromHresult(hr);
    }
    if (result.Succeeded())
    {
        if (!IsRealHandle(m_stopEvent))
            m_stopEvent = CreateEventExW(nullptr, nullptr, 0, SYNCHRONIZE | EVENT_MODIFY_STATE);
        if (!IsRealHandle(m_audioEvent))
            m_audioEvent = CreateEventExW(nullptr, nullptr, 0, SYNCHRONIZE | EVENT_MODIFY_STATE);
        // A failed CreateEventExW returns null, which IsRealHandle rejects, so a missing event of
        // either kind fails the init.
        if (!IsRealHandle(m_stopEvent) || !IsRealHandle(m_audioEvent))
            result = ZRAVResult(ZRAVResult::ErrNullPointer);
    }
    // The flag records a successful registration: a repeated InitWASAPI does not register twice,
    // and DeinitWASAPI unregisters only what was registered.
    if (result.Succeeded() && !m_notificationRegistered)
    {
        const HRESULT hr = m_enumerator->RegisterEndpointNotificationCallback(this);
        result.FromHresult(hr);
        m_notificationRegistered = SUCCEEDED(hr);
    }
    return result;
}

void ZRAVAudioWASAPI::StopAudioThread()
{
    // The stop request goes before the stop event: a thread that resets the
    // event while it opens its stream still sees the request.
    m_audioThread.RequestStop();
    StopWASAPI();
    // On the audio thread itself the join is skipped, because a thread cannot wait for its own
    // end; its loop sees the stop request and returns.
    if (m_audioThread.GetThreadId() != ZonThread_GetCurrentThreadId())
    {
        std::lock_guard<std::mutex> control(m_audioThreadControl);
        m_audioThread.StopThread(10000, false);
    }
}

void ZRAVAudioWASAPI::DeinitWASAPI()
{
    // The audio thread calls the unit's GetDevice and StartAudioProcessing:
    // it ends here, while the unit is whole, and not in this destructor,
    // after the unit's own part is gone.
    StopAudioThread();
    // The audio thread holds m_mutex for its whole run, so taking it here also waits for a thread
    // that outlasted the bounded stop.
    CZonThreadMutexLock hold(m_mutex);
    // The unregister waits for a notification in flight, so none reaches
    // this object after it returns.
    if (m_enumerator && m_notificationRegistered)
        m_enumerator->UnregisterEndpointNotificationCallback(this);
    m_notificationRegistered = false;
    if (IsRealHandle(m_audioEvent))
        CloseHandle(m_audioEvent);
    if (IsRealHandle(m_stopEvent))
        CloseHandle(m_stopEvent);
    m_audioEvent = nullptr;
    m_stopEvent = nullptr;
    if (m_enumerator)
    {
        m_enumerator->Release();
        m_enumerator = nullptr;
    }
    if (m_coInitPending)
    {
        CoUninitialize();
        m_coInitPending = false;
    }
}

// The buffer length is stored even when nothing starts, so the next thread uses the latest value.
// With a run already started, or with no agreed format, it returns Ok and does nothing.
ZRAVResult ZRAVAudioWASAPI::StartWASAPI(uint64_t bufferLengthMs)
{
    m_bufferLengthMs.store(bufferLengthMs);
    if (m_started.load() || !m_formatAgreed.load())
        return ZRAVResult(ZRAVResult::Ok);
    m_started.store(true);
    // A previous run that was asked to stop is still leaving its loop: its
    // thread object can only start again once it has ended.
    std::unique_lock<std::mutex> control(m_audioThreadControl);
    if (m_audioThread.IsRunning())
        m_audioThread.StopThread(10000, false);
    // The generation current at start reaches the new thread through m_threadGeneration;
    // AudioThreadEntry compares it with m_runGeneration when the thread ends.
    m_threadGeneration.store(m_runGeneration.load());
    const bool threadStarted = m_audioThread.Start(&ZRAVAudioWASAPI::AudioThreadEntry, this, "ZRAVAudioWASAPI::AudioThread");
    control.unlock();
    if (!threadStarted)
    {
        ZON_ERR("ZRAVAudioWASAPI::StartWASAPI", "Unable to create audio thread");
        // Not started: a later StartWASAPI tries again.
        m_started.store(false);
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    }
    return ZRAVResult(ZRAVResult::Ok);
}

// Only signals and does not wait for the thread. The increment marks the running thread's run as
// stopped on request, so when it ends it leaves m_started to the next start.
ZRAVResult ZRAVAudioWASAPI::StopWASAPI()
{
    if (IsRealHandle(m_stopEvent))
        SetEvent(m_stopEvent);
    m_started.store(false);
    ++m_runGeneration;
    return ZRAVResult(ZRAVResult::Ok);
}

// Opens the endpoint through the unit's GetDevice on every call and activates a new client on it.
// The device reference is released here and the client reference passes to the caller; *client
// stays null on any failure.
ZRAVResult ZRAVAudioWASAPI::GetAudioClient(IAudioClient** client)
{
    if (!client)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    *client = nullptr;
    IMMDevice* device = nullptr;
    ZRAVResult result = GetDevice(&device);
    if (result.Failed())
        return result;
    if (!device)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    const HRESULT hr = device->Activate(IID_IAudioClient, CLSCTX_INPROC_SERVER, nullptr, reinterpret_cast<void**>(client));
    result.FromHresult(hr);
    if (result.Failed())
        result.LogError("%s", "GetAudioClient");
    device->Release();
    return result;
}

// Asks the endpoint about wanted in shared mode. S_OK copies wanted; S_FALSE with a proposal
// copies the proposal and sets *changed; any other answer is ErrInvalidFormat. Either success
// marks the format agreed, which StartWASAPI needs before it starts a thread.
ZRAVResult ZRAVAudioWASAPI::CheckFormat(const WAVEFORMATEXTENSIBLE* wanted, WAVEFORMATEXTENSIBLE* result, bool* changed)
{
    if (!wanted || !result || !changed)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    *changed = false;
    IAudioClient* client = nullptr;
    ZRAVResult outcome = GetAudioClient(&client);
    // Without a client, result gets the wanted format and the call fails, with GetAudioClient's
    // error when it reported one.
    if (!client)
    {
        *result = *wanted;
        return outcome.Failed() ? outcome : ZRAVResult(ZRAVResult::ErrNullPointer);
    }
    outcome = ZRAVResult(ZRAVResult::Ok);
    WAVEFORMATEX* closest = nullptr;
    const HRESULT hr = client->IsFormatSupported(AUDCLNT_SHAREMODE_SHARED, &wanted->Format, &closest);
    if (hr == S_OK)
    {
        *result = *wanted;
    }
    else if (hr == S_FALSE && closest)
    {
        // Zeroing first leaves the extensible fields empty when the proposal is a plain
        // WAVEFORMATEX, which is copied at its own smaller size.
        std::memset(result, 0, sizeof(*result));
        const size_t size = closest->wFormatTag == WAVE_FORMAT_EXTENSIBLE ? sizeof(WAVEFORMATEXTENSIBLE)
                                                                          : sizeof(WAVEFORMATEX);
        std::memcpy(result, closest, size);
        *changed = true;
    }
    else
    {
        outcome = ZRAVResult(ZRAVResult::ErrInvalidFormat);
    }
    if (closest)
        CoTaskMemFree(closest);
    client->Release();
    if (outcome.Succeeded())
        m_formatAgreed.store(true);
    outcome.Log("%s", "CheckFormat");
    return outcome;
}

// Example: the thread starts with generation 3. If it ends by itself, m_runGeneration is still 3
// and m_started is cleared; if StopWASAPI ran in the meantime, the count is 4 and the flag is left
// as any newer start set it.
uint32_t ZRAVAudioWASAPI::AudioThreadEntry(void* user)
{
    auto* self = static_cast<ZRAVAudioWASAPI*>(user);
    const uint64_t generation = self->m_threadGeneration.load();
    self->AudioThread();
    // A run that ended by itself (no client, no first samples, a lost
    // endpoint) clears the started flag, so the next start opens a new
    // stream; after a stop request (and maybe a new start) it stays.
    uint64_t expected = generation;
    if (self->m_runGeneration.compare_exchange_strong(expected, generation))
        self->m_started.store(false);
    return 0;
}

void ZRAVAudioWASAPI::AudioThread()
{
    CZonThreadMutexLock hold(m_mutex);
    // REFERENCE_TIME counts 100-nanosecond units, so the default 20 ms becomes 200000.
    const REFERENCE_TIME duration = static_cast<REFERENCE_TIME>(m_bufferLengthMs.load()) * 10000;
    IAudioClient* client = nullptr;
    GetAudioClient(&client);
    if (!client)
    {
        ZON_ERR("ZRAVAudioWASAPI::AudioThread", "Unable to retrieve audio client");
        return;
    }
    const bool loopback = m_loopback.load();
    const DWORD flags = loopback ? (AUDCLNT_STREAMFLAGS_LOOPBACK | AUDCLNT_STREAMFLAGS_NOPERSIST)
                                 : (AUDCLNT_STREAMFLAGS_EVENTCALLBACK | AUDCLNT_STREAMFLAGS_NOPERSIST);
    // The stop event is reset before the stream starts, so a signal left from an earlier stop does
    // not end this run at once; a stop during this run still ends it through the stop request.
    if (IsRealHandle(m_stopEvent))
        ResetEvent(m_stopEvent);
    const WAVEFORMATEXTENSIBLE format = GetDeviceFormat();
    const HRESULT init = client->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, duration, 0, &format.Format, nullptr);
    // Loopback streams are opened without the event callback and get no event handle; the unit's
    // loop polls them instead.
    if (init != AUDCLNT_E_ALREADY_INITIALIZED && !loopback)
        client->SetEventHandle(m_audioEvent);
    if (SUCCEEDED(client->Start()))
    {
        StartAudioProcessing(client);
        client->Stop();
    }
    client->Release();
}

// Answers only for IMMNotificationClient and adds a reference for the pointer it hands out.
HRESULT STDMETHODCALLTYPE ZRAVAudioWASAPI::QueryInterface(REFIID riid, void** ppvObject)
{
    if (!ppvObject)
        return E_POINTER;
    if (riid == IID_IMMNotificationClient)
    {
        *ppvObject = static_cast<IMMNotificationClient*>(this);
        AddRef();
        return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE ZRAVAudioWASAPI::AddRef()
{
    return static_cast<ULONG>(++m_refs);
}

// The object is never deleted here; the returned count is clamped at zero.
ULONG STDMETHODCALLTYPE ZRAVAudioWASAPI::Release()
{
    const int32_t count = --m_refs;
    return static_cast<ULONG>(count < 0 ? 0 : count);
}

// The descriptor is copied under the lock, and the lock is not held while the property unit runs
// Init. A failed Init leaves m_device and *device unchanged.
ZRAVResult ZRAVAudioWASAPI::OpenDeviceProperties(const std::shared_ptr<ZRAVUnit>& owner, const char* caller,
                                                 std::shared_ptr<ZRAVDevicePropertiesWASAPI>* device)
{
    ZRAVDeviceDescriptor descriptor;
    {
        CZonThreadMutexLock hold(m_descriptorMutex);
        descriptor = m_descriptor;
    }
    auto created = std::make_shared<ZRAVDevicePropertiesWASAPI>(descriptor, nullptr, owner, m_enumerator);
    const ZRAVResult result = created->Init();
    if (result.Failed())
    {
        ZON_WRN(caller, "mWASAPIDevice->Init() FAILED - %s", result.GetMessage().c_str());
        return result;
    }
    {
        CZonThreadMutexLock hold(m_descriptorMutex);
        m_device = created;
    }
    *device = std::move(created);
    return result;
}
