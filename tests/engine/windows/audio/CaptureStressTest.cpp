// Start, stop, device-path (and so format) changes, outside volume changes,
// default-device changes and endpoint state changes from several threads at
// once on one capture unit. Meant for the ThreadSanitizer build
// (MIXORA_STRESS_SECONDS=10); short in the normal run.

#include "support/StressDuration.h"
#include "support/WindowsTestSupport.h"

#include "ZRAVConstants.h"
#include "ZRAVSourceAudioCaptureWASAPI.h"

#include "SimMachine.h"

#include <atomic>
#include <thread>

namespace sim = mixora::sim;

namespace
{

// The count is atomic because buffers can be delivered from the unit's own threads while the test
// thread reads the total.
class CountingReceiver : public ZRAVMediaBufferDelegate
{
public:
    ZRAVResult OnMediaBuffer(const std::shared_ptr<ZRAVUnit>&, const std::shared_ptr<ZRAVMediaBuffer>&) override
    {
        ++count;
        return ZRAVResult(ZRAVResult::Ok);
    }
    std::string GetDelegateName() override { return "CountingReceiver"; }
    std::atomic<uint64_t> count{0};
};

// An empty fixture, so this suite reuses the WindowsFixture setup under its own name.
class CaptureStress : public windows_test::WindowsFixture
{
};

TEST_F(CaptureStress, StartStopAndEndpointChangesFromSeveralThreads)
{
    sim::EndpointConfig a = Endpoint(eCapture, "Microphone", "USB Audio");
    a.source.kind = sim::SourceKind::Sine;
    // The second endpoint differs in rate, channel count and sample format, so switching the
    // device path between the first two endpoints also switches the stream format.
    sim::EndpointConfig b = Endpoint(eCapture, "Line In", "HD Audio");
    b.rate = 44100;
    b.channels = 1;
    b.sampleFormat = sim::SampleFormat::Int16;
    b.source.kind = sim::SourceKind::Sine;
    // The third endpoint is never captured from. It is only made the default and toggled between
    // disabled and active.
    sim::EndpointConfig spare = Endpoint(eCapture, "Headset", "Bluetooth");
    const std::string first = sim::AddEndpoint(a);
    const std::string second = sim::AddEndpoint(b);
    const std::string third = sim::AddEndpoint(spare);
    sim::SetDefaultEndpoint(eCapture, first);

    auto receiver = std::make_shared<CountingReceiver>();
    auto unit = std::make_shared<ZRAVSourceAudioCaptureWASAPI>(ZRAVSourceAudioCaptureWASAPI::kUnitTypeCapture);
    unit->SetStringProperty(kZRAVKeyDevicePath, first);
    ASSERT_TRUE(unit->IsInitialized());
    ASSERT_TRUE(unit->AddOutputPinReceiver(0, receiver).Succeeded());

    const auto until = std::chrono::steady_clock::now() + windows_test::StressDuration();
    // Only the control thread sets done, and the system and reader loops run until it is set, so
    // all three threads stop together.
    std::atomic<bool> done{false};

    // Controls the unit: running and paused, switching endpoints (and so
    // formats) now and then.
    std::thread control(
        [&]
        {
            // COM is initialised on each thread that calls into the unit. The system thread calls
            // only the simulation.
            CoInitialize(nullptr);
            int round = 0;
            while (std::chrono::steady_clock::now() < until)
            {
                unit->SetUnitState(ZRAVUnitState::Running);
                // Every third round stays running for 25 ms; the other rounds stay running for
                // only 3 ms.
                std::this_thread::sleep_for(std::chrono::milliseconds(round % 3 == 0 ? 25 : 3));
                unit->SetUnitState(ZRAVUnitState::Paused);
                // Every fourth round changes the path: rounds 4, 12 and 20 go to the second
                // endpoint, rounds 8 and 16 back to the first. The receiver is added again after
                // each change.
                if (++round % 4 == 0)
                {
                    unit->SetStringProperty(kZRAVKeyDevicePath, round % 8 == 0 ? first : second);
                    unit->AddOutputPinReceiver(0, receiver);
                }
            }
            done.store(true);
            CoUninitialize();
        });
    // The system's side: volumes, defaults and endpoint states.
    std::thread system(
        [&]
        {
            int round = 0;
            while (!done.load())
            {
                // The first endpoint's volume steps through tenths from 0.0 to 0.9, and the
                // second's through sevenths from 0 to 6/7.
                sim::SetMasterVolume(first, (round % 10) / 10.0f);
                sim::SetMasterVolume(second, (round % 7) / 7.0f);
                // On odd rounds the third endpoint becomes the default and is disabled in the same
                // round. On even rounds the first endpoint is the default again and the third is
                // reactivated.
                sim::SetDefaultEndpoint(eCapture, round % 2 ? third : first);
                sim::SetEndpointState(third, round % 2 ? DEVICE_STATE_DISABLED : DEVICE_STATE_ACTIVE);
                ++round;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    // Readers of the unit's properties.
    std::thread reader(
        [&]
        {
            CoInitialize(nullptr);
            while (!done.load())
            {
                (void)unit->GetDoubleProperty(kZRAVKeySourceAudioGain);
                (void)unit->GetStringProperty(kZRAVKeyDevicePath);
                (void)unit->GetCaptureClock();
                (void)unit->IsStarted();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            CoUninitialize();
        });
    control.join();
    system.join();
    reader.join();

    // This runs only after all three threads have joined. A nonzero count shows that audio got
    // through at least once during the churn.
    unit->SetUnitState(ZRAVUnitState::Paused);
    unit->Deinit();
    EXPECT_FALSE(unit->IsInitialized());
    EXPECT_GT(receiver->count.load(), 0u);
    // Waits for any simulated notifications still pending, so they finish before the test ends.
    sim::WaitForNotifications();
}

} // namespace
