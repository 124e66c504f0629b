/*
 * Implements the product's output unit. Setting a selector stores it in the base and picks the
 * unit's two DSP mixer channels from its type. Starting builds something only for a render device:
 * StartRenderBridge finds the driver's monitor capture endpoint, runs a WASAPI capture unit on it
 * and a bridge renderer on the selector's device path, then connects the two. The bridge units are
 * swapped in and out under m_bridgeLock, so the getters can hand out references while start and
 * stop run; the DSP channels have a lock of their own.
 */
#include "ZRMXOutput.h"

#include "ZRMXBridgeUnits.h"

#include "CZonScopeTrace.h"
#include "KVCMap.h"
#include "KVCProperty.h"
#include "ZRAVConstants.h"
#include "ZRAVDevicePropertiesWASAPI.h"
#include "ZRAVSinkAudioRendererWASAPI.h"
#include "ZRAVSourceAudioCaptureWASAPI.h"
#include "ZRAVUnitInputPin.h"
#include "ZonLog.h"

// The product units, inputs and outputs, share one channel.
ZON_LOG_CHANNEL("ZRMXInput");

namespace
{
const std::string kKeyAudioRendererIsAlive = "Audio Renderer Is Alive";
} // namespace

ZRMXOutput::ZRMXOutput(const std::string& name) : ZRMXOutputBase(name, GetMyObjectProperties()) {}

// The lock keeps a getter on another thread from copying a unit while it is being dropped.
ZRMXOutput::~ZRMXOutput()
{
    // Render unit first, then the capture unit, without pausing them.
    CZonThreadMutexLock hold(m_bridgeLock);
    m_renderUnit.reset();
    m_captureUnit.reset();
}

KVCMap* ZRMXOutput::GetMyObjectProperties()
{
    static KVCMap* table = KVCMap::Derive(ZRMXOutputBase::GetMyObjectProperties(),
                                          [](KVCMap& map)
                                          {
                                              map.Add(new KVCBoolProperty<ZRMXOutput>(
                                                  kKeyAudioRendererIsAlive, KVCAccessReadOnly, nullptr,
                                                  &ZRMXOutput::IsAudioRendererAlive));
                                          });
    return table;
}

// The base stores the selector under its own lock before the channels change under m_dspLock, so a
// reader in between sees the new selector with the old channels. Example: a render-device selector
// sets channel 0 to (6, 2) and channel 1 to (6, 3).
void ZRMXOutput::SetOutputSelector(const ZRMX_Settings::ZRMXOutputSelector& selector)
{
    ZRMXOutputBase::SetOutputSelector(selector);
    CZonThreadMutexLock hold(m_dspLock);
    for (int c = 0; c < 2; ++c)
    {
        switch (selector.GetType())
        {
        case ZRMX_Settings::ZRMXOutputTypeStream: m_dspChannels[c] = ZRMXDspChannel{6, c}; break;
        case ZRMX_Settings::ZRMXOutputTypeRenderDevice: m_dspChannels[c] = ZRMXDspChannel{6, c + 2}; break;
        case ZRMX_Settings::ZRMXOutputTypeMicrophoneHeadphone: m_dspChannels[c] = ZRMXDspChannel{5, c}; break;
        // A fresh unit keeps its default (0, 0) channels for such a type.
        default: break;
        }
    }
}

std::shared_ptr<ZRAVUnit> ZRMXOutput::GetAudioUnit()
{
    return nullptr;
}

void ZRMXOutput::SetStreamMonitor(bool)
{
}

// Unlike the base, there is no dB conversion: 0.5 on channel 1 is stored and answered as 0.5; on
// channel 2 it is answered but not stored.
double ZRMXOutput::SetVULevel(double level, int channel)
{
    StoreVULevel(level, channel);
    return level;
}

// Returns Ok without work when the unit is already running. Stream and headphone types only set
// the running flag. The flag is set only when the result succeeded, so a failed bridge leaves the
// unit marked stopped.
ZRAVResult ZRMXOutput::AudioUnitStart(ZRAVTimestamp)
{
    ZON_SCOPE_TRACE("ZRMXOutput::AudioUnitStart");
    ZRAVResult result(ZRAVResult::Ok);
    if (IsAudioUnitRunning())
        return result;
    if (GetOutputSelector().GetType() == ZRMX_Settings::ZRMXOutputTypeRenderDevice)
    {
        AudioUnitStop();
        result = StartRenderBridge();
    }
    if (result.Succeeded())
        ExchangeRunning(true);
    return result;
}

// Capture endpoints are searched for the monitor and render endpoints for the headphones. An
// endpoint matches only when both substrings are present, and the first match in enumeration order
// wins.
ZRAVResult ZRMXOutput::FindDriverEndpoint(bool monitor, ZRAVSourceDescription& found)
{
    const char* const name = monitor ? "Monitor" : "Headphones";
    for (const ZRAVSourceDescription& device : ZRAVDevicePropertiesWASAPI::EnumDevices(monitor ? eCapture : eRender, false))
    {
        if (device.extraText.find("TUSBAUDIO") != std::string::npos && device.name.find(name) != std::string::npos)
        {
            found = device;
            return ZRAVResult(ZRAVResult::Ok);
        }
    }
    return ZRAVResult(ZRAVResult::ErrNotFound);
}

// Each step runs only after the previous one succeeded, so the first failure is the result
// returned. Each unit is stored in its member before it is configured, so after a failure the
// units built so far stay held by the output.
ZRAVResult ZRMXOutput::StartRenderBridge()
{
    const ZRMX_Settings::ZRMXOutputSelector selector = GetOutputSelector();
    ZRAVSourceDescription monitor;
    ZRAVResult result = FindDriverEndpoint(true, monitor);

    std::shared_ptr<ZRAVSourceAudioCaptureWASAPI> capture;
    if (result.Succeeded())
    {
        capture = std::make_shared<ZRAVSourceAudioCaptureWASAPI>(ZRAVSourceAudioCaptureWASAPI::kUnitTypeCapture);
        {
            CZonThreadMutexLock hold(m_bridgeLock);
            m_captureUnit = capture;
        }
        // The capture unit opens its endpoint when it initialises and
        // initialises again on a new path: the path goes first, so that the
        // unit opens that endpoint once.
        capture->SetStringProperty(kZRAVKeyDevicePath, monitor.devicePath);
        // The capture buffer is half the output's: with the default 60 ms, the capture unit gets
        // 30 ms and the renderer 60 ms.
        capture->SetIntProperty(kZRAVKeyAudioBufferSizeMs, GetAudioBufferSizeMs() / 2);
        // Setting the path may already have initialised the unit; InitSource is then skipped.
        result = capture->IsInitialized() ? ZRAVResult(ZRAVResult::Ok) : capture->InitSource(ZRAVPinMode::Passthrough);
        if (result.Succeeded())
            result = capture->SetUnitState(ZRAVUnitState::Running);
    }

    std::shared_ptr<ZRAVSinkAudioRendererWASAPI> render;
    if (result.Succeeded())
    {
        ZRAVSinkConfiguration configuration;
        configuration.sinkType = ZRAVSinkAudioRendererWASAPI::kUnitTypeBridge;
        render = std::make_shared<ZRAVSinkAudioRendererWASAPI>(configuration);
        {
            CZonThreadMutexLock hold(m_bridgeLock);
            m_renderUnit = render;
        }
        render->SetIntProperty(kZRAVKeyAudioBufferSizeMs, GetAudioBufferSizeMs());
        render->SetStringProperty(kZRAVKeyAudioRendererDevicePath, selector.GetDevicePath());
        result = render->Init();
        if (result.Succeeded())
            result = render->SetUnitState(ZRAVUnitState::Running);
    }

    // Audio is connected last, once both units run: capture output pin 0 feeds render input pin 0.
    if (result.Succeeded())
        result = capture->AddOutputPinReceiver(0, render->GetInputPin(0));
    return result;
}

// Answers false when the unit is not marked running. The units are taken out under the lock, so
// the getters answer empty from then on, and they are released outside it.
bool ZRMXOutput::AudioUnitStop()
{
    ZON_SCOPE_TRACE("ZRMXOutput::AudioUnitStop");
    if (!IsAudioUnitRunning())
        return false;
    std::shared_ptr<ZRAVSourceAudioCaptureWASAPI> capture;
    std::shared_ptr<ZRAVSinkAudioRendererWASAPI> render;
    {
        CZonThreadMutexLock hold(m_bridgeLock);
        capture.swap(m_captureUnit);
        render.swap(m_renderUnit);
    }
    ZRMXReleaseBridgeUnit(capture);
    ZRMXReleaseBridgeUnit(render);
    return ExchangeRunning(false);
}

std::shared_ptr<ZRAVSourceAudioCaptureWASAPI> ZRMXOutput::GetBridgeCaptureUnit() const
{
    CZonThreadMutexLock hold(m_bridgeLock);
    return m_captureUnit;
}

std::shared_ptr<ZRAVSinkAudioRendererWASAPI> ZRMXOutput::GetBridgeRenderUnit() const
{
    CZonThreadMutexLock hold(m_bridgeLock);
    return m_renderUnit;
}

// Only the pair is forwarded; the object id and the property are ignored.
void ZRMXOutput::UpdateObserver(const std::string&, ZRAVPropertyKVPair pair, KVCProperty*)
{
    NotifyPropertyObservers(pair);
}

bool ZRMXOutput::IsAudioRendererAlive() const
{
    return true;
}

// Any other channel, such as 2 or -1, answers a (0, 0) record.
ZRMXDspChannel ZRMXOutput::GetDspChannel(int channel) const
{
    CZonThreadMutexLock hold(m_dspLock);
    return channel == 0 || channel == 1 ? m_dspChannels[channel] : ZRMXDspChannel{};
}
