/*
 * Exercises the WASAPI capture unit against a simulated machine whose endpoints are created
 * through the sim namespace. The fixture adds a microphone whose callback writes constant channel
 * values and starts a unit on it that feeds a CollectingReceiver. With a manual clock, Pump
 * advances simulated time until enough buffers have arrived; with a real-time clock, tests simply
 * wait. Each test checks the delivered buffers' size, timing and samples, or the unit's state,
 * properties and notifications, after actions such as pausing, gain changes, path changes and
 * endpoint removal. Tests always call Deinit before their checks or at the end.
 */
#include "support/WindowsTestSupport.h"

#include "KVOItem.h"
#include "KVObserverDelegate.h"
#include "ZRAVPropertyKVPair.h"
#include "ZRAVConstants.h"
#include "ZRAVDevicePropertiesWASAPI.h"
#include "ZRAVSourceAudioCaptureWASAPI.h"
#include "ZRAVTimestamp.h"

#include "SimMachine.h"

#include <atomic>
#include <cmath>
#include <thread>

using windows_test::CollectingReceiver;
using windows_test::ReceivedBuffer;
using windows_test::WindowsFixture;
namespace sim = mixora::sim;

namespace
{

class CaptureUnitTest : public WindowsFixture
{
protected:
    // The callback writes 0.5 into channel 0 and -0.25 into every other channel of each frame. The
    // endpoint becomes the default capture endpoint, and the returned id is what the unit's device
    // path takes.
    std::string AddMicrophone(sim::ClockMode clock, sim::SampleFormat format = sim::SampleFormat::Float32)
    {
        sim::EndpointConfig c = Endpoint(eCapture, "Microphone", "USB Audio");
        c.clock = clock;
        c.sampleFormat = format;
        c.source.kind = sim::SourceKind::Callback;
        c.source.callback = [](float* samples, uint32_t frames, uint32_t channels, uint32_t, uint64_t)
        {
            for (uint32_t f = 0; f < frames; ++f)
                for (uint32_t ch = 0; ch < channels; ++ch)
                    samples[f * channels + ch] = ch == 0 ? 0.5f : -0.25f;
        };
        const std::string id = sim::AddEndpoint(c);
        sim::SetDefaultEndpoint(eCapture, id);
        return id;
    }

    // A running capture unit of the endpoint whose output goes to receiver.
    std::shared_ptr<ZRAVSourceAudioCaptureWASAPI> Start(const std::string& id,
                                                        const std::shared_ptr<CollectingReceiver>& receiver)
    {
        auto unit = std::make_shared<ZRAVSourceAudioCaptureWASAPI>(ZRAVSourceAudioCaptureWASAPI::kUnitTypeCapture);
        // Setting the path initialises the unit on that endpoint (without
        // one, the device unit would look for the default render endpoint).
        unit->SetStringProperty(kZRAVKeyDevicePath, id);
        // EXPECT is used rather than ASSERT because gtest's fatal assertions need a void function.
        // A failure is recorded here and the unit is still returned.
        EXPECT_TRUE(unit->IsInitialized());
        EXPECT_TRUE(unit->AddOutputPinReceiver(0, receiver).Succeeded());
        EXPECT_TRUE(unit->SetUnitState(ZRAVUnitState::Running).Succeeded());
        return unit;
    }

    // Advances the manual clock one period at a time until count buffers
    // arrived (bounded).
    static bool Pump(CollectingReceiver& receiver, size_t count)
    {
        // Each round advances simulated time once, then waits up to 50 ms for one more buffer.
        // After 400 rounds it gives up, and the result says whether count was reached.
        for (int i = 0; i < 400 && receiver.Buffers().size() < count; ++i)
        {
            sim::AdvanceTime(10000000);
            receiver.WaitFor(receiver.Buffers().size() + 1, std::chrono::milliseconds(50));
        }
        return receiver.Buffers().size() >= count;
    }

    // 3840 bytes are 960 floats, that is 480 two-channel frames, and each buffer lasts 10000.
    // Consecutive stamps must differ by exactly one buffer duration, with no gap or overlap.
    static void ExpectTenMillisecondBuffers(const std::vector<ReceivedBuffer>& buffers)
    {
        ASSERT_GE(buffers.size(), 3u);
        for (size_t i = 0; i < buffers.size(); ++i)
        {
            EXPECT_EQ(buffers[i].bytes, 3840) << i;
            EXPECT_EQ(buffers[i].duration, 10000) << i;
            EXPECT_EQ(buffers[i].sampleType, ZRAVAudioSampleType::Float) << i;
            EXPECT_EQ(buffers[i].channels, 2u) << i;
            if (i > 0)
            {
                EXPECT_EQ(buffers[i].timestamp - buffers[i - 1].timestamp, 10000) << i;
            }
        }
    }

    // The index counts samples, not frames: for stereo, frame f's channel c is index 2f + c.
    // memcpy reads the float from raw bytes without relying on alignment.
    static float Sample(const ReceivedBuffer& buffer, size_t index)
    {
        float value = 0;
        std::memcpy(&value, buffer.data.data() + index * sizeof(float), sizeof(float));
        return value;
    }
};

TEST_F(CaptureUnitTest, ManualClockDeliversTenMillisecondBuffers)
{
    const std::string id = AddMicrophone(sim::ClockMode::Manual);
    auto receiver = std::make_shared<CollectingReceiver>();
    // Taken before the unit starts, so the first buffer's stamp cannot be earlier.
    const int64_t before = ZRAVTimestamp::Now().GetUSeconds();
    auto unit = Start(id, receiver);
    ASSERT_TRUE(Pump(*receiver, 4));
    unit->Deinit();
    const auto buffers = receiver->Buffers();
    ExpectTenMillisecondBuffers(buffers);
    // Start time -1 at the first start: the first stamp is the time of the start.
    EXPECT_GE(buffers[0].timestamp, before);
    // Left and right match the microphone callback's 0.5 and -0.25.
    EXPECT_FLOAT_EQ(Sample(buffers[0], 0), 0.5f);
    EXPECT_FLOAT_EQ(Sample(buffers[0], 1), -0.25f);
}

TEST_F(CaptureUnitTest, RealTimeClockDeliversTenMillisecondBuffers)
{
    const std::string id = AddMicrophone(sim::ClockMode::RealTime);
    auto receiver = std::make_shared<CollectingReceiver>();
    auto unit = Start(id, receiver);
    // With the real-time clock nothing is pumped; the test just waits for four buffers. The unit
    // is paused before Deinit.
    ASSERT_TRUE(receiver->WaitFor(4));
    unit->SetUnitState(ZRAVUnitState::Paused);
    unit->Deinit();
    ExpectTenMillisecondBuffers(receiver->Buffers());
}

TEST_F(CaptureUnitTest, Int32EndpointDeliversItsSampleValues)
{
    // The endpoint delivers int32 samples, yet the unit still hands out float buffers of the same
    // 3840 bytes.
    const std::string id = AddMicrophone(sim::ClockMode::Manual, sim::SampleFormat::Int32);
    auto receiver = std::make_shared<CollectingReceiver>();
    auto unit = Start(id, receiver);
    ASSERT_TRUE(Pump(*receiver, 2));
    unit->Deinit();
    const auto buffers = receiver->Buffers();
    ASSERT_FALSE(buffers.empty());
    EXPECT_EQ(buffers[0].bytes, 3840);
    EXPECT_EQ(buffers[0].sampleType, ZRAVAudioSampleType::Float);
    // Steps over the buffer's 960 floats two at a time, checking each frame's pair within 1e-6 to
    // allow rounding in the int32-to-float conversion.
    for (size_t i = 0; i < 960; i += 2)
    {
        ASSERT_NEAR(Sample(buffers[0], i), 0.5f, 1e-6) << i;
        ASSERT_NEAR(Sample(buffers[0], i + 1), -0.25f, 1e-6) << i;
    }
}

TEST_F(CaptureUnitTest, PauseStopsAndRunningStartsANewStream)
{
    const std::string id = AddMicrophone(sim::ClockMode::Manual);
    auto receiver = std::make_shared<CollectingReceiver>();
    auto unit = Start(id, receiver);
    ASSERT_TRUE(Pump(*receiver, 2));
    ASSERT_TRUE(unit->SetUnitState(ZRAVUnitState::Paused).Succeeded());
    EXPECT_FALSE(unit->IsStarted());
    // The count after the pause is taken so the next Pump waits for two buffers of the restarted
    // stream.
    const size_t seen = receiver->Buffers().size();
    ASSERT_TRUE(unit->SetUnitState(ZRAVUnitState::Running).Succeeded());
    ASSERT_TRUE(Pump(*receiver, seen + 2));
    unit->Deinit();
    unit->Deinit(); // a second de-initialisation is harmless
    EXPECT_FALSE(unit->IsInitialized());
}

TEST_F(CaptureUnitTest, GainGoesThroughTheEndpointVolume)
{
    const std::string id = AddMicrophone(sim::ClockMode::Manual);
    auto unit = std::make_shared<ZRAVSourceAudioCaptureWASAPI>(ZRAVSourceAudioCaptureWASAPI::kUnitTypeCapture);
    // Before InitSource there is no device unit: nothing happens.
    unit->SetDoubleProperty(kZRAVKeySourceAudioGain, 0.3);
    // Without a device unit the gain reads 0.0 and the endpoint's channel volume keeps its 1.0.
    EXPECT_DOUBLE_EQ(unit->GetDoubleProperty(kZRAVKeySourceAudioGain), 0.0);
    EXPECT_FLOAT_EQ(*sim::GetChannelVolume(id, 0), 1.0f);

    unit->SetStringProperty(kZRAVKeyDevicePath, id);
    ASSERT_TRUE(unit->IsInitialized());
    // Once initialised, the gain is written to every channel's volume on the endpoint; channels 0
    // and 1 are both checked.
    unit->SetDoubleProperty(kZRAVKeySourceAudioGain, 0.3);
    EXPECT_NEAR(unit->GetDoubleProperty(kZRAVKeySourceAudioGain), 0.3, 1e-6);
    EXPECT_NEAR(*sim::GetChannelVolume(id, 0), 0.3f, 1e-6);
    EXPECT_NEAR(*sim::GetChannelVolume(id, 1), 0.3f, 1e-6);
    unit->Deinit();
}

TEST_F(CaptureUnitTest, DevicePathChangesReinitialiseOnlyWhenDifferent)
{
    const std::string first = AddMicrophone(sim::ClockMode::Manual);
    sim::EndpointConfig other = Endpoint(eCapture, "Line In", "HD Audio");
    other.clock = sim::ClockMode::Manual;
    const std::string second = sim::AddEndpoint(other);
    auto unit = std::make_shared<ZRAVSourceAudioCaptureWASAPI>(ZRAVSourceAudioCaptureWASAPI::kUnitTypeCapture);
    unit->SetStringProperty(kZRAVKeyDevicePath, first);
    ASSERT_TRUE(unit->IsInitialized());
    EXPECT_EQ(unit->GetStringProperty(kZRAVKeyDevicePath), first);
    // An empty path is ignored and the first path stays in place.
    unit->SetStringProperty(kZRAVKeyDevicePath, "");
    EXPECT_EQ(unit->GetStringProperty(kZRAVKeyDevicePath), first);
    // A different path moves the unit to the second endpoint, and the unit stays initialised.
    unit->SetStringProperty(kZRAVKeyDevicePath, second);
    EXPECT_EQ(unit->GetStringProperty(kZRAVKeyDevicePath), second);
    EXPECT_TRUE(unit->IsInitialized());
    unit->Deinit();
}

TEST_F(CaptureUnitTest, MissingEndpointFailsInitialisation)
{
    auto unit = std::make_shared<ZRAVSourceAudioCaptureWASAPI>(ZRAVSourceAudioCaptureWASAPI::kUnitTypeCapture);
    // No device path was set, so initialising the source fails.
    EXPECT_TRUE(unit->InitSource(ZRAVPinMode::Passthrough).Failed());
    EXPECT_FALSE(unit->IsInitialized());
    // Either the switch to Running reports failure, or it succeeds without the unit starting.
    EXPECT_TRUE(unit->SetUnitState(ZRAVUnitState::Running).Succeeded() == false || !unit->IsStarted());
}

TEST_F(CaptureUnitTest, RemovedEndpointEndsTheLoopAndDeinitIsSafe)
{
    const std::string id = AddMicrophone(sim::ClockMode::RealTime);
    auto receiver = std::make_shared<CollectingReceiver>();
    auto unit = Start(id, receiver);
    ASSERT_TRUE(receiver->WaitFor(2));
    // The endpoint disappears while capturing. Waiting for notifications lets the removal be
    // handled before the two Deinit calls, after which the unit must read as uninitialised.
    sim::RemoveEndpoint(id);
    sim::WaitForNotifications();
    unit->Deinit();
    unit->Deinit();
    EXPECT_FALSE(unit->IsInitialized());
}

TEST_F(CaptureUnitTest, NotificationInterfaceAnswersOnlyItsOwnId)
{
    // The unit lives on the stack, and only its notification-client side is used.
    ZRAVSourceAudioCaptureWASAPI unit(ZRAVSourceAudioCaptureWASAPI::kUnitTypeCapture);
    // out starts non-null so the test can see that the refused query writes nullptr into it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(unit.QueryInterface(IID_IUnknown, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(unit.QueryInterface(IID_IMMNotificationClient, &out), S_OK);
    unit.Release();
    unit.Release();
    // De-initialising a unit that was never initialised touches nothing.
    unit.DeinitWASAPI();
}

} // namespace

namespace
{

TEST_F(CaptureUnitTest, LoopbackRunsThroughTheDelayFilterAndTheMeter)
{
    // A render endpoint whose callback writes 0.5 into channel 0 and 0.0 into the other channels.
    sim::EndpointConfig c = Endpoint(eRender, "Speakers", "HD Audio");
    c.source.kind = sim::SourceKind::Callback;
    c.source.callback = [](float* samples, uint32_t frames, uint32_t channels, uint32_t, uint64_t)
    {
        for (uint32_t f = 0; f < frames; ++f)
            for (uint32_t ch = 0; ch < channels; ++ch)
                samples[f * channels + ch] = ch == 0 ? 0.5f : 0.0f;
    };
    const std::string id = sim::AddEndpoint(c);
    auto unit = std::make_shared<ZRAVSourceAudioCaptureWASAPI>(ZRAVSourceAudioCaptureWASAPI::kUnitTypeLoopback);
    unit->SetStringProperty(kZRAVKeyDevicePath, id);
    ASSERT_TRUE(unit->IsInitialized());
    // After initialisation the loopback unit must have a delay filter, a level meter and a
    // converter in its child slots.
    std::shared_ptr<ZRAVUnit> delay = unit->GetChildUnitSlot(ZRAVSource::kSlotDelayFilter).Get();
    std::shared_ptr<ZRAVUnit> meter = unit->GetChildUnitSlot(ZRAVSource::kSlotLevelmeter).Get();
    std::shared_ptr<ZRAVUnit> converter = unit->GetChildUnitSlot(ZRAVSource::kSlotAudioConverter).Get();
    ASSERT_TRUE(delay);
    ASSERT_TRUE(meter);
    ASSERT_TRUE(converter);
    ASSERT_TRUE(unit->SetUnitState(ZRAVUnitState::Running).Succeeded());
    // The delayed audio waits in the converter; a consumer pulls it.
    std::shared_ptr<ZRAVAudioBuffer> pulled;
    // Tries up to 1000 pulls of 10000-long buffers, sleeping 10 ms after each failed pull.
    for (int i = 0; i < 1000 && !pulled; ++i)
    {
        if (unit->PullAudioFrameForDuration(ZRAVTimestamp::Now(), &pulled, ZRAVDuration(10000), -1).Failed())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(pulled);
    // A constant 0.5 reads 20·log10(0.5) ≈ -6.02 dB on the first channel. The all-zero second
    // channel must read exactly -144.0.
    EXPECT_NEAR(meter->GetDoubleProperty("Audio VU Level Channel 1"), -6.02, 0.05);
    EXPECT_EQ(meter->GetDoubleProperty("Audio VU Level Channel 2"), -144.0);
    unit->SetUnitState(ZRAVUnitState::Paused);
    unit->Deinit();
    // The pulled buffer is still examined after the unit's Deinit.
    std::shared_ptr<ZRAVAudioFormat> format = pulled->GetAudioFormat();
    ASSERT_TRUE(format);
    EXPECT_EQ(format->GetSampleType(), ZRAVAudioSampleType(ZRAVAudioSampleType::Float));
    EXPECT_EQ(format->GetNumChannels(), 2u);
    std::shared_ptr<ZRAVBufferRAM> ram;
    ZRAVBufferLock lock(pulled, ram);
    ASSERT_TRUE(lock.IsLocked());
    ASSERT_EQ(ram->GetDataSize(), 3840);
    float left = 0;
    // A stereo float frame is 8 bytes, so offset 800 is the left sample of frame 100.
    std::memcpy(&left, ram->GetData() + 8 * 100, sizeof(float));
    EXPECT_FLOAT_EQ(left, 0.5f);
}

} // namespace

namespace
{

TEST_F(CaptureUnitTest, SilentPacketsAreZeroFilled)
{
    sim::EndpointConfig c = Endpoint(eCapture, "Microphone", "USB Audio");
    c.clock = sim::ClockMode::Manual;
    // No callback source is set on this endpoint.
    const std::string id = sim::AddEndpoint(c);
    // The endpoint flags its packets silent and leaves bytes in them that
    // are not zeros.
    ASSERT_TRUE(sim::SetUndefinedSilentContent(id, true));
    auto receiver = std::make_shared<CollectingReceiver>();
    auto unit = Start(id, receiver);
    ASSERT_TRUE(Pump(*receiver, 3));
    unit->Deinit();
    for (const ReceivedBuffer& buffer : receiver->Buffers())
    {
        // Every byte of every buffer must be zero, even though the endpoint left non-zero bytes in
        // its silent packets.
        ASSERT_EQ(buffer.bytes, 3840);
        for (size_t i = 0; i < buffer.data.size(); ++i)
            ASSERT_EQ(buffer.data[i], 0u) << i;
    }
}

// Counts forced "Source Audio Gain" notifications of a unit.
class GainWatcher
{
public:
    // Registers one delegate on the gain key. Its callback stores the reported double and bumps
    // the count; both are atomic because the callback and the test's reads need not run on one
    // thread.
    explicit GainWatcher(ZRAVObject& object) : m_object(object)
    {
        m_delegate = std::make_shared<KVObserverDelegate>();
        m_delegate->SetCallback(
            [this](void*, const std::string&, ZRAVPropertyKVPair pair, KVCProperty*)
            {
                last.store(pair.value.doubleValue);
                ++calls;
            },
            nullptr);
        m_object.AddObserver(KVOItem::FromShared(m_delegate), kZRAVKeySourceAudioGain);
    }
    // Removes the same delegate under the same key. The observed object must outlive the watcher,
    // as the unit does here because the watcher is declared after it.
    ~GainWatcher() { m_object.RemoveObserver(KVOItem::FromShared(m_delegate), kZRAVKeySourceAudioGain); }
    std::atomic<double> last{-1.0};
    std::atomic<int> calls{0};

private:
    ZRAVObject& m_object;
    std::shared_ptr<KVObserverDelegate> m_delegate;
};

TEST_F(CaptureUnitTest, OutsideVolumeChangesAreNotifiedAsTheGain)
{
    const std::string id = AddMicrophone(sim::ClockMode::Manual);
    auto unit = std::make_shared<ZRAVSourceAudioCaptureWASAPI>(ZRAVSourceAudioCaptureWASAPI::kUnitTypeCapture);
    unit->SetStringProperty(kZRAVKeyDevicePath, id);
    ASSERT_TRUE(unit->IsInitialized());
    GainWatcher watcher(*unit);
    // The unit's own change carries no event context: no notification.
    unit->SetDoubleProperty(kZRAVKeySourceAudioGain, 0.4);
    sim::WaitForNotifications();
    // The count after the unit's own change is the baseline for the checks below.
    const int own = watcher.calls.load();
    // A change made in the system's mixer reaches the unit's observers, and
    // the gain reads the new level.
    sim::SetMasterVolume(id, 0.6f);
    sim::WaitForNotifications();
    // The mixer change must add exactly one notification, reporting 0.6.
    EXPECT_EQ(watcher.calls.load(), own + 1);
    EXPECT_NEAR(watcher.last.load(), 0.6, 1e-6);
    EXPECT_NEAR(unit->GetDoubleProperty(kZRAVKeySourceAudioGain), 0.6, 1e-6);
    unit->Deinit();
    // De-initialised: no further notifications.
    sim::SetMasterVolume(id, 0.2f);
    sim::WaitForNotifications();
    // After Deinit, the further mixer change leaves the count where it was.
    EXPECT_EQ(watcher.calls.load(), own + 1);
}

TEST_F(CaptureUnitTest, DefaultDeviceChangesLeaveTheStreamOnItsEndpoint)
{
    const std::string id = AddMicrophone(sim::ClockMode::Manual);
    sim::EndpointConfig other = Endpoint(eCapture, "Line In", "HD Audio");
    other.clock = sim::ClockMode::Manual;
    const std::string second = sim::AddEndpoint(other);
    auto receiver = std::make_shared<CollectingReceiver>();
    auto unit = Start(id, receiver);
    ASSERT_TRUE(Pump(*receiver, 2));
    // The capture unit ignores endpoint notifications: the stream stays.
    sim::SetDefaultEndpoint(eCapture, second);
    sim::SetEndpointState(second, DEVICE_STATE_DISABLED);
    sim::SetEndpointState(second, DEVICE_STATE_ACTIVE);
    sim::WaitForNotifications();
    // The count after the notifications is taken so the next Pump waits for two more buffers.
    const size_t seen = receiver->Buffers().size();
    ASSERT_TRUE(Pump(*receiver, seen + 2));
    EXPECT_EQ(unit->GetStringProperty(kZRAVKeyDevicePath), id);
    EXPECT_TRUE(unit->IsStarted());
    // The newest buffer still carries the microphone's 0.5 on its first channel, so it still comes
    // from the original endpoint.
    EXPECT_FLOAT_EQ(Sample(receiver->Buffers().back(), 0), 0.5f);
    unit->Deinit();
}

} // namespace
