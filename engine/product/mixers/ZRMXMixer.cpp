/*
 * Drives a mixer through a DSP client of the USB audio driver. Gain, mute and level ratios in 0..1
 * become fixed-point gain words, written to each node's two crosspoints and to the output's two
 * channels; meter readings come back as ratios. AudioUnitStart opens a client through _AttachAPI,
 * marks the unit running and applies the stored gains. AudioUnitStop mutes the nodes and closes
 * the client. Per-input gain and mute are kept in m_savedNodeSettings. In stream-monitor mode the
 * stream mixer copies its node gains onto m_monitorNodes, while the local mixer's writes are
 * skipped. m_dspLock guards the client.
 */
#include "ZRMXMixer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "CZonScopeTrace.h"
#include "KVCMap.h"
#include "KVCProperty.h"
#include "TUsbAudioDspMixer.h"
#include "ZRMXConstants.h"
#include "ZRMXOutput.h"
#include "ZRMXUSBAudioHelper.h"
#include "ZonLog.h"

ZON_LOG_CHANNEL("ZRMXMixer");

namespace
{

// Channel limits of the client, in the order of its count commands: output
// type 5, input types 1 and 0, output type 4, input type 2, output type 6.
constexpr std::array<uint32_t, 6> kCapacities{{2, 2, 2, 2, 16, 4}};

// The ratio whose gain word is the given one (inverse of GainWord).
double RatioOfWord(int32_t word)
{
    // Inverts GainWord. word/2^24 is the linear gain g, and the ratio is log(100g)/log(100),
    // clamped to 0..1. For example, 16777216 gives g = 1 and ratio 1, and 1677721 gives g ≈ 0.1
    // and ratio ≈ 0.5. Gains below 0.01 and non-positive words give 0.
    if (word <= 0)
        return 0.0;
    const double gain = static_cast<double>(word) / 16777216.0;
    return std::clamp(std::log(gain * 100.0) / std::log(100.0), 0.0, 1.0);
}

TUsbAudioDspChannel DspChannelOf(const ZRMXOutput& output, int channel)
{
    const ZRMXDspChannel c = output.GetDspChannel(channel);
    return TUsbAudioDspChannel{c.type, c.index};
}

} // namespace

// A null property table falls back to this class's own table.
ZRMXMixer::ZRMXMixer(const std::string& name, KVCMap* properties, ZRMXMixerType type)
    : ZRMXMixerBase(name, properties != nullptr ? properties : GetMyObjectProperties(), type)
{
}

ZRMXMixer::~ZRMXMixer() = default;

KVCMap* ZRMXMixer::GetMyObjectProperties()
{
    // Built once from ZRAVObject's table without adding entries; every call returns the same
    // table.
    static KVCMap* table = KVCMap::Derive(ZRAVObject::GetMyObjectProperties(), [](KVCMap&) {});
    return table;
}

double ZRMXMixer::NormalizeLevel(int min, int max, int value, bool logarithmic)
{
    // Equal bounds give 0.0 instead of a division by zero. Linear mode returns r =
    // (value-min)/(max-min). Logarithmic mode returns |log r / log 100|; for example, min 0, max
    // 100 and value 10 give r = 0.1 and a result of 0.5.
    if (max == min)
        return 0.0;
    const double r = static_cast<double>(value - min) / static_cast<double>(max - min);
    if (!logarithmic)
        return r;
    return std::fabs(std::log(r) / static_cast<double>(std::log(100.0f)));
}

int32_t ZRMXMixer::GainWord(double ratio)
{
    // Zero and NaN map to word 0. Otherwise gain = 100^ratio/100: ratio 1 gives gain 1 and word
    // 16777216, and ratio 0.5 gives gain 0.1 and word 1677721. Words at or above the int32 maximum
    // are clamped to it.
    if (ratio == 0.0 || std::isnan(ratio))
        return 0;
    const float gain = std::pow(100.0f, static_cast<float>(ratio)) / 100.0f;
    const double word = static_cast<double>(gain) * 16777216.0;
    if (word >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(word);
}

double ZRMXMixer::MeterRatio(int16_t level)
{
    // Shifts the reading by 6000 and clamps it to 0..6000 before scaling, so -6000 or lower reads
    // 0, -3000 reads 0.5 and 0 reads 1.0.
    const auto shifted = static_cast<int16_t>(level + 6000);
    return static_cast<double>(std::clamp<int16_t>(shifted, 0, 6000)) / 6000.0;
}

void ZRMXMixer::UpdateObserver(const std::string& objectId, ZRAVPropertyKVPair pair)
{
    // NodeLock is held for the whole update, so the base class's handling, the saved settings and
    // the monitor nodes change as one step.
    CZonThreadMutexLock hold(NodeLock());
    KVCProperty changed(pair.key, static_cast<KVCPropertyType>(pair.type), KVCAccessReadWrite);
    ZRMXMixerBase::UpdateObserver(objectId, pair, &changed);

    // A node's gain or mute change is copied into the saved settings of the input that node holds;
    // inputs without a saved entry are skipped.
    const bool isGain = pair.key == kZRMXKeyMixerNodeGain;
    const bool isMute = pair.key == kZRMXKeyMixerNodeMute;
    if (isGain || isMute)
    {
        for (const auto& node : Slots())
        {
            if (node->GetObjectID() != objectId)
                continue;
            auto saved = m_savedNodeSettings.find(node->GetInputSelector().GetInputID());
            if (saved == m_savedNodeSettings.end())
                continue;
            if (isGain)
                saved->second.SetGain(pair.value.doubleValue);
            else
                saved->second.SetMute(pair.value.boolValue);
        }
    }

    // Everything below applies only to the stream mixer while stream monitoring is on.
    if (GetMixerType() != ZRMXMixerTypeStream || !m_streamMonitor.load())
        return;
    const std::shared_ptr<ZRMXOutputInterface> output = GetOutput();
    auto* outputObject = dynamic_cast<ZRAVObject*>(output.get());
    if (outputObject != nullptr && outputObject->GetObjectID() == objectId)
    {
        // Level and mute changes of the mixer's own output are written through to the device.
        if (pair.key == kZRMXKeyOutputLevel)
            SetMixerOutputLevel(pair.value.doubleValue, output);
        else if (pair.key == kZRMXKeyOutputMute)
            SetMixerOutputMute(pair.value.boolValue, output);
    }
    if (!isGain && !isMute)
        return;
    // Each matching node's companion in the same slot of m_monitorNodes gets the effective gain.
    // That is 0 when the node is muted and otherwise its gain, so the new value is combined with
    // the node's other stored property.
    for (unsigned i = 0; i < kNodeSlots; ++i)
    {
        const auto& node = Slots()[i];
        if (node->GetObjectID() != objectId)
            continue;
        if (isGain)
            SetMixerNodeGain(m_monitorNodes[i], node->GetMute() ? 0.0 : pair.value.doubleValue);
        else
            SetMixerNodeGain(m_monitorNodes[i], pair.value.boolValue ? 0.0 : node->GetGain());
    }
}

void ZRMXMixer::AddInputWithNodeSettings(const std::shared_ptr<ZRMXInputInterface>& input, double gain, bool mute)
{
    // Null inputs are ignored. The input is added first; then its gain and mute are recorded under
    // its input ID, with the node ID taken from its selector.
    if (!input)
        return;
    AddInput(input);
    const ZRMX_Settings::ZRMXInputSelector selector = input->GetInputSelector();
    ZRMX_Settings::ZRMXMixerNodeSelector settings;
    settings.SetInputType(ZRMX_Settings::ZRMXInputTypeUnspecified);
    settings.SetGain(gain);
    settings.SetMute(mute);
    settings.SetNodeID(selector.GetMixerNodeId());
    CZonThreadMutexLock hold(NodeLock());
    m_savedNodeSettings.emplace(selector.GetInputID(), settings);
}

std::shared_ptr<ZRMXOutputInterface> ZRMXMixer::GetLevelOutput()
{
    // Level readings follow the stream monitor output while monitoring is on, and the mixer's own
    // output otherwise.
    return m_streamMonitor.load() ? GetStreamMonitorOutput() : GetOutput();
}

void ZRMXMixer::EraseAllChannels()
{
    // Also clears the saved node settings, so no input's gain or mute outlives its channel.
    ZRMXMixerBase::EraseAllChannels();
    CZonThreadMutexLock hold(NodeLock());
    m_savedNodeSettings.clear();
}

bool ZRMXMixer::IsMixerDeviceInitialized()
{
    // Checks the virtual mic-in device, whatever this mixer's type.
    return ZRMXUSBAudioHelper::GetInstance().IsVirtualDeviceInitialized(kZRMXChannelMicIn);
}

double ZRMXMixer::GetMixerNodeGain(const std::shared_ptr<ZRMXMixerNodeBase>& node)
{
    auto* driverNode = dynamic_cast<ZRMXMixerNode*>(node.get());
    if (!IsAudioUnitRunning() || driverNode == nullptr)
        return 0.0;
    // Reads only crosspoint 0. Not running, a node of another class, no client or a failed read
    // each give 0.0.
    const TUsbAudioDspMixerSelector crosspoint = driverNode->GetCrosspoint(0);
    int32_t word = 0;
    std::lock_guard<std::mutex> hold(m_dspLock);
    if (!m_dsp || m_dsp->GetCrosspointGain(crosspoint, word) != 0)
        return 0.0;
    return RatioOfWord(word);
}

ZRAVResult ZRMXMixer::SetMixerNodeGain(const std::shared_ptr<ZRMXMixerNodeBase>& node, double gain)
{
    if (!IsAudioUnitRunning())
        return ZRAVResult(ZRAVResult::ErrNotInitialized);
    // While this mixer's monitoring flag is on, the local mixer leaves the hardware alone and
    // reports OkNoDataChanged.
    if (m_streamMonitor.load() && GetMixerType() == ZRMXMixerTypeLocal)
        return ZRAVResult(ZRAVResult::OkNoDataChanged);
    auto* driverNode = dynamic_cast<ZRMXMixerNode*>(node.get());
    if (driverNode == nullptr)
        return ZRAVResult(ZRAVResult::ErrNotInitialized);
    const int32_t word = GainWord(gain);
    const TUsbAudioDspMixerSelector crosspoints[2] = {driverNode->GetCrosspoint(0), driverNode->GetCrosspoint(1)};
    TSTATUS status = 0;
    {
        std::lock_guard<std::mutex> hold(m_dspLock);
        if (!m_dsp)
            return ZRAVResult(ZRAVResult::ErrNotInitialized);
        // The same word goes to both crosspoints of the node. The loop stops at the first failing
        // write, which is logged and reported as ErrInvalidState.
        for (const auto& crosspoint : crosspoints)
            if ((status = m_dsp->SetCrosspointGain(crosspoint, word)) != 0)
                break;
    }
    if (status != 0)
    {
        ZON_ERR("ZRMXMixer::SetMixerNodeGain", "Couldn't set gain for mixer node, TSTATUS: <%d>",
                static_cast<int>(status));
        return ZRAVResult(ZRAVResult::ErrInvalidState);
    }
    return ZRAVResult(ZRAVResult::Ok);
}

double ZRMXMixer::GetMixerOutputLevel()
{
    const std::shared_ptr<ZRMXOutputInterface> output = GetOutput();
    auto* driverOutput = dynamic_cast<ZRMXOutput*>(output.get());
    if (!IsAudioUnitRunning() || driverOutput == nullptr)
        return 0.0;
    const TUsbAudioDspChannel channel = DspChannelOf(*driverOutput, 0);
    int32_t word = 0;
    std::lock_guard<std::mutex> hold(m_dspLock);
    if (!m_dsp || m_dsp->GetOutputLevel(channel, word) != 0)
        return 0.0;
    return RatioOfWord(word);
}

ZRAVResult ZRMXMixer::SetMixerOutputLevel(double level, const std::shared_ptr<ZRMXOutputInterface>& output)
{
    if (!IsAudioUnitRunning())
        return ZRAVResult(ZRAVResult::ErrNotInitialized);
    if (m_streamMonitor.load() && GetMixerType() == ZRMXMixerTypeLocal)
        return ZRAVResult(ZRAVResult::OkNoDataChanged);
    // OutputLock keeps the mixer's output from being replaced while its mute flag and the target's
    // channels are read.
    CZonThreadMutexLock holdOutputs(OutputLock());
    const std::shared_ptr<ZRMXOutputInterface> mixerOutput = GetOutput();
    // The target defaults to the mixer's own output, but the mute flag always comes from the
    // mixer's own output. A missing mixer output, or a target that is not a ZRMXOutput, gives
    // ErrNullPointer.
    const std::shared_ptr<ZRMXOutputInterface> target = output ? output : mixerOutput;
    auto* driverOutput = dynamic_cast<ZRMXOutput*>(target.get());
    if (driverOutput == nullptr || !mixerOutput)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    // Muted or level 0 writes word 0; otherwise GainWord applies, so level 0.5 writes 1677721 to
    // both channels.
    const int32_t word = mixerOutput->GetOutputMute() || level == 0.0 ? 0 : GainWord(level);
    const TUsbAudioDspChannel channels[2] = {DspChannelOf(*driverOutput, 0), DspChannelOf(*driverOutput, 1)};
    TSTATUS status = 0;
    // Holds the channel that failed, for the log message only.
    TUsbAudioDspChannel failed;
    {
        std::lock_guard<std::mutex> hold(m_dspLock);
        if (!m_dsp)
            return ZRAVResult(ZRAVResult::ErrNotInitialized);
        for (const auto& channel : channels)
        {
            if ((status = m_dsp->SetOutputLevel(channel, word)) != 0)
            {
                failed = channel;
                break;
            }
        }
    }
    if (status != 0)
    {
        ZON_ERR("ZRMXMixer::SetMixerOutputLevel", "Couldn't set volume for mixer out <pin %d/ index %d>, TSTATUS: <%d>",
                failed.type, failed.index, static_cast<int>(status));
        return ZRAVResult(ZRAVResult::ErrInvalidState);
    }
    return ZRAVResult(ZRAVResult::Ok);
}

ZRAVResult ZRMXMixer::SetMixerOutputMute(bool mute, const std::shared_ptr<ZRMXOutputInterface>& output)
{
    const std::shared_ptr<ZRMXOutputInterface> mixerOutput = GetOutput();
    // Mute is applied as a level write. Muted, or without an output, gives level 0; unmuted
    // restores the output's stored level.
    const double level = mute || !mixerOutput ? 0.0 : mixerOutput->GetOutputLevel();
    return SetMixerOutputLevel(level, output);
}

ZRAVResult ZRMXMixer::EnableStreamMonitor(bool enable)
{
    // The flag is stored first, because _ApplyMixerGains and SetMixerNodeGain read it to decide on
    // monitor-node copies and local-mixer skips.
    m_streamMonitor.store(enable);
    _ApplyMixerGains(enable);
    return ZRAVResult(ZRAVResult::Ok);
}

double ZRMXMixer::GetMixerNodeVULevel(const std::shared_ptr<ZRMXMixerNodeBase>& node, int channel)
{
    // Only channels 0 and 1 exist; any other channel reads 0.0.
    if (channel != 0 && channel != 1)
        return 0.0;
    double levels[2] = {0.0, 0.0};
    GetMixerNodeVULevels(node, levels);
    return levels[channel];
}

void ZRMXMixer::GetMixerNodeVULevels(const std::shared_ptr<ZRMXMixerNodeBase>& node, double (&levels)[2])
{
    // Zeroed first, so every early return leaves 0.0 in both channels.
    levels[0] = 0.0;
    levels[1] = 0.0;
    auto* driverNode = dynamic_cast<ZRMXMixerNode*>(node.get());
    if (!IsAudioUnitRunning() || driverNode == nullptr)
        return;
    TUsbAudioDspMixerSelector crosspoints[2];
    driverNode->GetCrosspoints(crosspoints);
    int16_t meters[2] = {TUsbAudioDspMixer::kNoMeterLevel, TUsbAudioDspMixer::kNoMeterLevel};
    {
        std::lock_guard<std::mutex> hold(m_dspLock);
        // Meters are read only after GetMixerOutputVULevel has fetched data with the current
        // client. Until then, and after _AttachAPI replaces the client, both channels keep
        // kNoMeterLevel. Each crosspoint's input pin is the one metered.
        if (m_dsp && m_metersFetched)
            for (int channel = 0; channel < 2; ++channel)
                meters[channel] =
                    m_dsp->GetMeterLevel(crosspoints[channel].input.type, crosspoints[channel].input.index);
    }
    levels[0] = MeterRatio(meters[0]);
    levels[1] = MeterRatio(meters[1]);
}

double ZRMXMixer::GetMixerOutputVULevel(int channel)
{
    const std::shared_ptr<ZRMXOutputInterface> output = GetOutput();
    auto* driverOutput = dynamic_cast<ZRMXOutput*>(output.get());
    if (!IsAudioUnitRunning() || driverOutput == nullptr)
        return 0.0;
    const TUsbAudioDspChannel dspChannel = DspChannelOf(*driverOutput, channel);
    TSTATUS status = 0;
    int16_t level = TUsbAudioDspMixer::kNoMeterLevel;
    {
        std::lock_guard<std::mutex> hold(m_dspLock);
        // Each call refreshes the client's meter data, and m_metersFetched records whether that
        // worked, since the node readings depend on it.
        status = m_dsp ? m_dsp->UpdateLevelMeterData() : kTUsbAudioStatusNotBound;
        m_metersFetched = status == 0;
        if (status == 0)
            level = m_dsp->GetMeterLevel(dspChannel.type, dspChannel.index);
    }
    if (status != 0)
    {
        ZON_WRN("ZRMXMixer::GetMixerOutputVULevel", "UpdateLevelMeterData returns %x", static_cast<unsigned>(status));
        // A failed refresh replaces the client, so the next pass reads from a newly opened one;
        // this call still returns 0.0. The call comes after m_dspLock is released because
        // _AttachAPI takes that non-recursive lock itself.
        _AttachAPI();
        return 0.0;
    }
    return MeterRatio(level);
}

void ZRMXMixer::_EraseMixerNode(const ZRMX_Settings::ZRMXInputSelector& selector)
{
    // The node and the input's saved settings are erased under one hold of NodeLock.
    CZonThreadMutexLock hold(NodeLock());
    ZRMXMixerBase::_EraseMixerNode(selector);
    m_savedNodeSettings.erase(selector.GetInputID());
}

void ZRMXMixer::_MuteMixerNode(const std::shared_ptr<ZRMXMixerNodeBase>& node)
{
    if (!node)
        return;
    CZonThreadMutexLock hold(NodeLock());
    // A node whose ID is -1 makes this call a no-op.
    if (node->GetSelector().GetNodeID() == -1)
        return;
    ZON_INF("ZRMXMixer::_MuteMixerNode", "Mute mixer node for input: %s",
            node->GetInputSelector().GetCustomName().c_str());
    SetMixerNodeGain(node, 0.0);
    if (!m_streamMonitor.load())
        return;
    // While monitoring, every monitor node whose ID is not -1 is muted too, not only the one
    // paired with this node.
    for (const auto& companion : m_monitorNodes)
        if (companion && companion->GetSelector().GetNodeID() != -1)
            SetMixerNodeGain(companion, 0.0);
}

ZRAVResult ZRMXMixer::_MuteAllMixerNodes()
{
    CZonThreadMutexLock hold(NodeLock());
    // Mutes each slot and its monitor companion, skipping ID -1. Refusals from SetMixerNodeGain
    // (not running, local mixer while monitoring) are ignored, and Ok is always returned.
    for (unsigned i = 0; i < kNodeSlots; ++i)
    {
        if (Slots()[i]->GetSelector().GetNodeID() != -1)
            SetMixerNodeGain(Slots()[i], 0.0);
        if (m_monitorNodes[i] && m_monitorNodes[i]->GetSelector().GetNodeID() != -1)
            SetMixerNodeGain(m_monitorNodes[i], 0.0);
    }
    return ZRAVResult(ZRAVResult::Ok);
}

ZRAVResult ZRMXMixer::_AttachAPI()
{
    ZON_SCOPE_TRACE("ZRMXMixer::_AttachAPI");
    ZRAVResult result(ZRAVResult::ErrNotInitialized);
    ZRMXUSBAudioHelper& usb = ZRMXUSBAudioHelper::GetInstance();
    // The bridge's lock is taken here, before the client's.
    const TUsbAudioHandle handle = usb.GetDeviceHandle();
    std::unique_ptr<TUsbAudioDspMixer> previous;
    {
        std::lock_guard<std::mutex> hold(m_dspLock);
        // The old client is moved out under the lock, and the new one gets its capacities and a
        // cleared meters flag before it is opened.
        previous = std::move(m_dsp);
        m_dsp = std::make_unique<TUsbAudioDspMixer>(usb.Api());
        m_dsp->capacities = kCapacities;
        m_metersFetched = false;
        // The previous client switches its metering off before the new one
        // switches it on.
        previous.reset();
        // A failed Open leaves the new client in place but unopened and returns ErrNotInitialized;
        // metering starts only on success.
        if (m_dsp->Open(handle) == 0)
        {
            m_dsp->StartLevelMetering();
            result = ZRAVResult::Ok;
        }
    }
    return result;
}

ZRAVResult ZRMXMixer::_ApplyMixerGains(bool streamMonitor)
{
    CZonThreadMutexLock hold(NodeLock());
    const std::shared_ptr<ZRMXOutputInterface> output = GetOutput();
    // The output level goes to the stream monitor output only when asked for and only on the
    // stream mixer. Both that target and the mixer's own output must exist, or nothing is written.
    const std::shared_ptr<ZRMXOutputInterface> target =
        streamMonitor && GetMixerType() == ZRMXMixerTypeStream ? GetStreamMonitorOutput() : output;
    if (!target || !output)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    SetMixerOutputLevel(output->GetOutputLevel(), target);
    const bool monitoring = m_streamMonitor.load();
    // Each slot gets 0 when muted and its stored gain otherwise. While monitoring, its companion
    // gets the same value only if the slot's node ID is not -1; for example, gain 0.5 unmuted
    // writes 1677721 to all four crosspoints.
    for (unsigned i = 0; i < kNodeSlots; ++i)
    {
        const auto& node = Slots()[i];
        const double gain = node->GetMute() ? 0.0 : node->GetGain();
        SetMixerNodeGain(node, gain);
        if (monitoring && m_monitorNodes[i] && node->GetSelector().GetNodeID() != -1)
            SetMixerNodeGain(m_monitorNodes[i], gain);
    }
    return ZRAVResult(ZRAVResult::Ok);
}

ZRAVResult ZRMXMixer::AudioUnitStart(ZRAVTimestamp)
{
    ZON_SCOPE_TRACE("ZRMXMixer::AudioUnitStart");
    ZRAVResult result(ZRAVResult::ErrNotInitialized);
    // A client is opened only when a microphone is connected; otherwise the unit stays stopped and
    // ErrNotInitialized is returned.
    if (ZRMXUSBAudioHelper::GetInstance().IsMicrophoneConnected(false))
    {
        result = _AttachAPI();
        if (result.Succeeded())
            result = ZRAVResult::Ok;
    }
    if (result.Succeeded())
    {
        // Running is set before the gains are applied, because SetMixerNodeGain and
        // SetMixerOutputLevel refuse while the unit is not running.
        ExchangeRunning(true);
        _ApplyMixerGains(false);
    }
    return result;
}

bool ZRMXMixer::AudioUnitStop()
{
    ZON_SCOPE_TRACE("ZRMXMixer::AudioUnitStop");
    // A stopped unit returns false without touching the client.
    if (!IsAudioUnitRunning())
        return false;
    bool hasClient = false;
    {
        std::lock_guard<std::mutex> hold(m_dspLock);
        hasClient = m_dsp != nullptr;
    }
    // m_dspLock is released before muting, because SetMixerNodeGain takes that non-recursive lock.
    // Muting happens while the client is still open; the lock is then taken again to stop metering
    // and close.
    if (hasClient)
    {
        _MuteAllMixerNodes();
        std::lock_guard<std::mutex> hold(m_dspLock);
        if (m_dsp)
        {
            m_dsp->StopLevelMetering();
            m_dsp->Close();
        }
    }
    return ExchangeRunning(false);
}

std::shared_ptr<ZRMXMixerNode> ZRMXMixer::GetMonitorNode(unsigned slot)
{
    CZonThreadMutexLock hold(NodeLock());
    // A slot at or past kNodeSlots gives null.
    return slot < kNodeSlots ? m_monitorNodes[slot] : nullptr;
}
