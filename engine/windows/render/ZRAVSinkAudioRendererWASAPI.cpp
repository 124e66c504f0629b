/*
 * Renders audio buffers to a WASAPI endpoint as an engine sink. Buffers arrive through PushBuffer
 * or a pin connection, and their timestamps are recorded in m_lastReceived. While Running, the
 * first buffer makes InitWithFormat agree a device format, check the buffer length, set the owned
 * converter's output format and start the stream; later buffers go to that converter.
 * StartAudioProcessing is the audio thread's loop: on each audio event it pulls period-sized
 * blocks from the converter at a renderer clock that follows received timestamps, and writes them
 * (or silence) into the endpoint buffer. Endpoint notifications store a path and run Reinit on one
 * background thread, which Deinit and the destructor wait for; m_descriptorMutex guards descriptor
 * and formats, m_mutex the converter.
 */
#include "ZRAVSinkAudioRendererWASAPI.h"

#include "CZonScopeTrace.h"
#include "KVCMap.h"
#include "KVCProperty.h"
#include "ZRAVAudioBuffer.h"
#include "ZRAVAudioConverter.h"
#include "ZRAVBufferLock.h"
#include "ZRAVBufferRAM.h"
#include "ZRAVConstants.h"
#include "ZRAVDeviceCapabilitiesAudioCapture.h"
#include "ZRAVDevicePropertiesWASAPI.h"
#include "ZRAVDuration.h"
#include "ZRAVFilterDelay.h"
#include "ZRAVManager.h"
#include "ZRAVPropertyKVPair.h"
#include "ZRAVQueueInterface.h"
#include "ZRAVSinkAudioRendererWaveform.h"
#include "ZRAVTimestamp.h"
#include "ZRAVUnitInputPin.h"
#include "ZonLog.h"
#include "ZonString.h"
#include "ZonSystem.h"

#include "WinCom.h"
#include "WinSync.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>

ZON_LOG_CHANNEL("ZRAVSinkAudioRendererWASAPI");

namespace
{
constexpr int kLogInfo = 2;
// How long a non-bridge stream start waits for initialisation and a first received buffer: half a
// second, in microseconds.
constexpr int64_t kFirstSamplesWaitUs = 500000;
// Largest allowed gap, 100 ms in microseconds, between the renderer clock and the last received
// timestamp before queued input is flushed and the clock jumps to the received time.
constexpr int64_t kDriftLimitUs = 100000;
// The drift check and alive report run on cycles 1, 51, 101 and so on, one cycle in every 50.
constexpr int kAliveCycles = 50;
// Beyond this many milliseconds the length does not fit the 100 ns units of
// a stream's buffer duration.
constexpr int64_t kMaxBufferLengthMs = INT64_MAX / 10000;

// Null gives an empty string, so a notification with a null id never equals a non-empty stored
// path.
std::string FromWide(LPCWSTR text)
{
    return text ? ZonString_Utf16ToUtf8(std::u16string(text)) : std::string();
}
} // namespace

// The wanted format defaults to 48 kHz stereo float with no channel mask. The alive pair is built
// here once, and the renderer makers are registered (only once per process) before the descriptor
// is marked as a render flow.
ZRAVSinkAudioRendererWASAPI::ZRAVSinkAudioRendererWASAPI(const ZRAVSinkConfiguration& configuration)
    : ZRAVSink("ZRAVSinkAudioRendererWASAPI", GetMyObjectProperties(), configuration, 1),
      m_formatConfiguration(48000, 2, ZRAVAudioSampleType(ZRAVAudioSampleType::Float), 0),
      m_log(ZRAVDuration::OneMinute(), kLogInfo), m_alivePair(KVCTypeBool, kZRAVKeyAudioRendererIsAlive)
{
    ZON_SCOPE_TRACE("ZRAVSinkAudioRendererWASAPI::ZRAVSinkAudioRendererWASAPI");
    ZRAVAudioRenderers_RegisterMakers();
    // 40 ms is also the fallback StreamBufferLength uses when no positive size is set.
    ZRAVSink::SetAudioBufferSize(40);
    CZonThreadMutexLock hold(m_descriptorMutex);
    m_descriptor.flow = ZRAVDeviceDescriptor::kFlowRender;
}

// Any running re-initialisation is joined first, so Reinit does not run while the unit is being
// torn down. A unit still initialised goes through the full DeinitRenderer; otherwise only the
// WASAPI part is released.
ZRAVSinkAudioRendererWASAPI::~ZRAVSinkAudioRendererWASAPI()
{
    ZON_SCOPE_TRACE("ZRAVSinkAudioRendererWASAPI::~ZRAVSinkAudioRendererWASAPI");
    WaitForReinit();
    if (GetUnitState() != ZRAVUnitState::Uninitialized)
    {
        ZON_WRN("ZRAVSinkAudioRendererWASAPI::~ZRAVSinkAudioRendererWASAPI", "Deinit called in destructor");
        DeinitRenderer();
    }
    else
    {
        DeinitWASAPI();
    }
    // WaitForReinit returns without joining when called on the re-init thread itself, so the
    // thread can still be joinable here.
    std::lock_guard<std::mutex> hold(m_reinitMutex);
    if (m_reinitThread.joinable())
    {
        // The last reference went on the re-initialisation thread itself.
        if (m_reinitThread.get_id() == std::this_thread::get_id())
            m_reinitThread.detach();
        else
            m_reinitThread.join();
    }
}

// The table is built once (function-local static) on top of the sink's own: mute, format
// configuration, device path, the read-only alive flag and an observer key, each bound to this
// class's setters and getters.
KVCMap* ZRAVSinkAudioRendererWASAPI::GetMyObjectProperties()
{
    using R = ZRAVSinkAudioRendererWASAPI;
    static KVCMap* table = KVCMap::Derive(
        ZRAVSink::GetMyObjectProperties(),
        [](KVCMap& map)
        {
            map.Add(new KVCBoolProperty<R>(kZRAVKeyAudioMute, KVCAccessReadWrite, &R::SetMute, &R::GetMute));
            map.Add(new KVCJsonProperty<R>(kZRAVKeyAudioFormatConfiguration, KVCAccessReadWrite,
                                           &R::SetFormatConfiguration, &R::GetFormatConfiguration));
            map.Add(new KVCStringProperty<R>(kZRAVKeyAudioRendererDevicePath, KVCAccessReadWrite, &R::SetDevicePath,
                                             &R::GetDevicePath));
            map.Add(new KVCBoolProperty<R>(kZRAVKeyAudioRendererIsAlive, KVCAccessReadOnly, nullptr, &R::GetIsAlive));
            map.Add(new KVOProperty(kZRAVKeyCommonObserver));
        });
    return table;
}

// Reads through m_converterView rather than m_converter, which the other methods touch only under
// m_mutex.
std::shared_ptr<ZRAVAudioConverter> ZRAVSinkAudioRendererWASAPI::GetConverter() const
{
    return m_converterView.Get();
}

std::string ZRAVSinkAudioRendererWASAPI::GetFormatConfiguration() const
{
    CZonThreadMutexLock hold(m_descriptorMutex);
    return m_formatConfiguration.ToJSON();
}

// A JSON configuration is always stored, but only a complete one (non-zero rate and channel count,
// positive sample type code) rewrites the device format's WAVEFORMATEX; a partial one leaves the
// previous device format.
void ZRAVSinkAudioRendererWASAPI::SetFormatConfiguration(const std::string& json)
{
    CZonThreadMutexLock hold(m_descriptorMutex);
    m_formatConfiguration.FromJSON(json);
    if (m_formatConfiguration.GetSampleRate() != 0 && m_formatConfiguration.GetNumChannels() != 0 &&
        m_formatConfiguration.GetSampleType().GetCode() > 0)
        ZRAVAudioFormatWindows::GetAsWaveFormatEx(m_formatConfiguration, m_deviceFormat.Format);
}

std::string ZRAVSinkAudioRendererWASAPI::GetDevicePath() const
{
    CZonThreadMutexLock hold(m_descriptorMutex);
    return m_descriptor.devicePath;
}

// An empty or unchanged path does nothing. A new path clears the cached capability name, stops
// default-endpoint following and forgets any refused buffer length, since the new endpoint may
// take it. The sink is then torn down and rebuilt, and when the owner unit is found by its ID this
// unit takes the owner's state.
void ZRAVSinkAudioRendererWASAPI::SetDevicePath(const std::string& path)
{
    {
        CZonThreadMutexLock hold(m_descriptorMutex);
        if (path.empty() || path == m_descriptor.devicePath)
            return;
        m_descriptor.devicePath = path;
        m_audioCapabilities->name.clear();
        m_useDefaultEndpoint.store(false);
    }
    m_refusedBufferLength.store(-1);
    if (IsInitialized())
        Deinit();
    InitSink(ZRAVPinMode::Passthrough);
    const std::string owner = GetOwnerObjectID();
    if (!owner.empty())
        if (std::shared_ptr<ZRAVUnit> unit = ZRAVManager::GetZRAVManager()->FindUnitByObjectID(owner))
            SetUnitState(unit->GetUnitState());
}

// A new size clears the cached refusal, so the next CheckBufferLength tries the endpoint again.
// The size reaches the stream only at the next Init or InitWithFormat, hence the warning when
// already initialised.
void ZRAVSinkAudioRendererWASAPI::SetAudioBufferSize(int64_t milliseconds)
{
    ZRAVSink::SetAudioBufferSize(milliseconds);
    m_refusedBufferLength.store(-1);
    if (IsInitialized())
        ZON_WRN("ZRAVSinkAudioRendererWASAPI::SetAudioBufferSizeMsec",
                "Configure audio buffer size for audio renderer before calling init");
}

// Order: WASAPI objects, a device-properties child unit, a buffer-length trial, the sink pins,
// then an owned audio converter created under m_mutex. Any failure goes through Deinit, so a
// failed Init leaves the unit uninitialised. m_lastReceived is reset so the audio thread waits for
// a fresh first buffer.
ZRAVResult ZRAVSinkAudioRendererWASAPI::Init()
{
    ZON_SCOPE_TRACE("ZRAVSinkAudioRendererWASAPI::Init");
    ZRAVResult result = InitWASAPI();
    if (result.Succeeded())
    {
        std::shared_ptr<ZRAVDevicePropertiesWASAPI> device;
        result = OpenDeviceProperties(GetSharedUnit(), "ZRAVSinkAudioRendererWASAPI::Init", &device);
        if (result.Succeeded())
        {
            AddChildUnit(device);
            ZRAVManager::GetZRAVManager()->AddFilterUnit(device);
        }
    }
    // A length that the endpoint does not take fails here, where the owner
    // hears of it, rather than giving a stream that never plays.
    m_refusedBufferLength.store(-1);
    if (result.Succeeded())
        result = CheckBufferLength(StreamBufferLength(), nullptr);
    if (result.Succeeded())
        result = InitSink(ZRAVPinMode::Passthrough);
    if (result.Succeeded())
    {
        CZonThreadMutexLock hold(m_mutex);
        ZRAVFilterConfiguration configuration;
        configuration.filterType = ZRAVFilterTypeAudioConverter;
        std::shared_ptr<ZRAVUnit> unit;
        result = ZRAVManager::GetZRAVManager()->CreateFilter(configuration, unit, GetSharedUnit(), true);
        if (result.Succeeded())
        {
            // A created unit that is not a ZRAVAudioConverter leaves m_converter null and fails
            // Init with ErrNullPointer.
            m_converter = std::dynamic_pointer_cast<ZRAVAudioConverter>(unit);
            m_converterView.Set(m_converter);
            if (!m_converter)
                result = ZRAVResult(ZRAVResult::ErrNullPointer);
        }
    }
    m_lastReceived.store(-1);
    if (result.Succeeded())
        SetInitialized(true);
    else
        Deinit();
    return result;
}

// The thread is moved out under m_reinitMutex and joined after the lock is released. Clearing
// m_reinitAgain first lets the thread stop after its current Reinit. On the re-init thread itself
// it returns at once, since a thread cannot join itself.
void ZRAVSinkAudioRendererWASAPI::WaitForReinit()
{
    std::thread thread;
    {
        std::lock_guard<std::mutex> hold(m_reinitMutex);
        if (!m_reinitThread.joinable() || m_reinitThread.get_id() == std::this_thread::get_id())
            return;
        m_reinitAgain.store(false);
        thread.swap(m_reinitThread);
    }
    thread.join();
}

// Marks the unit uninitialised first, so the audio loop and ProcessInputBuffer stop taking work.
// Then the converter goes, then the device-properties unit, then WASAPI, and last the base unit.
void ZRAVSinkAudioRendererWASAPI::DeinitRenderer()
{
    SetInitialized(false);
    {
        CZonThreadMutexLock hold(m_mutex);
        if (m_converter)
        {
            // The manager drops the converter only when this unit owns it. The view is cleared
            // before Deinit, so later GetConverter calls get null rather than a deinitialised
            // converter.
            if (m_converter->IsOwnedBy(GetSharedUnit()))
                ZRAVManager::GetZRAVManager()->RemoveUnit(m_converter);
            m_converterView.Set(nullptr);
            m_converter->Deinit();
            m_converter.reset();
        }
    }
    m_lastReceived.store(-1);
    // The device unit goes with the stream (the next Init makes a new one).
    std::shared_ptr<ZRAVDevicePropertiesWASAPI> device;
    {
        CZonThreadMutexLock hold(m_descriptorMutex);
        // m_device is swapped out under the lock and released outside it, so the device unit's
        // Deinit runs without m_descriptorMutex held.
        device.swap(m_device);
    }
    if (device)
    {
        ZRAVManager::GetZRAVManager()->RemoveFilterUnit(device);
        RemoveChildUnit(device);
        device->Deinit();
    }
    DeinitWASAPI();
    ZRAVUnit::Deinit();
}

// Any pending re-initialisation finishes first, so Reinit does not run alongside the teardown
// steps.
void ZRAVSinkAudioRendererWASAPI::Deinit()
{
    ZON_SCOPE_TRACE("ZRAVSinkAudioRendererWASAPI::Deinit");
    WaitForReinit();
    DeinitRenderer();
}

// Only Paused and Running are accepted; any other target gives ErrUnknown with no state change.
// Pausing stops the stream only when the base state really changed (OkNoDataChanged means already
// paused), and the stop's result is returned. Running only sets the state; the stream starts from
// the next buffer through InitWithFormat.
ZRAVResult ZRAVSinkAudioRendererWASAPI::SetUnitState(ZRAVUnitState target)
{
    if (target == ZRAVUnitState::Paused)
    {
        ZRAVResult result = ZRAVUnit::SetUnitState(ZRAVUnitState::Paused);
        if (result == ZRAVResult::OkNoDataChanged)
            return result;
        if (result.Succeeded())
        {
            ZON_INF("ZRAVSinkAudioRendererWASAPI::SetUnitState", "Pause Audio Renderer");
            return StopWASAPI();
        }
        return result;
    }
    if (target == ZRAVUnitState::Running)
        return ZRAVUnit::SetUnitState(ZRAVUnitState::Running);
    return ZRAVResult(ZRAVResult::ErrUnknown);
}

// The timestamp, in microseconds, is recorded before the buffer is passed on; the audio thread
// uses it to wait for first samples and to correct drift.
ZRAVResult ZRAVSinkAudioRendererWASAPI::PushBuffer(int32_t pin, const std::shared_ptr<ZRAVMediaBuffer>& buffer)
{
    if (!buffer)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    m_lastReceived.store(buffer->GetTimestamp().GetUSeconds());
    return ZRAVUnit::PushBuffer(pin, buffer);
}

ZRAVResult ZRAVSinkAudioRendererWASAPI::PushBuffer(const std::shared_ptr<ZRAVMediaBuffer>& buffer)
{
    return PushBuffer(0, buffer);
}

// Requires initialised, Running and a non-null buffer. While the stream is not started, the
// buffer's format starts it, and a buffer that is not an audio buffer or has no format fails.
// Buffers reach the converter only once a format is agreed; earlier ones return the result without
// being passed on.
ZRAVResult ZRAVSinkAudioRendererWASAPI::ProcessInputBuffer(const std::shared_ptr<ZRAVUnitPin>&, int32_t,
                                                           const std::shared_ptr<ZRAVMediaBuffer>& buffer)
{
    if (!IsInitialized())
        return ZRAVResult(ZRAVResult::ErrNotInitialized);
    if (GetUnitState() != ZRAVUnitState::Running)
        return ZRAVResult(ZRAVResult::ErrInvalidState);
    if (!buffer)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    // Buffers that come over a pin connection are timed here as well, so a
    // pin-fed type 5 unit does not wait for a first buffer forever.
    m_lastReceived.store(buffer->GetTimestamp().GetUSeconds());
    ZRAVResult result(ZRAVResult::Ok);
    if (!IsStarted())
    {
        auto audio = std::dynamic_pointer_cast<ZRAVAudioBuffer>(buffer);
        std::shared_ptr<ZRAVAudioFormat> format = audio ? audio->GetAudioFormat() : nullptr;
        if (!format)
            return ZRAVResult(ZRAVResult::ErrNullPointer);
        result = InitWithFormat(ZRAVAudioFormat(*format));
    }
    if (result.Succeeded() && IsFormatAgreed())
    {
        std::shared_ptr<ZRAVAudioConverter> converter = m_converterView.Get();
        if (!converter)
            return ZRAVResult(ZRAVResult::ErrNotInitialized);
        result = converter->PushBuffer(0, buffer);
    }
    return result;
}

// CheckFormat maps the wanted format to one the endpoint takes and reports whether it differs;
// that flag halves the starting block size in the audio loop. The buffer length is then tried with
// the agreed format, both formats are stored, the converter is told the agreed rate, channels and
// sample type, and StartWASAPI gets the length in milliseconds.
ZRAVResult ZRAVSinkAudioRendererWASAPI::InitWithFormat(const ZRAVAudioFormat& format)
{
    if (GetUnitState() != ZRAVUnitState::Running)
        return ZRAVResult(ZRAVResult::ErrInvalidState);
    m_log.Print("ZRAVSinkAudioRendererWASAPI::InitWithFormat", "%s", "InitWithFormat");
    WAVEFORMATEXTENSIBLE wanted{};
    ZRAVAudioFormatWindows::GetAsWaveFormatEx(format, wanted.Format);
    WAVEFORMATEXTENSIBLE agreed = GetDeviceFormat();
    bool changed = false;
    ZRAVResult result = CheckFormat(&wanted, &agreed, &changed);
    m_formatChanged.store(changed);
    if (result.Failed())
        return result;
    result = CheckBufferLength(StreamBufferLength(), &agreed.Format);
    if (result.Failed())
        return result;
    {
        CZonThreadMutexLock hold(m_descriptorMutex);
        m_deviceFormat = agreed;
        m_wantedFormat = wanted;
    }
    {
        CZonThreadMutexLock hold(m_mutex);
        if (!m_converter)
            return ZRAVResult(ZRAVResult::ErrNullPointer);
        // Widths other than 16 and 32 bits, such as 24, give Unknown as the converter's sample
        // type.
        const WORD bits = agreed.Format.wBitsPerSample;
        // 32-bit integer endpoints get float from the converter; the render
        // loop writes them as integers.
        const ZRAVAudioSampleType type(bits == 16   ? ZRAVAudioSampleType::Int16
                                       : bits == 32 ? ZRAVAudioSampleType::Float
                                                    : ZRAVAudioSampleType::Unknown);
        // Only WAVE_FORMAT_EXTENSIBLE carries a channel mask; other tags pass 0.
        const uint32_t mask = agreed.Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE ? agreed.dwChannelMask : 0;
        const ZRAVAudioFormatConfiguration target(agreed.Format.nSamplesPerSec, agreed.Format.nChannels, type, mask);
        m_converter->SetJsonProperty(kZRAVKeyAudioFormatConfiguration, target.ToJSON());
        // Bridge units size the converter's input queue for four buffer lengths: 40 ms gives
        // 160000 µs, which for 48 kHz stereo float input (8 bytes a frame) is 7680 frames, about
        // 61440 bytes.
        if (GetUnitType() == kUnitTypeBridge)
        {
            const int64_t length = StreamBufferLength();
            const int64_t bytes = format.GetSizeFromDuration(ZRAVDuration(length * 4000));
            if (std::shared_ptr<ZRAVUnitInputPin> pin = m_converter->GetInputPin(0))
                if (std::shared_ptr<ZRAVQueueInterface> queue = pin->GetQueue())
                    queue->EnsureSize(static_cast<int>(bytes));
        }
    }
    return StartWASAPI(static_cast<uint64_t>(StreamBufferLength()));
}

// The configured length in milliseconds, or 40 when the configured value is 0 or negative.
int64_t ZRAVSinkAudioRendererWASAPI::StreamBufferLength() const
{
    const int64_t length = GetAudioBufferSize();
    return length > 0 ? length : 40;
}

// The three results meaning the buffer duration itself was refused; only these are cached by
// CheckBufferLength.
bool ZRAVSinkAudioRendererWASAPI::IsBufferLengthRefusal(HRESULT hr)
{
    return hr == AUDCLNT_E_BUFFER_SIZE_ERROR || hr == AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED ||
           hr == AUDCLNT_E_BUFDURATION_PERIOD_NOT_EQUAL;
}

// Tries a shared, event-driven stream of the given length and caches a refusal. A repeat of the
// same refused length returns the stored HRESULT without touching the endpoint, until a path
// change, size change, Init or Reinit resets the cache to -1. Without an audio client it returns
// Ok. Example: 40 ms is 400000 units of 100 ns, which passes a 10 ms (100000) device period.
ZRAVResult ZRAVSinkAudioRendererWASAPI::CheckBufferLength(int64_t milliseconds, const WAVEFORMATEX* format)
{
    ZRAVResult result(ZRAVResult::Ok);
    if (m_refusedBufferLength.load() == milliseconds)
    {
        result.FromHresult(m_bufferLengthRefusal.load());
        return result;
    }
    IAudioClient* client = nullptr;
    if (GetAudioClient(&client).Failed() || !client)
        return result;
    HRESULT hr = S_OK;
    REFERENCE_TIME period = 0;
    WAVEFORMATEX* mix = nullptr;
    // Lengths above kMaxBufferLengthMs would overflow milliseconds * 10000, so they are refused
    // without a trial.
    if (milliseconds > kMaxBufferLengthMs)
        hr = AUDCLNT_E_BUFFER_SIZE_ERROR;
    else if (SUCCEEDED(client->GetDevicePeriod(&period, nullptr)) && milliseconds * 10000 < period)
        hr = AUDCLNT_E_BUFFER_SIZE_ERROR; // shorter than the period that each cycle writes
    else if (format || SUCCEEDED(client->GetMixFormat(&mix)))
        hr = client->Initialize(AUDCLNT_SHAREMODE_SHARED,
                                AUDCLNT_STREAMFLAGS_EVENTCALLBACK | AUDCLNT_STREAMFLAGS_NOPERSIST, milliseconds * 10000,
                                0, format ? format : mix, nullptr);
    if (mix)
        CoTaskMemFree(mix);
    client->Release();
    // Only the length is judged here: a trial that fails for another reason
    // (a format the endpoint does not take, a lost endpoint) leaves that to
    // the stream start, which reports it as such.
    if (!IsBufferLengthRefusal(hr))
        return result;
    m_bufferLengthRefusal.store(static_cast<int32_t>(hr));
    m_refusedBufferLength.store(milliseconds);
    ZON_ERR("ZRAVSinkAudioRendererWASAPI::CheckBufferLength",
            "The endpoint does not take an audio buffer of %lld ms (device period %.1f ms): hr = 0x%08X",
            static_cast<long long>(milliseconds), static_cast<double>(period) / 10000.0, static_cast<unsigned>(hr));
    result.FromHresult(hr);
    return result;
}

// Pauses, which stops the stream through SetUnitState, stops it once more directly, then restores
// the previous state unless it was Uninitialized. Always returns Ok.
ZRAVResult ZRAVSinkAudioRendererWASAPI::Reinit()
{
    // The endpoint may be another one now, or back with other limits.
    m_refusedBufferLength.store(-1);
    const ZRAVUnitState saved = GetUnitState();
    SetUnitState(ZRAVUnitState::Paused);
    StopWASAPI();
    if (saved != ZRAVUnitState::Uninitialized)
        SetUnitState(saved);
    return ZRAVResult(ZRAVResult::Ok);
}

// The thread holds only a weak reference and locks it each round, so a unit being destroyed ends
// the loop. A request while one runs sets m_reinitAgain and gives one more round; several requests
// in that time still give only one. A finished earlier thread is joined before a new one starts.
void ZRAVSinkAudioRendererWASAPI::ReinitAsync()
{
    std::weak_ptr<ZRAVUnit> weak = GetSharedUnit();
    if (weak.expired())
        return;
    std::lock_guard<std::mutex> hold(m_reinitMutex);
    if (m_reinitRunning.load())
    {
        // The running one goes round once more.
        m_reinitAgain.store(true);
        return;
    }
    if (m_reinitThread.joinable())
        m_reinitThread.join();
    m_reinitRunning.store(true);
    m_reinitAgain.store(false);
    m_reinitThread = std::thread(
        [this, weak]
        {
            do
            {
                std::shared_ptr<ZRAVUnit> unit = weak.lock();
                if (!unit)
                    break;
                Reinit();
            } while (m_reinitAgain.exchange(false));
            m_reinitRunning.store(false);
        });
}

// Unlike SetDevicePath, this neither tears the sink down nor stops default following; GetDevice
// reads the stored path on the next stream start.
void ZRAVSinkAudioRendererWASAPI::StorePathFromNotification(const std::string& path)
{
    CZonThreadMutexLock hold(m_descriptorMutex);
    m_descriptor.devicePath = path;
}

// Follows a new default console render endpoint only when the engine setting allows it, a path is
// set and the id differs; the id becomes the path and a background Reinit is requested. Other
// flows and roles, and ignored changes, still return S_OK.
HRESULT STDMETHODCALLTYPE ZRAVSinkAudioRendererWASAPI::OnDefaultDeviceChanged(EDataFlow flow, ERole role,
                                                                              LPCWSTR deviceId)
{
    ZON_SCOPE_TRACE("ZRAVSinkAudioRendererWASAPI::OnDefaultDeviceChanged");
    if (!deviceId)
        return E_POINTER;
    const ZRAVEngineSettings settings = ZRAVManager::GetZRAVManager()->GetEngineSettings();
    const std::string id = FromWide(deviceId);
    const std::string path = GetDevicePath();
    if (settings.autoDefaultAudioSelection && !path.empty() && id != path && flow == eRender && role == eConsole)
    {
        StorePathFromNotification(id);
        ReinitAsync();
    }
    return S_OK;
}

// When the stored endpoint becomes active again and the engine setting allows it, the path is
// written back unchanged and a background Reinit is requested.
HRESULT STDMETHODCALLTYPE ZRAVSinkAudioRendererWASAPI::OnDeviceStateChanged(LPCWSTR deviceId, DWORD newState)
{
    const ZRAVEngineSettings settings = ZRAVManager::GetZRAVManager()->GetEngineSettings();
    const std::string id = FromWide(deviceId);
    const std::string path = GetDevicePath();
    if (settings.autoRestartAudio && !path.empty() && id == path && newState == DEVICE_STATE_ACTIVE)
    {
        StorePathFromNotification(id);
        ReinitAsync();
    }
    return S_OK;
}

// Opens the endpoint named by the stored path, or the default console render endpoint when no path
// is set or default following is on. Without m_enumerator it fails with E_POINTER; *device is
// nulled first. On success the descriptor is refilled from the device.
ZRAVResult ZRAVSinkAudioRendererWASAPI::GetDevice(IMMDevice** device)
{
    ZON_SCOPE_TRACE("ZRAVSinkAudioRendererWASAPI::GetDevice");
    if (!device)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    *device = nullptr;
    ZRAVResult result;
    if (!m_enumerator)
    {
        result.FromHresult(E_POINTER);
        return result;
    }
    const std::string path = GetDevicePath();
    HRESULT hr;
    if (!path.empty() && !m_useDefaultEndpoint.load())
    {
        const std::u16string id = ZonString_Utf8ToUtf16(path);
        hr = m_enumerator->GetDevice(id.c_str(), device);
    }
    else
    {
        hr = m_enumerator->GetDefaultAudioEndpoint(eRender, eConsole, device);
    }
    if (SUCCEEDED(hr) && *device)
    {
        ZRAVDeviceDescriptor descriptor;
        if (SUCCEEDED(ZRAVDevicePropertiesWASAPI::FillDeviceDescriptor(*device, descriptor)))
        {
            CZonThreadMutexLock hold(m_descriptorMutex);
            // The default endpoint is followed by the stream, not stored as
            // the unit's path.
            if (m_useDefaultEndpoint.load())
                descriptor.devicePath = m_descriptor.devicePath;
            m_descriptor = descriptor;
        }
    }
    result.FromHresult(hr);
    if (result.Failed())
        result.LogError("%s", "GetDevice");
    return result;
}

void ZRAVSinkAudioRendererWASAPI::NotifyAlive(bool alive)
{
    // The pair is made once: the audio thread notifies without allocating.
    m_alivePair.value.boolValue = alive;
    NotifyPropertyObservers(m_alivePair);
}

// Fills frames * nBlockAlign bytes. A null block, mute, a failed lock or no data give silence.
// Otherwise data up to the block's size is copied and the rest zeroed; e.g. 480 stereo float
// frames need 3840 bytes, and a 3000-byte block leaves 840 bytes of silence.
void ZRAVSinkAudioRendererWASAPI::WriteBlock(BYTE* target, const std::shared_ptr<ZRAVAudioBuffer>& block,
                                             uint32_t frames, const WAVEFORMATEXTENSIBLE& format)
{
    const size_t bytes = static_cast<size_t>(frames) * format.Format.nBlockAlign;
    if (!block)
    {
        std::memset(target, 0, bytes);
        return;
    }
    // The caller keeps the block for the call: the hold takes no counts.
    ZRAVBufferRAM* ram = nullptr;
    ZRAVBufferLock lock(*block, ram);
    if (m_mute.load() || !lock.IsLocked() || !ram || !ram->GetData())
    {
        std::memset(target, 0, bytes);
        return;
    }
    const size_t available = static_cast<size_t>(ram->GetDataSize() > 0 ? ram->GetDataSize() : 0);
    // The converter delivers float for these endpoints, one float per 32-bit sample. Each is
    // scaled by 2^31 and clamped: 1.0 gives INT32_MAX, -1.0 gives INT32_MIN, 0.5 gives 1073741824.
    if (ZRAVAudioFormatWindows::GetSampleCoding(format) == ZRAVAudioFormatWindows::WaveSampleCoding::Int32)
    {
        // Never float bytes into an integer endpoint (full-scale noise).
        const size_t samples = std::min(bytes, available) / sizeof(float);
        const auto* in = reinterpret_cast<const float*>(ram->GetData());
        auto* out = reinterpret_cast<int32_t*>(target);
        for (size_t i = 0; i < samples; ++i)
        {
            const double v = static_cast<double>(in[i]) * 2147483648.0;
            out[i] = v >= 2147483647.0 ? INT32_MAX : v <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(v);
        }
        // float and int32_t are both 4 bytes, so the written part ends at samples * 4 and the rest
        // is zeroed.
        std::memset(target + samples * sizeof(float), 0, bytes - samples * sizeof(float));
        return;
    }
    const size_t copy = std::min(bytes, available);
    std::memcpy(target, ram->GetData(), copy);
    std::memset(target + copy, 0, bytes - copy);
}

// Audio thread body for one stream. Non-bridge units first wait up to half a second for
// initialisation and a first buffer. It then gets the render client and converter, joins the MMCSS
// "Audio" task and loops until stop. Returns the last pull's result, or ErrNotInitialized when
// nothing was ever written.
ZRAVResult ZRAVSinkAudioRendererWASAPI::StartAudioProcessing(IAudioClient* client)
{
    ZON_SCOPE_TRACE("ZRAVSinkAudioRendererWASAPI::StartAudioProcessing");
    if (!client)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    ZRAVResult running(ZRAVResult::ErrNotInitialized);
    // Stop is index 0, so WAIT_OBJECT_0 means stop and WAIT_OBJECT_0 + 1 means audio; with both
    // signalled the wait reports the stop.
    const HANDLE handles[2] = {m_stopEvent, m_audioEvent};
    const WAVEFORMATEXTENSIBLE format = GetDeviceFormat();
    const uint32_t rate = format.Format.nSamplesPerSec;
    // A zero rate would divide by zero in the cycle length below.
    if (rate == 0)
    {
        ZON_ERR("ZRAVSinkAudioRendererWASAPI::StartAudioProcessing", "Invalid device format");
        return ZRAVResult(ZRAVResult::ErrInvalidFormat);
    }
    const bool bridge = GetUnitType() == kUnitTypeBridge;
    if (!bridge)
    {
        const int64_t start = ZRAVTimestamp::Now().GetUSeconds();
        while (!(IsInitialized() && m_lastReceived.load() >= 0) &&
               ZRAVTimestamp::Now().GetUSeconds() - start <= kFirstSamplesWaitUs && !m_audioThread.IsStopRequested())
            Sleep(10);
        if (!(IsInitialized() && m_lastReceived.load() >= 0))
            return running;
        ZON_INF("ZRAVSinkAudioRendererWASAPI::StartAudioProcessing", "#### After wait for init and first samples.");
    }

    UINT32 bufferFrames = 0;
    IAudioRenderClient* render = nullptr;
    HRESULT hr = client->GetBufferSize(&bufferFrames);
    if (SUCCEEDED(hr))
        hr = client->GetService(IID_IAudioRenderClient, reinterpret_cast<void**>(&render));
    if (FAILED(hr) || !render)
    {
        ZON_ERR("ZRAVSinkAudioRendererWASAPI::StartAudioProcessing", "Unable to get new render client: hr = 0x%08X",
                static_cast<unsigned>(hr));
        if (render)
            render->Release();
        return running;
    }
    std::shared_ptr<ZRAVAudioConverter> converter = GetConverter();
    if (!converter)
    {
        render->Release();
        return running;
    }

    DWORD taskIndex = 0;
    HANDLE task = AvSetMmThreadCharacteristicsW(u"Audio", &taskIndex);
    if (!task)
        ZON_WRN("ZRAVSinkAudioRendererWASAPI::StartAudioProcessing", "Unable to enable MMCSS on routing thread: %d",
                static_cast<int>(GetLastError()));

    // One device period per pull; the endpoint refuses a block larger than
    // its free room, so a cycle waits while the room is smaller.
    uint32_t framesPerCycle = m_formatChanged.load() ? bufferFrames / 2 : bufferFrames;
    REFERENCE_TIME period = 0;
    if (SUCCEEDED(client->GetDevicePeriod(&period, nullptr)) && period > 0)
    {
        // Period in frames: 48000 Hz with a 10 ms period (100000 units) gives 480. It replaces the
        // block size only when smaller, e.g. below a 1056-frame buffer or its half, 528, after a
        // format change.
        const uint32_t periodFrames = static_cast<uint32_t>(static_cast<int64_t>(rate) * period / 10000000);
        if (periodFrames > 0 && periodFrames < framesPerCycle)
            framesPerCycle = periodFrames;
    }
    // Keeps the cycle length division and the write loop's step defined.
    if (framesPerCycle == 0)
        framesPerCycle = 1;
    m_framesPerCycle.store(framesPerCycle);
    // At these two rates the clock advances one cycle even when a pull fails.
    const bool oddRate = rate == 88200 || rate == 176400;
    // Integer maths: 48000 * 1000 / 480 = 100000, and 10^9 / 100000 = 10000 µs, a 10 ms cycle;
    // 44100 Hz with 441 frames also gives 10000 µs.
    const int64_t cycleUs = 1000000000LL / (static_cast<int64_t>(rate) * 1000 / framesPerCycle);
    const int64_t now = ZRAVTimestamp::Now().GetUSeconds();
    const int64_t last = m_lastReceived.load();
    ZON_INF("ZRAVSinkAudioRendererWASAPI::StartAudioProcessing",
            "#### Host time %.3f / last received sample %.3f / diff %.3f sec", static_cast<double>(now) / 1e6,
            static_cast<double>(last) / 1e6, static_cast<double>(now - last) / 1e6);
    // The clock starts at the last received timestamp, or now when nothing was received, as for
    // bridge units, which do not wait.
    int64_t rendererTime = last >= 0 ? last : now;
    m_rendererTime.store(rendererTime);
    m_statistics.StartVideoStatistics("ZRAVSinkAudioRendererWASAPI AudioThread", 60000, true);
    // Reported not alive until the first check cycle.
    NotifyAlive(false);
    uint64_t cycle = 0;

    // The first cycle runs at once: the endpoint gets its buffer before its
    // first period is due, so the stream does not start with an underrun.
    bool prefill = true;
    while (!m_audioThread.IsStopRequested() && IsInitialized())
    {
        if (!prefill)
        {
            const DWORD wait = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
            if (wait == WAIT_OBJECT_0)
                break;
            if (wait != WAIT_OBJECT_0 + 1)
            {
                // A failed wait backs off instead of spinning.
                Sleep(10);
                continue;
            }
        }
        prefill = false;
        ++cycle;
        if (cycle % kAliveCycles == 1)
        {
            if (!bridge)
            {
                const int64_t received = m_lastReceived.load();
                // E.g. received 5.000 s and renderer 5.150 s are 150 ms apart, beyond the limit,
                // so the queued input is flushed and the clock jumps to 5.000 s. Bridge units skip
                // this check.
                if (received >= 0 &&
                    (rendererTime < received - kDriftLimitUs || rendererTime > received + kDriftLimitUs))
                {
                    ZON_WRN("ZRAVSinkAudioRendererWASAPI::StartAudioProcessing",
                            "Audio renderer out of sync -> reset. Processor time: %s, renderer time: %s",
                            ZRAVDuration(received).ToString().c_str(), ZRAVDuration(rendererTime).ToString().c_str());
                    if (std::shared_ptr<ZRAVUnitInputPin> pin = converter->GetInputPin(0))
                        if (std::shared_ptr<ZRAVQueueInterface> queue = pin->GetQueue())
                            queue->Flush();
                    rendererTime = received;
                    m_rendererTime.store(rendererTime);
                }
            }
            NotifyAlive(true);
        }
        // As many whole periods as the endpoint has room for.
        for (uint32_t written = 0; written + framesPerCycle <= bufferFrames; written += framesPerCycle)
        {
            UINT32 padding = 0;
            // A failed padding query or too little free room ends this wake; the rest is written
            // on a later event.
            if (FAILED(client->GetCurrentPadding(&padding)) || bufferFrames - padding < framesPerCycle)
                break;
            BYTE* target = nullptr;
            if (FAILED(render->GetBuffer(framesPerCycle, &target)) || !target)
                break;
            running = ZRAVResult(ZRAVResult::Ok);
            std::shared_ptr<ZRAVAudioBuffer> block;
            {
                ZRAVResult pulled(ZRAVResult::Ok);
                // Non-bridge units request a cycle at the renderer clock before pulling; bridge
                // units only pull.
                if (!bridge)
                    pulled = converter->RequestAudioFrame(ZRAVTimestamp(rendererTime), ZRAVDuration(cycleUs), -1);
                if (pulled.Succeeded())
                    pulled = converter->PullAudioFrame(ZRAVTimestamp(rendererTime), &block, framesPerCycle, -1);
                // The clock moves one cycle per successful pull, so a failed pull asks for the
                // same time again next wake.
                if (pulled.Succeeded() || oddRate)
                {
                    rendererTime += cycleUs;
                    m_rendererTime.store(rendererTime);
                }
                running = pulled;
            }
            // A stop request during the pull writes silence for this block instead of the pulled
            // data.
            if (m_audioThread.IsStopRequested())
                running = ZRAVResult(ZRAVResult::ErrNotInitialized);
            WriteBlock(target, running.Succeeded() ? block : nullptr, framesPerCycle, format);
            render->ReleaseBuffer(framesPerCycle, 0);
            m_statistics.AddSample(static_cast<int32_t>(framesPerCycle), 0);
            if (running == ZRAVResult::ErrNoData)
            {
                // Starved: the rest of this cycle's room stays for later.
                break;
            }
        }
        // Counts wakes, not written blocks.
        ++m_cycleCount;
    }
    m_statistics.StopVideoStatistics();
    if (task)
        AvRevertMmThreadCharacteristics(task);
    // Reached on every loop exit, so MMCSS is reverted and the render client released.
    render->Release();
    return running;
}

// std::call_once makes registration happen once per process. Audio filter makers are registered
// first; the WASAPI and WASAPI-direct sink types both make this class.
void ZRAVAudioRenderers_RegisterMakers()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       ZRAVAudioFilters_RegisterMakers();
                       ZRAVManager* manager = ZRAVManager::GetZRAVManager();
                       auto wasapi = [](const ZRAVSinkConfiguration& c) -> std::shared_ptr<ZRAVUnit>
                       { return std::make_shared<ZRAVSinkAudioRendererWASAPI>(c); };
                       manager->RegisterSinkMaker(ZRAVSinkTypeAudioRendererWASAPI, wasapi);
                       manager->RegisterSinkMaker(ZRAVSinkTypeAudioRendererWASAPIDirect, wasapi);
                       manager->RegisterSinkMaker(ZRAVSinkTypeAudioRendererWaveform,
                                                  [](const ZRAVSinkConfiguration& c) -> std::shared_ptr<ZRAVUnit>
                                                  { return std::make_shared<ZRAVSinkAudioRendererWaveform>(c); });
                   });
}
