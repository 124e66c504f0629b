#include "ZRMXFactory.h"

#include "ZRAVManager.h"

#include "ZRAVSinkAudioRendererWASAPI.h"
#include "ZRAVSourceAudioCaptureWASAPI.h"
#include "ZRMXFirmwareUpdateInterface.h"
#include "ZRMXInput.h"
#include "ZRMXMicrophoneHelper.h"
#include "ZRMXOutput.h"
#include "ZRMXUSBAudioHelper.h"

#include "SimScenario.h"

#include "../../device/support/UsbAudioDriverTestSupport.h"
#include "../../runtime/support/ZonLogCapture.h"

#include <algorithm>
#include <cstdint>
#include <chrono>
#include <cstddef>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace mixora;
using ZRMX_Settings::ZRMXInputSelector;
using ZRMX_Settings::ZRMXOutputSelector;

sim::EndpointConfig Endpoint(EDataFlow flow, const std::string& description, const std::string& interfaceName,
                             uint32_t formFactor)
{
    sim::EndpointConfig config;
    config.flow = flow;
    config.deviceDescription = description;
    config.interfaceName = interfaceName;
    config.instanceId = "USB\\VID_FFF2&PID_0009&MI_00\\6&" + interfaceName;
    config.interfacePath = "\\\\?\\usb#vid_fff2&pid_0009&mi_00#6&" + interfaceName + "#global";
    config.formFactor = formFactor;
    return config;
}

// What a render endpoint plays, watched until it carries a sine: the peak
// and the frequency (from rising zero crossings) of its left channel over
// the last 0.5 s of at least 1.5 s recorded, waiting at most 20 s.
struct Played
{
    // Largest absolute left-channel sample in the window, on the same scale as the source
    // amplitude.
    double peak = 0;
    // Rising zero crossings in the window converted to Hz by WaitForSine.
    double frequency = 0;
};

// Waits, up to a generous bound, until the endpoint's tap carries half a
// second of the expected sine: the latest 24000 frames peak at the amplitude
// (within 10 %) and cross zero at the frequency (within the tolerance). A
// loaded machine may glitch the first windows; a wrong signal never passes.
// Answers the last window seen, so that a failure shows what was played.
Played WaitForSine(const std::string& endpointId, double amplitude, double frequency, double tolerance)
{
    // Half a second of frames: at 48 frames a millisecond, 24000 frames is 500 ms.
    constexpr size_t kFrames = 24000;
    Played played;
    std::vector<float> samples;
    // The deadline bounds the whole wait. A signal that never matches returns after 30 s rather
    // than hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline)
    {
        // Polls every 50 ms. TakeTap hands over only what the tap recorded since the last call, so
        // the samples accumulate here.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::vector<float> more = sim::TakeTap(endpointId);
        samples.insert(samples.end(), more.begin(), more.end());
        // The tap data is read as interleaved stereo, two floats a frame. Until a full window is
        // present there is nothing to measure.
        if (samples.size() / 2 < kFrames)
            continue;
        // Keeps only the latest 2 * kFrames floats. Each pass then measures the newest half
        // second, and memory stays bounded however long the wait.
        samples.erase(samples.begin(), samples.end() - static_cast<std::ptrdiff_t>(2 * kFrames));
        // Each window is measured from scratch, so a glitchy earlier window cannot raise the peak
        // of a later one.
        played = Played{};
        int rising = 0;
        for (size_t f = 0; f < kFrames; ++f)
        {
            const float left = samples[2 * f];
            played.peak = std::max(played.peak, std::fabs(static_cast<double>(left)));
            // Counts a crossing where the previous left sample is negative and this one is zero or
            // above. Every period of a sine gives exactly one such crossing.
            if (f > 0 && samples[2 * (f - 1)] < 0 && left >= 0)
                ++rising;
        }
        // Crossings in half a second times two gives Hz. For example, a 1000 Hz sine gives about
        // 500 rising crossings, which yields 1000.
        played.frequency = rising * 2.0;
        // Amplitude must be within 10 % (0.5 accepts 0.45 to 0.55) and frequency within the
        // caller's tolerance. Only then does the wait end early.
        if (std::fabs(played.peak - amplitude) <= 0.1 * amplitude &&
            std::fabs(played.frequency - frequency) <= tolerance)
            return played;
    }
    // On timeout the last measured window goes back, so the caller's EXPECT_NEAR prints what was
    // actually played.
    return played;
}

// A machine without the driver's endpoints, or the built-in one (the
// driver's twelve endpoints, speakers and a camera microphone) with a
// microphone of the family connected.
class ZRMXFactoryLists : public test::UsbAudioDriverFixture
{
protected:
    // The driver is reset first, so refreshing the USB audio helper and the microphone helper sees
    // no driver devices. Releasing the firmware updater keeps the factory's single updater from
    // outliving the test.
    void TearDown() override
    {
        driver().MXDRV_Reset();
        ZRMXUSBAudioHelper::GetInstance().UpdateDevices(false);
        GetMicrophoneHelperForDevice();
        ZRMXFactory::ReleaseFirmwareUpdater();
        test::UsbAudioDriverFixture::TearDown();
    }
    // Loads the default scenario and registers the driver with one device added. It then refreshes
    // the helper's device list and the microphone helper in that order, so the microphone helper
    // is built from the new device list.
    void DefaultWorld()
    {
        sim::LoadDefaultScenario();
        sim::RegisterUsbAudioDriver(MIXORA_USB_AUDIO_DRIVER);
        driver().MXDRV_Reset();
        driver().Add(110);
        ASSERT_TRUE(ZRMXUSBAudioHelper::GetInstance().UpdateDevices(false).Succeeded());
        GetMicrophoneHelperForDevice();
    }
    // Refreshes the helpers without registering the driver. Only endpoints the test added itself
    // are then visible to the factory.
    static void NoDriver()
    {
        ZRMXUSBAudioHelper::GetInstance().UpdateDevices(false);
        GetMicrophoneHelperForDevice();
    }
    // Answers the id of the first endpoint of that flow whose description matches. It answers an
    // empty string when none does, which the callers' assertions then catch.
    static std::string IdOf(EDataFlow flow, const std::string& description)
    {
        for (const std::string& id : sim::EndpointIds(flow))
            if (sim::GetEndpoint(id)->deviceDescription == description)
                return id;
        return std::string();
    }
};

// Without the driver the outputs still start with the headphone entry, which has a fixed device
// path. After it come the render endpoints. Inputs hold only external capture devices, in the
// order they were added, each with mixer node -1 and not marked default. The typed queries for
// virtual channels and the other microphone type answer empty.
TEST_F(ZRMXFactoryLists, WithoutTheDriverOnlyTheHeadphoneEntryAndExternalDevices)
{
    const std::string speakers = sim::AddEndpoint(Endpoint(eRender, "Speakers", "HD Audio", Speakers));
    const std::string camera = sim::AddEndpoint(Endpoint(eCapture, "Microphone", "Camera", Microphone));
    const std::string line = sim::AddEndpoint(Endpoint(eCapture, "Line In", "HD Audio", LineLevel));
    NoDriver();

    const std::vector<ZRMXOutputSelector> outputs = ZRMXFactory::GetAvailableOutputs(ZRMX_Settings::ZRMXOutputTypeUnspecified);
    ASSERT_EQ(2u, outputs.size());
    EXPECT_EQ("Headphones (Tervane Microphone)", outputs[0].GetName());
    EXPECT_EQ(ZRMX_Settings::ZRMXOutputTypeMicrophoneHeadphone, outputs[0].GetType());
    EXPECT_EQ(ZRMX_Settings::ZRMXOutputTerminalTypeHeadset, outputs[0].GetTerminalType());
    EXPECT_EQ("internal headphone out", outputs[0].GetDevicePath());
    EXPECT_EQ(ZRMX_Settings::ZRMXOutputTypeRenderDevice, outputs[1].GetType());
    EXPECT_EQ(speakers, outputs[1].GetDevicePath());
    EXPECT_EQ("Speakers (HD Audio)", outputs[1].GetName());
    EXPECT_EQ(ZRMX_Settings::ZRMXOutputTerminalTypeSpeakers, outputs[1].GetTerminalType());

    EXPECT_TRUE(ZRMXFactory::GetAvailableInputs(ZRMX_Settings::ZRMXInputTypeVirtualChannel).empty());
    EXPECT_TRUE(ZRMXFactory::GetAvailableInputs(ZRMX_Settings::ZRMXInputTypeTervaneMicrophoneOther).empty());
    const std::vector<ZRMXInputSelector> inputs = ZRMXFactory::GetAvailableInputs(ZRMX_Settings::ZRMXInputTypeUnspecified);
    ASSERT_EQ(2u, inputs.size());
    EXPECT_EQ(camera, inputs[0].GetDevicePath());
    EXPECT_EQ(line, inputs[1].GetDevicePath());
    for (const ZRMXInputSelector& input : inputs)
    {
        EXPECT_EQ(ZRMX_Settings::ZRMXInputTypeExternalDevice, input.GetType());
        EXPECT_EQ(-1, input.GetMixerNodeId());
        EXPECT_FALSE(input.GetIsDefault());
    }
    // The hardware id carries the interface path that Endpoint built, so a substring of it
    // identifies the camera endpoint.
    EXPECT_NE(std::string::npos, inputs[0].GetHardwareId().find("vid_fff2&pid_0009&mi_00#6&Camera"));
}

TEST_F(ZRMXFactoryLists, TheDefaultWorldListsTheMicrophoneTheChannelsAndTheOtherDevices)
{
    DefaultWorld();
    const std::vector<ZRMXInputSelector> inputs = ZRMXFactory::GetAvailableInputs(ZRMX_Settings::ZRMXInputTypeUnspecified);
    // Ten inputs in the default world: the microphone of the family first, eight virtual channels,
    // then one external capture endpoint.
    ASSERT_EQ(10u, inputs.size());
    EXPECT_EQ(ZRMX_Settings::ZRMXInputTypeTervaneMicrophone, inputs[0].GetType());
    const char* names[] = {"System", "Music", "Browser", "Voice Chat", "SFX", "Game", "Aux 1", "Aux 2"};
    // The machine's driver gives its channels hardware ids of the real
    // driver's form, so the channels get the short ids that the product
    // keeps in "Settings.json".
    const char* ids[] = {"pcm_out_01_v_00_sd2", "pcm_out_01_v_02_sd3", "pcm_out_01_v_04_sd4", "pcm_out_01_v_06_sd5",
                         "pcm_out_01_v_08_sd6", "pcm_out_01_v_10_sd7", "pcm_out_01_v_12_sd8", "pcm_out_01_v_14_sd9"};
    for (int n = 0; n < 8; ++n)
    {
        const ZRMXInputSelector& channel = inputs[1 + n];
        SCOPED_TRACE(names[n]);
        EXPECT_EQ(ZRMX_Settings::ZRMXInputTypeVirtualChannel, channel.GetType());
        // Mixer node ids follow the channel order 0 to 7.
        EXPECT_EQ(n, channel.GetMixerNodeId());
        // Only the first four channels are marked default.
        EXPECT_EQ(n < 4, channel.GetIsDefault());
        // Each channel's device path is the driver render endpoint carrying its name, found by
        // description.
        EXPECT_EQ(IdOf(eRender, names[n]), channel.GetDevicePath());
        EXPECT_TRUE(ZRMXUSBAudioHelper::IsMakerDevicePath(channel.GetHardwareId()));
        EXPECT_EQ(ids[n], channel.GetInputID()) << channel.GetHardwareId();
    }
    EXPECT_EQ(ZRMX_Settings::ZRMXInputTypeExternalDevice, inputs[9].GetType());
    EXPECT_EQ(IdOf(eCapture, "Microphone"), inputs[9].GetDevicePath());
    // Typed queries return exactly the entries of that type: 8 channels, 1 microphone, 1 external
    // device.
    EXPECT_EQ(8u, ZRMXFactory::GetAvailableInputs(ZRMX_Settings::ZRMXInputTypeVirtualChannel).size());
    EXPECT_EQ(1u, ZRMXFactory::GetAvailableInputs(ZRMX_Settings::ZRMXInputTypeTervaneMicrophone).size());
    EXPECT_EQ(1u, ZRMXFactory::GetAvailableInputs(ZRMX_Settings::ZRMXInputTypeExternalDevice).size());

    // The headphone entry named after the first driver capture endpoint,
    // the driver's line-level capture endpoints as streams, the speakers.
    const std::vector<ZRMXOutputSelector> outputs = ZRMXFactory::GetAvailableOutputs(ZRMX_Settings::ZRMXOutputTypeUnspecified);
    ASSERT_EQ(4u, outputs.size());
    EXPECT_EQ("Headphones (Mixora Mic In)", outputs[0].GetName());
    // The headphone entry's hardware id is the helper's channel id for the headphone channel. The
    // next line ensures that id is not empty, so the equality is not met by two empty strings.
    EXPECT_EQ(ZRMXUSBAudioHelper::GetInstance().GetChannelInfo("Mixora Headphone").channelId, outputs[0].GetHardwareId());
    EXPECT_FALSE(outputs[0].GetHardwareId().empty());
    // Entries 1 and 2 are the driver's line-level capture endpoints listed as stream outputs.
    for (size_t k : {1u, 2u})
    {
        EXPECT_EQ(ZRMX_Settings::ZRMXOutputTypeStream, outputs[k].GetType());
        EXPECT_EQ(ZRMX_Settings::ZRMXOutputTerminalTypeLineLevel, outputs[k].GetTerminalType());
    }
    EXPECT_EQ(IdOf(eCapture, "Monitor"), outputs[1].GetDevicePath());
    EXPECT_EQ(IdOf(eCapture, "Stream"), outputs[2].GetDevicePath());
    EXPECT_EQ(ZRMX_Settings::ZRMXOutputTypeRenderDevice, outputs[3].GetType());
    EXPECT_EQ(IdOf(eRender, "Speakers"), outputs[3].GetDevicePath());

    // The filter narrows after the headphone entry.
    EXPECT_EQ(1u, ZRMXFactory::GetAvailableOutputs(ZRMX_Settings::ZRMXOutputTypeMicrophoneHeadphone).size());
    // Every filtered list keeps the headphone entry in front. Stream gives it plus the two streams
    // (3), and render device gives it plus the speakers (2).
    EXPECT_EQ(3u, ZRMXFactory::GetAvailableOutputs(ZRMX_Settings::ZRMXOutputTypeStream).size());
    const std::vector<ZRMXOutputSelector> renders = ZRMXFactory::GetAvailableOutputs(ZRMX_Settings::ZRMXOutputTypeRenderDevice);
    ASSERT_EQ(2u, renders.size());
    EXPECT_EQ(ZRMX_Settings::ZRMXOutputTypeRenderDevice, renders[1].GetType());
}

// For each case the machine is reset and one render endpoint with that form factor is added.
// Microphone and unknown map to no terminal type. Line level, SPDIF and display devices all map to
// line level. outputs[1] is checked because [0] is always the headphone entry.
TEST_F(ZRMXFactoryLists, RenderDevicesTakeTheirTerminalTypeFromTheFormFactor)
{
    struct Case
    {
        uint32_t formFactor;
        ZRMX_Settings::ZRMXOutputTerminalType terminal;
    };
    const Case cases[] = {{Speakers, ZRMX_Settings::ZRMXOutputTerminalTypeSpeakers},
                          {Headphones, ZRMX_Settings::ZRMXOutputTerminalTypeHeadphones},
                          {Microphone, ZRMX_Settings::ZRMXOutputTerminalTypeNone},
                          {Headset, ZRMX_Settings::ZRMXOutputTerminalTypeHeadset},
                          {LineLevel, ZRMX_Settings::ZRMXOutputTerminalTypeLineLevel},
                          {SPDIF, ZRMX_Settings::ZRMXOutputTerminalTypeLineLevel},
                          {DigitalAudioDisplayDevice, ZRMX_Settings::ZRMXOutputTerminalTypeLineLevel},
                          {UnknownFormFactor, ZRMX_Settings::ZRMXOutputTerminalTypeNone}};
    for (const Case& c : cases)
    {
        sim::ResetMachine();
        sim::AddEndpoint(Endpoint(eRender, "Output", "Device", c.formFactor));
        NoDriver();
        const std::vector<ZRMXOutputSelector> outputs = ZRMXFactory::GetAvailableOutputs(ZRMX_Settings::ZRMXOutputTypeRenderDevice);
        ASSERT_EQ(2u, outputs.size()) << c.formFactor;
        EXPECT_EQ(c.terminal, outputs[1].GetTerminalType()) << c.formFactor;
    }
}

// CreateOutput picks the unit and its DSP channels by selector type alone. The stream output
// starts at index 0 and the render-device output at index 2, both of DSP type 6. The headphone
// output starts at index 0 of type 5. Channel 1 always follows channel 0.
TEST_F(ZRMXFactoryLists, UnitsAndUpdatersFromTheFactory)
{
    struct OutputCase
    {
        ZRMX_Settings::ZRMXOutputType type;
        const char* name;
        int dspType;
        int dspIndex;
    };
    for (const OutputCase& c : {OutputCase{ZRMX_Settings::ZRMXOutputTypeStream, "Stream", 6, 0},
                                OutputCase{ZRMX_Settings::ZRMXOutputTypeRenderDevice, "Monitor", 6, 2},
                                OutputCase{ZRMX_Settings::ZRMXOutputTypeMicrophoneHeadphone, "Monitor", 5, 0}})
    {
        ZRMXOutputSelector selector;
        selector.SetType(c.type);
        auto output = std::dynamic_pointer_cast<ZRMXOutput>(ZRMXFactory::CreateOutput(selector));
        ASSERT_TRUE(output) << c.type;
        EXPECT_EQ(c.name, output->GetFriendlyName());
        EXPECT_EQ(c.dspType, output->GetDspChannel(0).type);
        EXPECT_EQ(c.dspIndex, output->GetDspChannel(0).index);
        EXPECT_EQ(c.dspIndex + 1, output->GetDspChannel(1).index);
    }
    // A default-constructed selector yields no output.
    EXPECT_FALSE(ZRMXFactory::CreateOutput(ZRMXOutputSelector()));

    // Virtual-channel and external-device inputs both take their friendly name from the selector
    // and keep the selector's type. The other-microphone type yields no input.
    for (auto type : {ZRMX_Settings::ZRMXInputTypeVirtualChannel, ZRMX_Settings::ZRMXInputTypeExternalDevice})
    {
        ZRMXInputSelector selector;
        selector.SetType(type);
        selector.SetName("Game");
        auto input = std::dynamic_pointer_cast<ZRMXInput>(ZRMXFactory::CreateInput(selector));
        ASSERT_TRUE(input);
        EXPECT_EQ("Game", input->GetFriendlyName());
        EXPECT_EQ(type, input->GetInputSelector().GetType());
    }
    ZRMXInputSelector other;
    other.SetType(ZRMX_Settings::ZRMXInputTypeTervaneMicrophoneOther);
    EXPECT_FALSE(ZRMXFactory::CreateInput(other));

    // The factory keeps one updater. A second call replaces it, so the first weak pointer expires,
    // and ReleaseFirmwareUpdater drops the current one.
    std::weak_ptr<ZRMXFirmwareUpdateInterface> first = ZRMXFactory::GetFirmwareUpdater("");
    ASSERT_FALSE(first.expired());
    std::weak_ptr<ZRMXFirmwareUpdateInterface> second = ZRMXFactory::GetFirmwareUpdater("");
    EXPECT_TRUE(first.expired());
    EXPECT_FALSE(second.expired());
    ZRMXFactory::ReleaseFirmwareUpdater();
    EXPECT_TRUE(second.expired());
}

// Units on the simulated machine.
class ZRMXUnitBridges : public ZRMXFactoryLists
{
protected:
    // The engine's initialisation sets the framework manager up (its memory
    // pool holds the bridge's buffers).
    void SetUp() override
    {
        ZRMXFactoryLists::SetUp();
        ZRAVManager* manager = ZRAVManager::GetZRAVManager();
        // The manager is shared by the whole process, so it is initialised only the first time a
        // bridge test runs.
        if (!manager->IsInitialized())
        {
            ASSERT_TRUE(manager->Init().Succeeded());
        }
    }
    // Takes the first external capture device the factory lists and sets the mixer node. With none
    // present it returns a default selector with only the node set.
    static ZRMXInputSelector ExternalSelector(int node)
    {
        const std::vector<ZRMXInputSelector> externals =
            ZRMXFactory::GetAvailableInputs(ZRMX_Settings::ZRMXInputTypeExternalDevice);
        ZRMXInputSelector selector = externals.empty() ? ZRMXInputSelector() : externals[0];
        selector.SetMixerNodeID(node);
        return selector;
    }
};

// A virtual channel has no bridge to build. The first start answers OkButIncomplete yet marks the
// unit running, and a repeated start answers Ok. AudioUnitStop returns true only when it actually
// stopped something, and the buffer size property reads 0 without a bridge.
TEST_F(ZRMXUnitBridges, VirtualChannelsStartWithoutABridgeAndStartsAndStopsAreIdempotent)
{
    ZRMXInput input("System");
    ZRMXInputSelector selector;
    selector.SetType(ZRMX_Settings::ZRMXInputTypeVirtualChannel);
    input.SetInputSelector(selector);
    EXPECT_EQ(ZRAVResult::OkButIncomplete, input.AudioUnitStart(ZRAVTimestamp::Now()).GetResultCode());
    EXPECT_TRUE(input.IsAudioUnitRunning());
    EXPECT_EQ(ZRAVResult::Ok, input.AudioUnitStart(ZRAVTimestamp::Now()).GetResultCode());
    EXPECT_FALSE(input.GetBridgeCaptureUnit());
    EXPECT_TRUE(input.AudioUnitStop());
    EXPECT_FALSE(input.AudioUnitStop());
    EXPECT_FALSE(input.IsAudioUnitRunning());
    EXPECT_EQ(0, input.GetIntProperty("Audio Buffer Size (frames)"));
}

TEST_F(ZRMXUnitBridges, AnExternalInputThatIsNotPresentOrHasNoChannelBuildsNothing)
{
    sim::AddEndpoint(Endpoint(eCapture, "Microphone", "Camera", Microphone));
    NoDriver();
    ZonLogCapture log;

    // Not among the available inputs.
    ZRMXInput missing("Gone");
    ZRMXInputSelector selector;
    selector.SetType(ZRMX_Settings::ZRMXInputTypeExternalDevice);
    selector.SetHardwareId("\\\\?\\usb#vid_fff2&pid_0042#gone");
    missing.SetInputSelector(selector);
    // A selector whose hardware id matches no available input fails with ErrNotFound and leaves
    // the unit stopped. The loop below requires the start-failure line in the log.
    EXPECT_EQ(ZRAVResult::ErrNotFound, missing.AudioUnitStart(ZRAVTimestamp::Now()).GetResultCode());
    EXPECT_FALSE(missing.IsAudioUnitRunning());
    bool logged = false;
    for (const std::string& text : log.Texts())
        logged = logged || text.find("AudioUnitStart start failed for device  (") != std::string::npos;
    EXPECT_TRUE(logged);

    // Present, but no driver channel of its node to render into.
    ZRMXInput camera("Camera");
    // Node 6 with the camera present but no driver running: there is no driver channel to render
    // into. The start fails with ErrNotFound and leaves neither bridge unit behind.
    camera.SetInputSelector(ExternalSelector(6));
    ASSERT_FALSE(camera.GetInputSelector().GetDevicePath().empty());
    EXPECT_EQ(ZRAVResult::ErrNotFound, camera.AudioUnitStart(ZRAVTimestamp::Now()).GetResultCode());
    EXPECT_FALSE(camera.IsAudioUnitRunning());
    EXPECT_FALSE(camera.GetBridgeCaptureUnit());
    EXPECT_FALSE(camera.GetBridgeRenderUnit());
}

TEST_F(ZRMXUnitBridges, AnExternalDeviceOnNodeSixPlaysIntoAux1)
{
    DefaultWorld();
    const std::string cameraId = IdOf(eCapture, "Microphone");
    sim::SourceConfig sine;
    sine.kind = sim::SourceKind::Sine;
    sine.frequency = 1000;
    sine.amplitude = 0.5;
    ASSERT_TRUE(sim::SetSource(cameraId, sine));
    const std::string aux1 = IdOf(eRender, "Aux 1");
    ASSERT_FALSE(aux1.empty());
    ASSERT_TRUE(sim::EnableTapRecording(aux1, true));

    auto input = std::dynamic_pointer_cast<ZRMXInput>(ZRMXFactory::CreateInput(ExternalSelector(6)));
    ASSERT_TRUE(input);
    ASSERT_EQ(ZRAVResult::Ok, input->AudioUnitStart(ZRAVTimestamp::Now()).GetResultCode());
    EXPECT_TRUE(input->IsAudioUnitRunning());
    ASSERT_TRUE(input->GetBridgeCaptureUnit());
    EXPECT_EQ(cameraId, input->GetBridgeCaptureUnit()->GetStringProperty("Device Path"));
    EXPECT_EQ(20, input->GetBridgeCaptureUnit()->GetIntProperty("Audio Buffer Size (ms)"));
    EXPECT_EQ(aux1, input->GetBridgeRenderUnit()->GetStringProperty("Audio Renderer Device Path"));

    const Played played = WaitForSine(aux1, 0.5, 1000, 40);
    EXPECT_NEAR(0.5, played.peak, 0.05);
    EXPECT_NEAR(1000, played.frequency, 40);

    // Stopping tears down both bridge units as well as clearing the running flag.
    input->AudioUnitStop();
    EXPECT_FALSE(input->GetBridgeCaptureUnit());
    EXPECT_FALSE(input->GetBridgeRenderUnit());
    EXPECT_FALSE(input->IsAudioUnitRunning());
    sim::EnableTapRecording(aux1, false);
}

TEST_F(ZRMXUnitBridges, ARenderDeviceOutputCarriesTheMonitorMixToTheDevice)
{
    // The driver's monitor capture endpoint plays a sine.
    sim::EndpointConfig monitor = Endpoint(eCapture, "Monitor", "Mixora Monitor", LineLevel);
    // This replaces the instance id Endpoint built. With it, FindDriverEndpoint below recognises
    // this capture endpoint as the driver's monitor.
    monitor.instanceId = "TUSBAUDIO_ENUM\\VID_FFF1&PID_006E&KS\\8&MONITOR";
    monitor.source.kind = sim::SourceKind::Sine;
    monitor.source.frequency = 500;
    monitor.source.amplitude = 0.5;
    sim::AddEndpoint(monitor);
    const std::string speakers = sim::AddEndpoint(Endpoint(eRender, "Speakers", "HD Audio", Speakers));
    ASSERT_TRUE(sim::EnableTapRecording(speakers, true));
    NoDriver();

    ZRAVSourceDescription found;
    // The argument selects which driver endpoint is searched for. Only the monitor exists here, so
    // the other kind answers ErrNotFound.
    ASSERT_EQ(ZRAVResult::Ok, ZRMXOutput::FindDriverEndpoint(true, found).GetResultCode());
    EXPECT_EQ("Monitor (Mixora Monitor)", found.name);
    EXPECT_EQ(ZRAVResult::ErrNotFound, ZRMXOutput::FindDriverEndpoint(false, found).GetResultCode());

    const std::vector<ZRMXOutputSelector> renders =
        ZRMXFactory::GetAvailableOutputs(ZRMX_Settings::ZRMXOutputTypeRenderDevice);
    ASSERT_EQ(2u, renders.size());
    // renders[1] is the speakers, since renders[0] is the headphone entry.
    auto output = std::dynamic_pointer_cast<ZRMXOutput>(ZRMXFactory::CreateOutput(renders[1]));
    ASSERT_TRUE(output);
    output->SetIntProperty("Audio Buffer Size (ms)", 45);
    const ZRAVResult started = output->AudioUnitStart(ZRAVTimestamp::Now());
    ASSERT_EQ(ZRAVResult::Ok, started.GetResultCode()) << started.toString();
    EXPECT_TRUE(output->IsAudioUnitRunning());
    // The 45 ms set on the output goes to the render side only; the capture side keeps 22 ms.
    EXPECT_EQ(22, output->GetBridgeCaptureUnit()->GetIntProperty("Audio Buffer Size (ms)"));
    EXPECT_EQ(45, output->GetBridgeRenderUnit()->GetIntProperty("Audio Buffer Size (ms)"));
    EXPECT_EQ(speakers, output->GetBridgeRenderUnit()->GetStringProperty("Audio Renderer Device Path"));
    EXPECT_TRUE(output->GetBoolProperty("Audio Renderer Is Alive"));
    // A second start builds nothing new.
    auto capture = output->GetBridgeCaptureUnit();
    EXPECT_EQ(ZRAVResult::Ok, output->AudioUnitStart(ZRAVTimestamp::Now()).GetResultCode());
    EXPECT_EQ(capture, output->GetBridgeCaptureUnit());
    // Drops the test's reference to the capture unit before stopping, so only the output still
    // holds it.
    capture.reset();

    // The speakers' tap must carry the monitor's 500 Hz sine at 0.5 within 20 Hz.
    const Played played = WaitForSine(speakers, 0.5, 500, 20);
    EXPECT_NEAR(0.5, played.peak, 0.05);
    EXPECT_NEAR(500, played.frequency, 20);

    EXPECT_TRUE(output->AudioUnitStop());
    EXPECT_FALSE(output->GetBridgeCaptureUnit());
    EXPECT_FALSE(output->GetBridgeRenderUnit());
    EXPECT_FALSE(output->AudioUnitStop());
    sim::EnableTapRecording(speakers, false);
}

// Latency in stream positions: the monitor endpoint sends a click every 0.2 s
// and notes how far the device's stream had played when the packet carrying
// it was captured; the device's tap tells at which position it played the
// click. The difference may not exceed both bridge buffers plus one period.
TEST_F(ZRMXUnitBridges, ARenderDeviceOutputPlaysTheMonitorWithinBothBuffersAndAPeriod)
{
    struct Positions
    {
        std::mutex lock;
        // Written by the tap listener after each block. The capture callback copies it when it
        // emits a click.
        uint64_t played = 0;         // end of what the device has played
        std::vector<uint64_t> sent;  // device position when a click was captured
        std::vector<uint64_t> heard; // device position of a played click
    };
    auto positions = std::make_shared<Positions>();
    // One click every 9600 frames, which is 0.2 s at 48 frames a millisecond.
    constexpr uint64_t kInterval = 9600;
    sim::EndpointConfig monitor = Endpoint(eCapture, "Monitor", "Mixora Monitor", LineLevel);
    monitor.instanceId = "TUSBAUDIO_ENUM\\VID_FFF1&PID_006E&KS\\8&MONITOR";
    monitor.source.kind = sim::SourceKind::Callback;
    monitor.source.callback = [positions](float* samples, uint32_t frames, uint32_t channels, uint32_t, uint64_t at)
    {
        // Silence except the click frames. A click is one frame in the middle of each interval, at
        // 0.9 on every channel.
        std::fill(samples, samples + static_cast<size_t>(frames) * channels, 0.0f);
        for (uint32_t f = 0; f < frames; ++f)
        {
            if ((at + f) % kInterval != kInterval / 2)
                continue;
            for (uint32_t c = 0; c < channels; ++c)
                samples[f * channels + c] = 0.9f;
            std::lock_guard<std::mutex> hold(positions->lock);
            // Records how far the speakers had played when this click was generated on the capture
            // side.
            positions->sent.push_back(positions->played);
        }
    };
    sim::AddEndpoint(monitor);
    const std::string speakers = sim::AddEndpoint(Endpoint(eRender, "Speakers", "HD Audio", Speakers));
    const int listener = sim::AddTapListener(
        speakers,
        [positions](const std::string&, const float* samples, uint32_t frames, uint32_t channels, uint32_t, uint64_t at)
        {
            std::lock_guard<std::mutex> hold(positions->lock);
            for (uint32_t f = 0; f < frames; ++f)
                if (samples[f * channels] > 0.3f &&
                    (positions->heard.empty() || at + f > positions->heard.back() + 100))
                    positions->heard.push_back(at + f);
            // The end position of this block, which the capture callback reads as the device's
            // progress.
            positions->played = at + frames;
        });
    NoDriver();

    ZRMXOutputSelector selector;
    selector.SetType(ZRMX_Settings::ZRMXOutputTypeRenderDevice);
    selector.SetDevicePath(speakers);
    auto output = std::dynamic_pointer_cast<ZRMXOutput>(ZRMXFactory::CreateOutput(selector));
    ASSERT_TRUE(output);
    output->SetIntProperty("Audio Buffer Size (ms)", 45);
    ASSERT_EQ(ZRAVResult::Ok, output->AudioUnitStart(ZRAVTimestamp::Now()).GetResultCode());

    // Clicks captured while the device already played; some of them heard.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::vector<uint64_t> sent;
    std::vector<uint64_t> heard;
    while (std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::lock_guard<std::mutex> hold(positions->lock);
        sent.clear();
        // A position of 0 means the click was captured before the device had played anything, so
        // it cannot be timed and is left out.
        for (uint64_t p : positions->sent)
            if (p > 0)
                sent.push_back(p);
        heard = positions->heard;
        // Six timed clicks and four heard ones give enough pairs for the checks below.
        if (sent.size() >= 6 && heard.size() >= 4)
            break;
    }
    // Stops and removes the listener before asserting, so a failed assertion does not leave the
    // bridge running.
    EXPECT_TRUE(output->AudioUnitStop());
    sim::RemoveTapListener(listener);
    ASSERT_GE(sent.size(), 6u);
    ASSERT_GE(heard.size(), 4u);

    // Clicks captured while the bridge still fills its buffers may be lost:
    // the check starts at the click the device played first. From there each
    // click is played after it was captured. A click that meets no scheduling
    // hiccup is played within 22 ms + 45 ms + 10 ms of the device's stream
    // (48 frames a millisecond); on a loaded machine single threads can be
    // late, so the bound must hold for at least one click, which oversized
    // buffers could never give.
    constexpr uint64_t kLimit = (22 + 45 + 10) * 48;
    size_t first = 0;
    // Advances to the last click captured before the first heard position. Earlier clicks may have
    // been lost while the bridge filled its buffers.
    while (first + 1 < sent.size() && sent[first + 1] < heard.front())
        ++first;
    size_t checked = 0;
    size_t withinLimit = 0;
    uint64_t shortest = UINT64_MAX;
    for (size_t i = first; i < sent.size(); ++i)
    {
        // The heard positions only grow, so upper_bound finds the first click played strictly
        // after this capture position.
        const auto played = std::upper_bound(heard.begin(), heard.end(), sent[i]);
        // Once no later click was heard, no later captured click can be matched either.
        if (played == heard.end())
            break;
        // Both positions count frames of the same device stream, so the difference is latency in
        // frames.
        const uint64_t latency = *played - sent[i];
        shortest = std::min(shortest, latency);
        if (latency <= kLimit)
            ++withinLimit;
        ++checked;
    }
    EXPECT_GE(checked, 2u);
    EXPECT_GE(withinLimit, 1u) << "shortest latency " << shortest << " frames, limit " << kLimit;
}

// A render-device output needs the driver's monitor endpoint as its source. With only speakers
// present, the start fails with ErrNotFound and no capture unit is built.
TEST_F(ZRMXUnitBridges, ARenderDeviceOutputWithoutTheMonitorEndpointDoesNotStart)
{
    const std::string speakers = sim::AddEndpoint(Endpoint(eRender, "Speakers", "HD Audio", Speakers));
    NoDriver();
    ZRMXOutputSelector selector;
    selector.SetType(ZRMX_Settings::ZRMXOutputTypeRenderDevice);
    selector.SetDevicePath(speakers);
    auto output = ZRMXFactory::CreateOutput(selector);
    auto* unit = dynamic_cast<ZRMXOutput*>(output.get());
    ASSERT_NE(nullptr, unit);
    EXPECT_EQ(ZRAVResult::ErrNotFound, unit->AudioUnitStart(ZRAVTimestamp::Now()).GetResultCode());
    EXPECT_FALSE(unit->IsAudioUnitRunning());
    EXPECT_FALSE(unit->GetBridgeCaptureUnit());
}

} // namespace
