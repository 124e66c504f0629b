/*
 * Starts and stops an input unit. AudioUnitStart builds a bridge only for an external device.
 * StartCaptureBridge finds the capture endpoint by input id and the driver's virtual playback
 * endpoint by mixer node. It then creates a capture unit and a renderer, runs both, and links
 * capture output pin 0 to renderer input pin 0. Each unit is stored under m_bridgeLock as soon as
 * it is created, so the getters can see it. AudioUnitStop swaps both units out under that lock and
 * tears them down without it.
 */
#include "ZRMXInput.h"

#include "ZRMXBridgeUnits.h"

#include <vector>

#include "KVCMap.h"
#include "ZRAVConstants.h"
#include "ZRAVSinkAudioRendererWASAPI.h"
#include "ZRAVSourceAudioCaptureWASAPI.h"
#include "ZRAVUnitInputPin.h"
#include "ZRMXFactory.h"
#include "ZonLog.h"

ZON_LOG_CHANNEL("ZRMXInput");

ZRMXInput::ZRMXInput(const std::string& name) : ZRMXInputBase(name, GetMyObjectProperties()) {}

ZRMXInput::~ZRMXInput()
{
    // Render unit first, then the capture unit, without pausing them.
    CZonThreadMutexLock hold(m_bridgeLock);
    m_renderUnit.reset();
    m_captureUnit.reset();
}

KVCMap* ZRMXInput::GetMyObjectProperties()
{
    // An empty filler adds no properties; the static table is built once, on the first call.
    static KVCMap* table = KVCMap::Derive(ZRMXInputBase::GetMyObjectProperties(), [](KVCMap&) {});
    return table;
}

ZRAVResult ZRMXInput::AudioUnitStart(ZRAVTimestamp)
{
    // The result stays OkButIncomplete for every type but an external device, and that is what a
    // virtual channel answers.
    ZRAVResult result(ZRAVResult::OkButIncomplete);
    // A second start of a running unit answers Ok and builds no second bridge.
    if (IsAudioUnitRunning())
        return ZRAVResult(ZRAVResult::Ok);
    const ZRMX_Settings::ZRMXInputSelector selector = GetInputSelector();
    ZON_INF("ZRMXInput::AudioUnitStart", "Start input for %s", selector.GetCustomName().c_str());
    if (selector.GetType() == ZRMX_Settings::ZRMXInputTypeExternalDevice)
        result = StartCaptureBridge();
    // On failure the running flag stays clear; any unit already created stays in its member.
    if (result.Succeeded())
        ExchangeRunning(true);
    return result;
}

ZRAVResult ZRMXInput::StartCaptureBridge()
{
    ZRAVResult result(ZRAVResult::Ok);
    std::string capturePath;
    std::string renderPath;
    const ZRMX_Settings::ZRMXInputSelector selector = GetInputSelector();

    // Every input present; the stored selector's own device path may be
    // stale, the endpoint is looked up by the input id.
    const std::vector<ZRMX_Settings::ZRMXInputSelector> inputs =
        ZRMXFactory::GetAvailableInputs(ZRMX_Settings::ZRMXInputTypeUnspecified);
    // Both searches walk the same snapshot of the inputs, taken once above.
    bool found = false;
    for (const ZRMX_Settings::ZRMXInputSelector& input : inputs)
    {
        if (input.GetInputID() == selector.GetInputID())
        {
            capturePath = input.GetDevicePath();
            found = true;
            break;
        }
    }
    // From here each stage runs only while the result has succeeded, so the first ErrNotFound or
    // failure skips every later step.
    if (!found)
        result = ZRAVResult::ErrNotFound;

    const int32_t node = selector.GetMixerNodeId();
    if (result.Succeeded())
    {
        // Without the driver's playback endpoint of the node there is nowhere
        // to render to: nothing is built.
        found = false;
        for (const ZRMX_Settings::ZRMXInputSelector& input : inputs)
        {
            // The first virtual channel on the same node is taken: an input on node 2 renders into
            // the driver channel whose node id is 2.
            if (input.GetType() == ZRMX_Settings::ZRMXInputTypeVirtualChannel && input.GetMixerNodeId() == node)
            {
                renderPath = input.GetDevicePath();
                found = true;
                break;
            }
        }
        if (!found)
            result = ZRAVResult::ErrNotFound;
    }

    std::shared_ptr<ZRAVSourceAudioCaptureWASAPI> capture;
    if (result.Succeeded())
    {
        capture = std::make_shared<ZRAVSourceAudioCaptureWASAPI>(ZRAVSourceAudioCaptureWASAPI::kUnitTypeCapture);
        {
            // The unit is published before it initialises, so GetBridgeCaptureUnit can already see
            // it while the start is running.
            CZonThreadMutexLock hold(m_bridgeLock);
            m_captureUnit = capture;
        }
        // The capture unit opens its endpoint when it initialises and
        // initialises again on a new path: the path goes first, so that the
        // unit opens that endpoint once.
        capture->SetStringProperty(kZRAVKeyDevicePath, capturePath);
        // The capture buffer is fixed at 20 ms here; the input's own buffer-size property is not
        // consulted.
        capture->SetIntProperty(kZRAVKeyAudioBufferSizeMs, 20);
        // Setting the path may already have initialised the unit, and then InitSource is skipped.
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
        // The path is set before Init so that the renderer targets the virtual playback endpoint
        // found above.
        render->SetStringProperty(kZRAVKeyAudioRendererDevicePath, renderPath);
        result = render->Init();
        if (result.Succeeded())
            result = render->SetUnitState(ZRAVUnitState::Running);
    }

    // The link is made only once both units run; both units are held in members, so the pin
    // pointers stay alive.
    if (result.Succeeded())
        result = capture->AddOutputPinReceiver(0, render->GetInputPin(0));

    if (result.Failed())
        result.LogError("AudioUnitStart start failed for device %s", capturePath.c_str());
    return result;
}

bool ZRMXInput::AudioUnitStop()
{
    // When not running, the stop answers false and touches no unit.
    if (!IsAudioUnitRunning())
        return false;
    ZON_INF("ZRMXInput::AudioUnitStop", "Stop input %s", GetInputSelector().GetCustomName().c_str());
    std::shared_ptr<ZRAVSourceAudioCaptureWASAPI> capture;
    std::shared_ptr<ZRAVSinkAudioRendererWASAPI> render;
    {
        CZonThreadMutexLock hold(m_bridgeLock);
        // Swapping empties the members under the lock, so the getters return no unit that is being
        // torn down; the release then runs without the lock, capture first, as
        // ZRMXReleaseBridgeUnit requires.
        capture.swap(m_captureUnit);
        render.swap(m_renderUnit);
    }
    ZRMXReleaseBridgeUnit(capture);
    ZRMXReleaseBridgeUnit(render);
    // ExchangeRunning answers the previous flag, so a stop that races another stop answers false.
    return ExchangeRunning(false);
}

std::shared_ptr<ZRAVSourceAudioCaptureWASAPI> ZRMXInput::GetBridgeCaptureUnit() const
{
    CZonThreadMutexLock hold(m_bridgeLock);
    // The caller gets its own shared reference, which keeps the unit object alive even after a
    // stop has released the member.
    return m_captureUnit;
}

std::shared_ptr<ZRAVSinkAudioRendererWASAPI> ZRMXInput::GetBridgeRenderUnit() const
{
    CZonThreadMutexLock hold(m_bridgeLock);
    return m_renderUnit;
}
