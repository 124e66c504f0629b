// A capture unit feeding a render bridge, both on real-time clocks, while
// threads start and stop them, switch the capture endpoint between formats,
// move the renderer between endpoints, and the system changes defaults,
// states and volumes. Meant for the ThreadSanitizer build
// (MIXORA_STRESS_SECONDS=10); short in the normal run.

#include "support/StressDuration.h"
#include "support/WindowsTestSupport.h"

#include "ZRAVConstants.h"
#include "ZRAVEngineSettings.h"
#include "ZRAVSinkAudioRendererWASAPI.h"
#include "ZRAVSourceAudioCaptureWASAPI.h"
#include "ZRAVUnitInputPin.h"

#include "SimMachine.h"

#include <atomic>
#include <thread>

namespace sim = mixora::sim;

namespace
{

// Each test here switches autoRestartAudio on in the manager's shared engine settings, so TearDown
// switches it off again before the base fixture's teardown runs; otherwise the setting would carry
// into later tests.
class RenderStress : public windows_test::WindowsFixture
{
protected:
    void TearDown() override
    {
        ZRAVEngineSettings settings = ZRAVManager::GetZRAVManager()->GetEngineSettings();
        settings.autoRestartAudio = false;
        ZRAVManager::GetZRAVManager()->SetEngineSettings(settings, false, false);
        WindowsFixture::TearDown();
    }
};

TEST_F(RenderStress, CaptureToRenderWithStartStopFormatAndDeviceChanges)
{
    ZRAVEngineSettings settings = ZRAVManager::GetZRAVManager()->GetEngineSettings();
    // Stays on for the whole run, while the system thread disables and reactivates speakersB and
    // the control thread moves the renderer between endpoints.
    settings.autoRestartAudio = true;
    ZRAVManager::GetZRAVManager()->SetEngineSettings(settings, false, false);

    sim::EndpointConfig stereo = Endpoint(eCapture, "Microphone", "USB Audio");
    stereo.source.kind = sim::SourceKind::Sine;
    sim::EndpointConfig mono = Endpoint(eCapture, "Line In", "HD Audio");
    // A one-channel endpoint beside the stereo one, so that a capture path change also changes the
    // channel count that reaches the running renderer.
    mono.channels = 1;
    mono.source.kind = sim::SourceKind::Sine;
    const std::string micA = sim::AddEndpoint(stereo);
    const std::string micB = sim::AddEndpoint(mono);
    const std::string speakersA = sim::AddEndpoint(Endpoint(eRender, "Speakers", "HD Audio"));
    const std::string speakersB = sim::AddEndpoint(Endpoint(eRender, "Headphones", "USB Audio"));
    sim::SetDefaultEndpoint(eRender, speakersA);

    auto capture = std::make_shared<ZRAVSourceAudioCaptureWASAPI>(ZRAVSourceAudioCaptureWASAPI::kUnitTypeCapture);
    capture->SetStringProperty(kZRAVKeyDevicePath, micA);
    capture->SetIntProperty(kZRAVKeyAudioBufferSizeMs, 20);
    ZRAVSinkConfiguration configuration;
    configuration.sinkType = ZRAVSinkAudioRendererWASAPI::kUnitTypeBridge;
    auto render = std::make_shared<ZRAVSinkAudioRendererWASAPI>(configuration);
    std::mutex wiring;
    // Called again after each step that reinitialises a unit or changes its path; when
    // GetInputPin(0) returns null the connection is skipped instead of adding a null receiver.
    auto connect = [&]
    {
        if (std::shared_ptr<ZRAVUnitInputPin> pin = render->GetInputPin(0))
            capture->AddOutputPinReceiver(0, pin);
    };
    render->SetStringProperty(kZRAVKeyAudioRendererDevicePath, speakersA);
    ASSERT_TRUE(render->Init().Succeeded());
    render->SetUnitState(ZRAVUnitState::Running);
    connect();
    capture->SetUnitState(ZRAVUnitState::Running);

    // Only the control thread checks this deadline; the other two threads run until it sets done.
    const auto until = std::chrono::steady_clock::now() + windows_test::StressDuration();
    std::atomic<bool> done{false};
    std::atomic<uint64_t> cycles{0};

    // Calls CoInitialize before the loop and CoUninitialize after it, so the units' COM-based
    // calls run on an initialised thread. Each round takes one of six steps by round % 6.
    std::thread control(
        [&]
        {
            CoInitialize(nullptr);
            int round = 0;
            while (std::chrono::steady_clock::now() < until)
            {
                // Rounds 0, 3, 6 and so on wait 30 ms and the rest 5 ms, so some changes land in
                // quick bursts and others have time to settle.
                std::this_thread::sleep_for(std::chrono::milliseconds(round % 3 == 0 ? 30 : 5));
                std::lock_guard<std::mutex> hold(wiring);
                // round is incremented here, so the cases below see the following value: case 3
                // sees 4, 10, 16..., where 4 % 4 == 0 picks speakersA and 10 % 4 == 2 picks
                // speakersB.
                switch (round++ % 6)
                {
                case 0:
                    render->SetUnitState(ZRAVUnitState::Paused);
                    render->SetUnitState(ZRAVUnitState::Running);
                    break;
                case 1:
                    capture->SetUnitState(ZRAVUnitState::Paused);
                    capture->SetUnitState(ZRAVUnitState::Running);
                    break;
                case 2:
                    // The capture format changes under the running renderer.
                    capture->SetStringProperty(kZRAVKeyDevicePath, round % 4 ? micB : micA);
                    connect();
                    capture->SetUnitState(ZRAVUnitState::Running);
                    break;
                case 3:
                    render->SetStringProperty(kZRAVKeyAudioRendererDevicePath, round % 4 ? speakersB : speakersA);
                    render->Init();
                    render->SetUnitState(ZRAVUnitState::Running);
                    connect();
                    break;
                case 4:
                    render->SetBoolProperty(kZRAVKeyAudioMute, round % 4 == 0);
                    break;
                default:
                    render->ReinitAsync();
                    break;
                }
            }
            done.store(true);
            CoUninitialize();
        });
    // Every 3 ms it alternates the default render endpoint and steps micA's volume through 0.0 to
    // 0.9. Every fifth round it disables speakersB and makes it active again.
    std::thread system(
        [&]
        {
            int round = 0;
            while (!done.load())
            {
                sim::SetDefaultEndpoint(eRender, round % 2 ? speakersB : speakersA);
                sim::SetMasterVolume(micA, (round % 10) / 10.0f);
                if (round % 5 == 0)
                {
                    sim::SetEndpointState(speakersB, DEVICE_STATE_DISABLED);
                    sim::SetEndpointState(speakersB, DEVICE_STATE_ACTIVE);
                }
                ++round;
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
        });
    // Reads properties, the renderer time and the cycle count every millisecond, at the same time
    // as the control thread changes the units.
    std::thread reader(
        [&]
        {
            while (!done.load())
            {
                (void)render->GetStringProperty(kZRAVKeyAudioRendererDevicePath);
                (void)render->GetJsonProperty(kZRAVKeyAudioFormatConfiguration);
                (void)render->GetRendererTime();
                cycles.store(render->GetCycleCount());
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    // The control thread is joined first, because its done flag is the only thing that ends the
    // other two loops.
    control.join();
    system.join();
    reader.join();
    // On a slow machine (a sanitizer build beside other tests) the storm
    // can be over before the renderer's first cycle; it still has to come.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (render->GetCycleCount() == 0 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Taken after the wait above, so the check below sees a cycle that came after the storm ended.
    cycles.store(render->GetCycleCount());

    capture->SetUnitState(ZRAVUnitState::Paused);
    capture->Deinit();
    render->Deinit();
    EXPECT_FALSE(render->IsInitialized());
    EXPECT_GT(cycles.load(), 0u);
    // Waits until the system thread's endpoint notifications have been delivered before the test
    // ends.
    sim::WaitForNotifications();
}

} // namespace
