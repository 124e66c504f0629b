// Gain changes of the driver-backed stream mixer against the same driver
// calls made directly: one "Mixer Node Gain" change while the stream mix is
// monitored (node and companion sent: four crosspoints) and one full
// re-send of the mixer's gains, each against direct SetCrosspointGain (and
// SetOutputLevel) calls plus one plain property set.

#include "SimMachine.h"
#include "SimUsbAudio.h"
#include "TUsbAudioDspMixer.h"
#include "UsbAudioDriverControl.h"
#include "ZRAVConstants.h"
#include "ZRMXConstants.h"
#include "ZRMXInputBase.h"
#include "ZRMXMixer.h"
#include "ZRMXOutput.h"
#include "ZRMXUSBAudioHelper.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <memory>
#include <string>
#include <vector>

namespace
{

using ZRMX_Settings::ZRMXInputSelector;
using ZRMX_Settings::ZRMXOutputSelector;

// Shared state, built once, that every benchmark in this file reads.
struct Setup
{
    std::shared_ptr<ZRMXMixer> mixer;
    std::shared_ptr<ZRMXInputBase> plain; // a unit nobody observes
    std::unique_ptr<TUsbAudioDspMixer> direct;
    std::vector<TUsbAudioDspMixerSelector> nodeCrosspoints;  // one node and its companion
    std::vector<TUsbAudioDspMixerSelector> allCrosspoints;   // every node and companion
    std::vector<TUsbAudioDspChannel> outputChannels;
};

// Builds an output whose selector carries the given type and hardware id, with volume 0.8. That
// volume matches the output level sent by the direct apply reference.
std::shared_ptr<ZRMXOutput> MakeOutput(ZRMX_Settings::ZRMXOutputType type, const std::string& id)
{
    auto output = std::make_shared<ZRMXOutput>(id);
    ZRMXOutputSelector selector;
    selector.SetType(type);
    selector.SetHardwareId(id);
    selector.SetVolume(0.8);
    output->SetOutputSelector(selector);
    return output;
}

// The lambda runs once, as a static local initializer. The Setup is allocated on the heap and
// never freed, so it lives until the process exits.
Setup& TheSetup()
{
    static Setup* setup = []
    {
        auto* s = new Setup;
        void* library = ::dlopen(MIXORA_USB_AUDIO_DRIVER, RTLD_NOW | RTLD_LOCAL);
        auto reset = reinterpret_cast<MXDRV_Reset_t>(::dlsym(library, "MXDRV_Reset"));
        auto add = reinterpret_cast<MXDRV_AddDevice_t>(::dlsym(library, "MXDRV_AddDevice"));
        // Order matters: reset the simulated machine, reset the driver, register the driver with
        // the simulation, add one device, and only then let the helper refresh its devices so that
        // Api and GetDeviceHandle below refer to that device.
        mixora::sim::ResetMachine();
        reset();
        mixora::sim::RegisterUsbAudioDriver(MIXORA_USB_AUDIO_DRIVER);
        MXDRV_DeviceConfig config{};
        config.productId = 110;
        config.revision = 0x102;
        config.counted = 1;
        add(&config);
        ZRMXUSBAudioHelper::GetInstance().UpdateDevices(false);

        s->mixer = std::make_shared<ZRMXMixer>("Remote Mixer", nullptr, ZRMXMixerTypeStream);
        s->mixer->SetOutput(MakeOutput(ZRMX_Settings::ZRMXOutputTypeStream, "stream"));
        s->mixer->SetStreamMonitorOutput(MakeOutput(ZRMX_Settings::ZRMXOutputTypeRenderDevice, "monitor"));
        // Nine inputs with node IDs 0 to 8. Index 8 is the microphone type and the rest are
        // virtual channels, each with gain 0.7, the value the direct apply reference sends to
        // every crosspoint.
        for (int n = 0; n < 9; ++n)
        {
            ZRMXInputSelector selector;
            selector.SetType(n == 8 ? ZRMX_Settings::ZRMXInputTypeTervaneMicrophone
                                    : ZRMX_Settings::ZRMXInputTypeVirtualChannel);
            selector.SetHardwareId("input" + std::to_string(n));
            selector.SetMixerNodeID(n);
            selector.SetMixerNodeGain(0.7);
            auto input = std::make_shared<ZRMXInputBase>("input", nullptr);
            input->SetInputSelector(selector);
            s->mixer->AddInput(input);
        }
        // Nodes are configured, the mixer is started and the stream monitor is enabled, so gain
        // changes also reach the monitor companion nodes.
        s->mixer->ConfigureMixerNodes();
        s->mixer->AudioUnitStart(ZRAVTimestamp());
        s->mixer->EnableStreamMonitor(true);

        // The reference loops set a property on this unobserved unit, so they include one plain
        // property set alongside the driver calls.
        s->plain = std::make_shared<ZRMXInputBase>("plain", nullptr);
        s->direct = std::make_unique<TUsbAudioDspMixer>(ZRMXUSBAudioHelper::GetInstance().Api());
        s->direct->Open(ZRMXUSBAudioHelper::GetInstance().GetDeviceHandle());
        const auto used = s->mixer->GetUsedMixerNodes();
        for (unsigned i = 0; i < used.size(); ++i)
        {
            auto node = std::dynamic_pointer_cast<ZRMXMixerNode>(used[i]);
            auto companion = s->mixer->GetMonitorNode(i);
            for (int c = 0; c < 2; ++c)
            {
                s->allCrosspoints.push_back(node->GetCrosspoint(c));
                s->allCrosspoints.push_back(companion->GetCrosspoint(c));
            }
        }
        s->nodeCrosspoints.assign(s->allCrosspoints.begin(), s->allCrosspoints.begin() + 4);
        s->outputChannels = {{6, 2}, {6, 3}};
        return s;
    }();
    return *setup;
}

void BM_MixerNodeGainChange(benchmark::State& state)
{
    Setup& s = TheSetup();
    auto node = s.mixer->GetUsedMixerNodes().at(0);
    double gain = 0.5;
    for (auto _ : state)
    {
        // The gain alternates between 0.5 and 0.6, so each iteration sets a value different from
        // the previous one.
        gain = gain == 0.5 ? 0.6 : 0.5;
        node->SetDoubleProperty(kZRMXKeyMixerNodeGain, gain);
    }
}
BENCHMARK(BM_MixerNodeGainChange);

void BM_DirectNodeGainReference(benchmark::State& state)
{
    Setup& s = TheSetup();
    int64_t ms = 20;
    double gain = 0.5;
    for (auto _ : state)
    {
        gain = gain == 0.5 ? 0.6 : 0.5;
        // The gain is converted to a driver word once per iteration and sent to the four
        // crosspoints of node 0 and its companion.
        const int32_t word = ZRMXMixer::GainWord(gain);
        for (const auto& crosspoint : s.nodeCrosspoints)
            benchmark::DoNotOptimize(s.direct->SetCrosspointGain(crosspoint, word));
        // The property alternates between 20 and 21 for the same reason the gain alternates.
        ms = ms == 20 ? 21 : 20;
        s.plain->SetIntProperty(kZRAVKeyAudioBufferSizeMs, ms);
    }
}
BENCHMARK(BM_DirectNodeGainReference);

void BM_ApplyMixerGains(benchmark::State& state)
{
    Setup& s = TheSetup();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.mixer->_ApplyMixerGains(true));
}
BENCHMARK(BM_ApplyMixerGains);

void BM_DirectApplyReference(benchmark::State& state)
{
    Setup& s = TheSetup();
    int64_t ms = 20;
    for (auto _ : state)
    {
        // Sends the same values the mixer holds: output level 0.8 on both output channels, and 0.7
        // on every crosspoint.
        const int32_t level = ZRMXMixer::GainWord(0.8);
        for (const auto& channel : s.outputChannels)
            benchmark::DoNotOptimize(s.direct->SetOutputLevel(channel, level));
        const int32_t word = ZRMXMixer::GainWord(0.7);
        for (const auto& crosspoint : s.allCrosspoints)
            benchmark::DoNotOptimize(s.direct->SetCrosspointGain(crosspoint, word));
        ms = ms == 20 ? 21 : 20;
        s.plain->SetIntProperty(kZRAVKeyAudioBufferSizeMs, ms);
    }
}
BENCHMARK(BM_DirectApplyReference);

} // namespace

BENCHMARK_MAIN();
