/*
 * Captures audio from one Windows endpoint, either a capture device or, in loopback mode, a render
 * device, and sends it into the unit graph as audio buffers. InitSource sets up the Windows base,
 * the endpoint's property unit, the optional delay filter, converter and level meter, and adopts
 * the endpoint's mix format as the agreed device format. Setting the state to Running starts the
 * audio thread, whose StartAudioProcessing loop reads packets and passes each to DeliverPacket.
 * When a delay filter exists, buffers go to it and come back through OnMediaBuffer to the meter
 * and to the converter or output pin. A sample clock, an origin plus frames over the rate, stamps
 * every buffer.
 */
#include "ZRAVSourceAudioCaptureWASAPI.h"

#include "CZonScopeTrace.h"
#include "KVCMap.h"
#include "KVCProperty.h"
#include "ZRAVAudioBuffer.h"
#include "ZRAVBufferRAM.h"
#include "ZRAVConstants.h"
#include "ZRAVDeviceCapabilitiesAudioCapture.h"
#include "ZRAVDevicePropertiesWASAPI.h"
#include "ZRAVFilterDelay.h"
#include "ZRAVManager.h"
#include "ZRAVQueueInterface.h"
#include "ZRAVSinkAudioRendererWASAPI.h"
#include "ZRAVTimestamp.h"
#include "ZRAVUnitOutputPin.h"
#include "ZonLog.h"
#include "ZonString.h"

#include "WinCom.h"
#include "WinSync.h"

#include <cstring>

ZON_LOG_CHANNEL("ZRAVSourceAudioCaptureWASAPI");

namespace
{
constexpr const char* kUnitName = "ZRAVSourceAudioCaptureWASAPI";

std::string DescriptorText(const ZRAVDeviceDescriptor& descriptor)
{
    return descriptor.deviceName + " <" + descriptor.devicePath + ">";
}
} // namespace

// The unit type selects loopback mode. The device path starts from the engine's mic settings, and
// a loopback unit looks its endpoint up among render devices.
ZRAVSourceAudioCaptureWASAPI::ZRAVSourceAudioCaptureWASAPI(int32_t unitType)
    : ZRAVSource(kUnitName, GetMyObjectProperties(), ZRAVSourceKind{}, 1), m_unitType(unitType)
{
    ZON_SCOPE_TRACE("ZRAVSourceAudioCaptureWASAPI::ZRAVSourceAudioCaptureWASAPI");
    ZRAVAudioRenderers_RegisterMakers();
    m_loopback.store(unitType == kUnitTypeLoopback);
    // 40 is also the buffer length SetUnitState falls back to when the stored size is not
    // positive.
    SetAudioBufferSize(40);
    {
        CZonThreadMutexLock hold(m_descriptorMutex);
        m_descriptor.devicePath = ZRAVManager::GetZRAVManager()->GetEngineSettings().micSource.sourceDevicePath;
        m_descriptor.flow = m_loopback.load() ? ZRAVDeviceDescriptor::kFlowRender : ZRAVDeviceDescriptor::kFlowCapture;
        ZON_INF("ZRAVSourceAudioCaptureWASAPI::ZRAVSourceAudioCaptureWASAPI", "#### MIC: Device %s",
                DescriptorText(m_descriptor).c_str());
    }
}

ZRAVSourceAudioCaptureWASAPI::~ZRAVSourceAudioCaptureWASAPI()
{
    ZON_SCOPE_TRACE("ZRAVSourceAudioCaptureWASAPI::~ZRAVSourceAudioCaptureWASAPI");
    // A unit that is still initialised is torn down in full; otherwise only the Windows part is
    // released.
    if (GetUnitState() != ZRAVUnitState::Uninitialized)
    {
        ZON_WRN("ZRAVSourceAudioCaptureWASAPI::~ZRAVSourceAudioCaptureWASAPI", "Deinit called in destructor");
        DeinitCapture();
    }
    else
    {
        // Only the Windows side may still be open (a failed start).
        DeinitWASAPI();
    }
}

// The table is built once, on the first call, from the parent's map plus a read-write device path
// property bound to SetDevicePath and GetDevicePath.
KVCMap* ZRAVSourceAudioCaptureWASAPI::GetMyObjectProperties()
{
    using S = ZRAVSourceAudioCaptureWASAPI;
    static KVCMap* table = KVCMap::Derive(ZRAVSource::GetMyObjectProperties(),
                                          [](KVCMap& map) {
                                              map.Add(new KVCStringProperty<S>(kZRAVKeyDevicePath, KVCAccessReadWrite,
                                                                               &S::SetDevicePath, &S::GetDevicePath));
                                          });
    return table;
}

std::shared_ptr<ZRAVDevicePropertiesWASAPI> ZRAVSourceAudioCaptureWASAPI::GetDeviceUnit() const
{
    CZonThreadMutexLock hold(m_descriptorMutex);
    return m_device;
}

ZRAVResult ZRAVSourceAudioCaptureWASAPI::InitSource(ZRAVPinMode outputMode)
{
    ZON_SCOPE_TRACE("ZRAVSourceAudioCaptureWASAPI::InitSource");
    // Kept so that SetDevicePath can run InitSource again with the same mode.
    m_lastOutputMode.store(outputMode);
    ZRAVResult result = InitWASAPI();
    if (result.Succeeded())
    {
        std::shared_ptr<ZRAVDevicePropertiesWASAPI> device;
        result = OpenDeviceProperties(GetSharedUnit(), "ZRAVSourceAudioCaptureWASAPI::InitSource", &device);
        if (result.Succeeded())
        {
            AddChildUnit(device);
            ZRAVManager::GetZRAVManager()->AddFilterUnit(device);
        }
    }
    if (result.Succeeded())
        result = ZRAVSource::InitSource(outputMode);
    // Plain capture units skip the delay filter and the converter; units of any other type get
    // both.
    if (m_unitType == kUnitTypeCapture)
    {
        ZON_INF("ZRAVSourceAudioCaptureWASAPI::InitSource", "Source is configured for low latency");
    }
    else
    {
        if (result.Succeeded())
            result = CreateDelayFilter();
        if (result.Succeeded())
        {
            // ErrUnknownUnit is the only converter error that does not fail the init.
            const ZRAVResult converter = CreateAudioConverter();
            // Without a converter maker the delayed buffers leave unconverted.
            if (converter == ZRAVResult::ErrUnknownUnit)
                ZON_WRN("ZRAVSourceAudioCaptureWASAPI::InitSource", "No audio converter available");
            else
                result = converter;
        }
    }
    if (result.Succeeded())
        result = CreateLevelmeter();
    if (result.Failed())
        result.LogError("%s", "ZRAVSourceAudioCaptureWASAPI::InitSource");
    {
        // The chain snapshot is refreshed even after a failure, from whatever child slots exist.
        // The audio thread reads the three units through GetChain, and they are stored together as
        // one Chain value.
        Chain chain;
        chain.delay = GetChildUnitSlot(kSlotDelayFilter).Get();
        chain.meter = GetChildUnitSlot(kSlotLevelmeter).Get();
        chain.converter = GetChildUnitSlot(kSlotAudioConverter).Get();
        m_chain.Set(chain);
    }
    // The mix format becomes the format the shared-mode client is later initialised with. Only an
    // extensible tag copies the extensible size, and success here marks the format agreed, so
    // StartWASAPI can start without a CheckFormat call.
    if (result.Succeeded())
    {
        IAudioClient* client = nullptr;
        const ZRAVResult clientResult = GetAudioClient(&client);
        if (clientResult.Failed())
            clientResult.LogError("%s", "ZRAVSourceAudioCaptureWASAPI::InitSource, GetAudioClient");
        if (client)
        {
            WAVEFORMATEX* mix = nullptr;
            if (SUCCEEDED(client->GetMixFormat(&mix)) && mix)
            {
                CZonThreadMutexLock hold(m_descriptorMutex);
                std::memset(&m_deviceFormat, 0, sizeof(m_deviceFormat));
                const size_t size =
                    mix->wFormatTag == WAVE_FORMAT_EXTENSIBLE ? sizeof(WAVEFORMATEXTENSIBLE) : sizeof(WAVEFORMATEX);
                std::memcpy(&m_deviceFormat, mix, size);
                m_formatAgreed.store(true);
            }
            if (mix)
                CoTaskMemFree(mix);
            client->Release();
        }
    }
    if (result.Succeeded())
    {
        SetInitialized(true);
    }
    else
    {
        // Deinit undoes whatever part of the setup succeeded before the error is returned.
        ZON_ERR("ZRAVSourceAudioCaptureWASAPI::InitSource", "Initialization failed - calling Deinit()");
        Deinit();
        ZON_ERR("ZRAVSourceAudioCaptureWASAPI::InitSource", "Initialization failed with %s", result.toString().c_str());
    }
    return result;
}

ZRAVSourceAudioCaptureWASAPI::Chain ZRAVSourceAudioCaptureWASAPI::GetChain() const
{
    return m_chain.Get();
}

// Clearing the initialised flag first ends the capture loop's IsInitialized test, and clearing the
// chain empties the routing. The property unit is detached and deinitialised outside the
// descriptor lock. DeinitWASAPI then joins the audio thread before the source base is torn down.
void ZRAVSourceAudioCaptureWASAPI::DeinitCapture()
{
    SetInitialized(false);
    m_chain.Set(Chain());
    std::shared_ptr<ZRAVDevicePropertiesWASAPI> device;
    {
        CZonThreadMutexLock hold(m_descriptorMutex);
        // Swapping under the lock empties m_device for GetDeviceUnit before the unit is removed
        // from the manager.
        device.swap(m_device);
    }
    if (device)
    {
        ZRAVManager::GetZRAVManager()->RemoveFilterUnit(device);
        RemoveChildUnit(device);
        device->Deinit();
    }
    DeinitWASAPI();
    ZRAVSource::Deinit();
}

void ZRAVSourceAudioCaptureWASAPI::Deinit()
{
    ZON_SCOPE_TRACE("ZRAVSourceAudioCaptureWASAPI::Deinit");
    DeinitCapture();
}

ZRAVResult ZRAVSourceAudioCaptureWASAPI::SetUnitState(ZRAVUnitState target)
{
    if (target == ZRAVUnitState::Paused)
    {
        ZRAVResult result = ZRAVUnit::SetUnitState(ZRAVUnitState::Paused);
        // OkNoDataChanged from the base is returned as it is, and the stream is left untouched.
        if (result == ZRAVResult::OkNoDataChanged)
            return result;
        if (result.Succeeded())
        {
            ZON_INF("ZRAVSourceAudioCaptureWASAPI::SetUnitState", "Pause Audio Capturer");
            // The stop request is raised before StopWASAPI signals the event, the order
            // StopAudioThread keeps too; the thread is not joined here.
            m_audioThread.RequestStop();
            return StopWASAPI();
        }
        return result;
    }
    if (target == ZRAVUnitState::Running)
    {
        const int64_t length = GetAudioBufferSize();
        // While no format is agreed or a run is already on, StartWASAPI only stores the length;
        // the base state changes only when it succeeds.
        ZRAVResult result = StartWASAPI(static_cast<uint64_t>(length > 0 ? length : 40));
        if (result.Succeeded())
            result = ZRAVUnit::SetUnitState(ZRAVUnitState::Running);
        return result;
    }
    // Any state other than Paused or Running is refused.
    return ZRAVResult(ZRAVResult::ErrUnknown);
}

void ZRAVSourceAudioCaptureWASAPI::SetAudioGain(double gain)
{
    if (std::shared_ptr<ZRAVDevicePropertiesWASAPI> device = GetDeviceUnit())
    {
        // The same gain goes to channels 0 and 1; without a property unit nothing happens.
        device->SetChannelVolume(0, static_cast<float>(gain));
        device->SetChannelVolume(1, static_cast<float>(gain));
    }
}

// Reads channel 0 only and returns 0.0 without a property unit.
double ZRAVSourceAudioCaptureWASAPI::GetAudioGain() const
{
    std::shared_ptr<ZRAVDevicePropertiesWASAPI> device = GetDeviceUnit();
    if (!device)
        return 0.0;
    float level = 0.0f;
    device->GetChannelVolume(0, level);
    return level;
}

void ZRAVSourceAudioCaptureWASAPI::SetSourceStartTime(int64_t microseconds)
{
    // -1 means now.
    ZRAVSource::SetSourceStartTime(microseconds == -1 ? ZRAVTimestamp::Now().GetUSeconds() : microseconds);
    Resync();
}

// Restarts the sample clock at the source start time and flushes what is queued on the output pin.
void ZRAVSourceAudioCaptureWASAPI::Resync()
{
    m_clockFrames.store(0);
    m_clockOrigin.store(GetSourceStartTime());
    if (std::shared_ptr<ZRAVUnitOutputPin> pin = GetOutputPin(0))
        if (std::shared_ptr<ZRAVQueueInterface> queue = pin->GetQueue())
            queue->Flush();
}

// Microseconds after the origin: 48000 frames at 48000 Hz add 1000000. A negative origin means the
// clock has not started, and -1 is returned; a rate of 0 is read as 1.
int64_t ZRAVSourceAudioCaptureWASAPI::GetCaptureClock() const
{
    const int64_t origin = m_clockOrigin.load();
    if (origin < 0)
        return -1;
    const uint64_t rate = m_clockRate.load();
    return origin + static_cast<int64_t>(m_clockFrames.load() * 1000000ull / (rate ? rate : 1));
}

// An empty or unchanged path is ignored. A new one clears the cached capability name,
// re-initialises on the new endpoint with the last output mode, and then applies the owner unit's
// state again, so a running owner starts capture; states other than Paused and Running are refused
// by SetUnitState.
void ZRAVSourceAudioCaptureWASAPI::SetDevicePath(const std::string& path)
{
    {
        CZonThreadMutexLock hold(m_descriptorMutex);
        if (path.empty() || path == m_descriptor.devicePath)
            return;
        m_descriptor.devicePath = path;
        m_audioCapabilities->name.clear();
    }
    if (IsInitialized())
        Deinit();
    InitSource(m_lastOutputMode.load());
    ZRAVManager* manager = ZRAVManager::GetZRAVManager();
    const std::string owner = GetOwnerObjectID();
    if (!owner.empty())
        if (std::shared_ptr<ZRAVUnit> unit = manager->FindUnitByObjectID(owner))
            SetUnitState(unit->GetUnitState());
}

std::string ZRAVSourceAudioCaptureWASAPI::GetDevicePath() const
{
    CZonThreadMutexLock hold(m_descriptorMutex);
    return m_descriptor.devicePath;
}

// With a device path the endpoint is opened by its id, converted to UTF-16. With none it takes the
// default endpoint: render in the communications role for loopback, capture in the console role
// otherwise. Without an enumerator it fails with E_POINTER.
ZRAVResult ZRAVSourceAudioCaptureWASAPI::GetDevice(IMMDevice** device)
{
    ZON_SCOPE_TRACE("ZRAVSourceAudioCaptureWASAPI::GetDevice");
    if (!device)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    *device = nullptr;
    ZRAVResult result;
    if (!m_enumerator)
    {
        result.FromHresult(E_POINTER);
        return result;
    }
    ZRAVDeviceDescriptor descriptor;
    {
        CZonThreadMutexLock hold(m_descriptorMutex);
        descriptor = m_descriptor;
    }
    HRESULT hr;
    if (!descriptor.devicePath.empty())
    {
        ZON_INF("ZRAVSourceAudioCaptureWASAPI::GetDevice", "#### MIC: Device %s", DescriptorText(descriptor).c_str());
        const std::u16string id = ZonString_Utf8ToUtf16(descriptor.devicePath);
        hr = m_enumerator->GetDevice(id.c_str(), device);
        if (FAILED(hr))
            ZON_ERR("ZRAVSourceAudioCaptureWASAPI::GetDevice",
                    "#### MIC: IMMDeviceEnumerator::::GetDevice() failed with hr = 0x%08X", static_cast<unsigned>(hr));
    }
    else
    {
        ZON_INF("ZRAVSourceAudioCaptureWASAPI::GetDevice", "#### MIC: use default device");
        hr = m_loopback.load() ? m_enumerator->GetDefaultAudioEndpoint(eRender, eCommunications, device)
                               : m_enumerator->GetDefaultAudioEndpoint(eCapture, eConsole, device);
        if (FAILED(hr))
            ZON_ERR("ZRAVSourceAudioCaptureWASAPI::GetDevice",
                    "#### MIC: IMMDeviceEnumerator::GetDefaultAudioEndpoint() failed with hr = 0x%08X",
                    static_cast<unsigned>(hr));
    }
    result.FromHresult(hr);
    return result;
}

// Turns one packet into a buffer of the same byte length, frames times nBlockAlign: 480 stereo
// float frames give 3840 bytes. The timestamp is read before this packet's frames are added to the
// clock, so it marks the packet's first frame.
void ZRAVSourceAudioCaptureWASAPI::DeliverPacket(const BYTE* data, UINT32 frames, DWORD flags,
                                                 const WAVEFORMATEXTENSIBLE& format)
{
    using ZRAVAudioFormatWindows::WaveSampleCoding;
    const WaveSampleCoding coding = ZRAVAudioFormatWindows::GetSampleCoding(format);
    const uint32_t channels = format.Format.nChannels;
    const uint32_t rate = format.Format.nSamplesPerSec;
    const ZRAVTimestamp timestamp(GetCaptureClock());

    // 32-bit integer endpoints are delivered as float: the framework's
    // buffers know only 16-bit integer and float samples.
    ZRAVAudioSampleType type(ZRAVAudioSampleType::Unknown);
    if (coding == WaveSampleCoding::Int16)
        type = ZRAVAudioSampleType(ZRAVAudioSampleType::Int16);
    else if (coding == WaveSampleCoding::Float32 || coding == WaveSampleCoding::Int32)
        type = ZRAVAudioSampleType(ZRAVAudioSampleType::Float);
    const ZRAVAudioFormat bufferFormat(rate, channels, type, 0);
    const int64_t length = static_cast<int64_t>(frames) * format.Format.nBlockAlign;
    const bool silent = (flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0;

    const void* source = data;
    if (!silent && coding == WaveSampleCoding::Int32)
    {
        // Dividing by 2^31 maps the int32 range onto [-1, 1): 1073741824 becomes 0.5. Both types
        // are 4 bytes a sample, so the converted data keeps the packet's length. m_scratch is
        // reused from packet to packet.
        const size_t samples = static_cast<size_t>(frames) * channels;
        m_scratch.resize(samples);
        const auto* in = reinterpret_cast<const int32_t*>(data);
        for (size_t i = 0; i < samples; ++i)
            m_scratch[i] = static_cast<float>(static_cast<double>(in[i]) / 2147483648.0);
        source = m_scratch.data();
    }

    // The name is made once: no string is built per packet.
    static const std::string bufferName(kUnitName);
    std::shared_ptr<ZRAVAudioBuffer> buffer =
        ZRAVAudioBuffer::GetAudioBuffer(bufferName, length, bufferFormat, nullptr, 0);
    if (!buffer)
        return;
    buffer->SetDuration(bufferFormat.GetDurationFromSize(length));
    buffer->SetTimestamp(timestamp);
    std::shared_ptr<ZRAVBufferRAM> ram;
    // When the raw buffer cannot be locked, the packet is dropped without a message.
    if (buffer->LockRawBufferRAM(ram).Succeeded() && ram && ram->GetData())
    {
        // A packet flagged silent has undefined content: it becomes zeros.
        if (silent || !source)
            std::memset(ram->GetData(), 0, static_cast<size_t>(length));
        else
            std::memcpy(ram->GetData(), source, static_cast<size_t>(length));
        ram->SetDataSize(length);
        buffer->UnlockRawBuffer();
        if (std::shared_ptr<ZRAVUnit> delay = GetChain().delay)
        {
            if (delay->PushBuffer(0, buffer).Failed())
                ZON_ERR("ZRAVSourceAudioCaptureWASAPI::StartAudioProcessing", "Sending of audio frame failed");
        }
        else if (SendBufferToOutputPin(0, buffer).Failed())
        {
            ZON_ERR("ZRAVSourceAudioCaptureWASAPI::StartAudioProcessing", "Processing of audio frame failed");
        }
    }
}

// Runs on the audio thread until a stop request, the stop event, a cleared initialised flag, a
// failed GetBuffer or a missing capture service ends it; only a null client gives an error result.
ZRAVResult ZRAVSourceAudioCaptureWASAPI::StartAudioProcessing(IAudioClient* client)
{
    ZON_SCOPE_TRACE("ZRAVSourceAudioCaptureWASAPI::StartAudioProcessing");
    if (!client)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    // The stop event comes first, so when both are signalled, WaitForMultipleObjects reports the
    // stop.
    const HANDLE handles[2] = {m_stopEvent, m_audioEvent};
    DWORD taskIndex = 0;
    HANDLE task = AvSetMmThreadCharacteristicsW(u"Audio", &taskIndex);
    if (!task)
        ZON_WRN("ZRAVSourceAudioCaptureWASAPI::StartAudioProcessing", "Unable to enable MMCSS on routing thread: %d",
                static_cast<int>(GetLastError()));

    const WAVEFORMATEXTENSIBLE format = GetDeviceFormat();
    // A zero rate becomes 1, so the clock and buffer-duration divisions never divide by zero.
    const uint32_t rate = format.Format.nSamplesPerSec ? format.Format.nSamplesPerSec : 1;
    m_clockRate.store(rate);
    if (GetSourceStartTime() < 0)
        ZRAVSource::SetSourceStartTime(ZRAVTimestamp::Now().GetUSeconds());
    // The origin is set only while the clock is unstarted, so a start after a pause keeps counting
    // from the earlier origin unless Resync or SetSourceStartTime has reset it.
    if (m_clockOrigin.load() < 0)
    {
        m_clockFrames.store(0);
        m_clockOrigin.store(GetSourceStartTime());
    }

    IAudioCaptureClient* capture = nullptr;
    UINT32 bufferFrames = 0;
    HRESULT hr = client->GetService(IID_IAudioCaptureClient, reinterpret_cast<void**>(&capture));
    if (SUCCEEDED(hr) && capture)
        hr = client->GetBufferSize(&bufferFrames);
    // bufferDuration is in 100-nanosecond units: 480 frames at 48000 Hz give 100000, and the
    // loopback poll waits 100000 / 20000 = 5 ms.
    const int64_t bufferDuration = static_cast<int64_t>(bufferFrames) * 10000000 / rate;
    const bool loopback = m_loopback.load();

    bool running = SUCCEEDED(hr) && capture;
    while (running && !m_audioThread.IsStopRequested() && IsInitialized())
    {
        // Loopback skips the event wait by acting as if the audio event had fired, and waits on
        // the stop event with a timeout further down.
        DWORD wait = WAIT_OBJECT_0 + 1;
        if (!loopback)
            wait = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
        if (wait == WAIT_OBJECT_0)
        {
            running = false;
            ZON_INF("ZRAVSourceAudioCaptureWASAPI::StartAudioProcessing", "---> Shutdown");
            continue;
        }
        // A failed wait is logged and retried after 100 ms instead of ending the loop.
        if (wait != WAIT_OBJECT_0 + 1)
        {
            ZON_ERR("ZRAVSourceAudioCaptureWASAPI::StartAudioProcessing", "%s() - WaitForMultipleObjects failed (%x)",
                    "StartAudioProcessing", static_cast<unsigned>(GetLastError()));
            Sleep(100);
            continue;
        }
        if (loopback)
        {
            // Polled at half the buffer duration; the wait ends at once
            // when the stream is stopped.
            if (WaitForSingleObject(m_stopEvent, static_cast<DWORD>(bufferDuration / 20000)) == WAIT_OBJECT_0)
            {
                running = false;
                ZON_INF("ZRAVSourceAudioCaptureWASAPI::StartAudioProcessing", "---> Shutdown");
                continue;
            }
            // A loopback run also ends once m_started is false.
            if (m_started.load() == false)
                break;
        }
        UINT32 packet = 0;
        hr = capture->GetNextPacketSize(&packet);
        // Drains every pending packet before waiting again; a packet size of 0 means the endpoint
        // buffer is empty.
        while (SUCCEEDED(hr) && packet != 0 && !m_audioThread.IsStopRequested())
        {
            BYTE* data = nullptr;
            UINT32 frames = 0;
            DWORD flags = 0;
            hr = capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr);
            if (FAILED(hr))
            {
                ZON_ERR("ZRAVSourceAudioCaptureWASAPI::StartAudioProcessing", "Unable to get capture buffer: 0x%08x",
                        static_cast<unsigned>(hr));
                running = false;
                break;
            }
            if (frames > 0)
                DeliverPacket(data, frames, flags, format);
            hr = capture->GetNextPacketSize(&packet);
            capture->ReleaseBuffer(frames);
            // Frames are counted after delivery and after the packet is released, which is why
            // each packet's timestamp marks its first frame.
            m_clockFrames.fetch_add(frames);
        }
    }
    if (task)
        AvRevertMmThreadCharacteristics(task);
    if (capture)
        capture->Release();
    return ZRAVResult(ZRAVResult::Ok);
}

// Buffers that come back from the delay filter go to the level meter, whose result is ignored, and
// then to the converter, or to the output pin when there is none; any other sender is handled by
// the base source. Before init or after DeinitCapture every buffer is refused with
// ErrNotInitialized.
ZRAVResult ZRAVSourceAudioCaptureWASAPI::OnMediaBuffer(const std::shared_ptr<ZRAVUnit>& sender,
                                                       const std::shared_ptr<ZRAVMediaBuffer>& buffer)
{
    if (!IsInitialized())
        return ZRAVResult(ZRAVResult::ErrNotInitialized);
    const Chain chain = GetChain();
    if (chain.delay && sender == chain.delay)
    {
        if (chain.meter)
            chain.meter->PushBuffer(0, buffer);
        if (chain.converter)
            return chain.converter->PushBuffer(0, buffer);
        return SendBufferToOutputPin(0, buffer);
    }
    return ZRAVSource::OnMediaBuffer(sender, buffer);
}
