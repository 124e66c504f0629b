/*
 * Tests the waveform renderer sink on the simulated machine. Each test builds a default render
 * endpoint with a manual clock and a recording tap. It feeds numbered blocks whose left channel
 * ramps across blocks, so any reordering or reuse shows in the tap. It then advances simulated
 * time and checks what was played, how many blocks are still in flight, and whether the device is
 * open. It also checks the refusals: no device, a null buffer, and a unit that is not initialised.
 */
#include "support/WindowsTestSupport.h"

#include "ZRAVSinkAudioRendererWASAPI.h"
#include "ZRAVSinkAudioRendererWaveform.h"

#include "SimMachine.h"

#include <cmath>
#include <thread>

using windows_test::WindowsFixture;
namespace sim = mixora::sim;

namespace
{

class WaveformRendererTest : public WindowsFixture
{
protected:
    std::string AddDefaultSpeakers()
    {
        sim::EndpointConfig c = Endpoint(eRender, "Speakers", "HD Audio");
        // With a manual clock, playback only moves when the test calls sim::AdvanceTime, so the
        // test decides when queued blocks finish.
        c.clock = sim::ClockMode::Manual;
        const std::string id = sim::AddEndpoint(c);
        sim::SetDefaultEndpoint(eRender, id);
        // The tap keeps every played sample for sim::TakeTap to return.
        sim::EnableTapRecording(id, true);
        return id;
    }

    // Blocks of 480 frames whose left channel counts the frames (0.0001 per
    // frame) so that a reused or overwritten block shows in the tap.
    static std::shared_ptr<ZRAVAudioBuffer> Block(int index)
    {
        // The block holds 480 interleaved stereo frames, so 960 floats.
        std::vector<float> samples(960);
        for (int f = 0; f < 480; ++f)
        {
            samples[2 * f] = static_cast<float>(index * 480 + f) * 0.0001f;
            samples[2 * f + 1] = -0.25f;
        }
        const ZRAVAudioFormat format(48000, 2, ZRAVAudioSampleType(ZRAVAudioSampleType::Float), 0);
        // 960 floats of 4 bytes give 3840 bytes for both the size and the data length.
        auto buffer = ZRAVAudioBuffer::GetAudioBuffer("test", 3840, format, samples.data(), 3840);
        // Timestamps are contiguous, so block 3 starts at 30000 and lasts 10000.
        buffer->SetTimestamp(ZRAVTimestamp(index * 10000));
        buffer->SetDuration(ZRAVDuration(10000));
        return buffer;
    }

    static std::shared_ptr<ZRAVSinkAudioRendererWaveform> Make()
    {
        ZRAVSinkConfiguration configuration;
        configuration.sinkType = 6;
        auto unit = std::make_shared<ZRAVSinkAudioRendererWaveform>(configuration);
        // Init and Running succeed without any endpoint, because the device is only opened by the
        // first buffer.
        EXPECT_TRUE(unit->Init().Succeeded());
        EXPECT_TRUE(unit->SetUnitState(ZRAVUnitState::Running).Succeeded());
        return unit;
    }
};

TEST_F(WaveformRendererTest, PlaysABlockSequenceInOrder)
{
    const std::string id = AddDefaultSpeakers();
    auto unit = Make();
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(unit->ProcessInputBuffer(nullptr, 0, Block(i)).Succeeded());
    EXPECT_TRUE(unit->IsDeviceOpen());
    // All six writes are queued before any simulated time passes.
    EXPECT_EQ(unit->GetBlocksInFlight(), 6u);
    // The pool memory of the buffers went back already; the blocks play
    // from their own copies.
    for (int tick = 0; tick < 6; ++tick)
        sim::AdvanceTime(10000000);
    // Finished blocks are unprepared and reused by the next writes.
    for (int i = 6; i < 12; ++i)
    {
        ASSERT_TRUE(unit->ProcessInputBuffer(nullptr, 0, Block(i)).Succeeded());
        sim::AdvanceTime(10000000);
    }
    const std::vector<float> tap = sim::TakeTap(id);
    // Twelve blocks of 960 samples each are expected, with no gaps or repeats.
    ASSERT_EQ(tap.size(), 12u * 960);
    for (size_t f = 0; f < tap.size() / 2; ++f)
    {
        // Frame f over all blocks must equal f*0.0001. For example, frame 500 is block 1 frame 20,
        // so (480+20)*0.0001 = 0.05.
        ASSERT_NEAR(tap[2 * f], static_cast<float>(f) * 0.0001f, 1e-6) << f;
        ASSERT_FLOAT_EQ(tap[2 * f + 1], -0.25f) << f;
    }
    unit->Deinit();
    EXPECT_FALSE(unit->IsDeviceOpen());
    // Deinit must take back every block and close the device.
    EXPECT_EQ(unit->GetBlocksInFlight(), 0u);
}

TEST_F(WaveformRendererTest, DeinitWhileBlocksPlayGivesThemAllBack)
{
    AddDefaultSpeakers();
    auto unit = Make();
    for (int i = 0; i < 4; ++i)
        unit->ProcessInputBuffer(nullptr, 0, Block(i));
    sim::AdvanceTime(10000000);
    unit->Deinit();
    EXPECT_EQ(unit->GetBlocksInFlight(), 0u);
    EXPECT_FALSE(unit->IsDeviceOpen());
    // After Deinit buffers are refused; a second Init opens the device again.
    EXPECT_EQ(unit->ProcessInputBuffer(nullptr, 0, Block(0)), ZRAVResult::ErrNotInitialized);
    ASSERT_TRUE(unit->Init().Succeeded());
    ASSERT_TRUE(unit->ProcessInputBuffer(nullptr, 0, Block(0)).Succeeded());
    EXPECT_TRUE(unit->IsDeviceOpen());
    unit->Deinit();
}

TEST_F(WaveformRendererTest, RefusalsAndAMissingDevice)
{
    auto unit = Make();
    // No default output: this buffer fails, the next one tries again.
    EXPECT_EQ(unit->ProcessInputBuffer(nullptr, 0, Block(0)), ZRAVResult::ErrNotInitialized);
    AddDefaultSpeakers();
    EXPECT_TRUE(unit->ProcessInputBuffer(nullptr, 0, Block(1)).Succeeded());
    EXPECT_EQ(unit->ProcessInputBuffer(nullptr, 0, nullptr), ZRAVResult::ErrNullPointer);
    unit->Deinit();
    ZRAVSinkConfiguration configuration;
    ZRAVSinkAudioRendererWaveform fresh(configuration);
    // A unit that was never initialised refuses buffers even when speakers exist.
    EXPECT_EQ(fresh.ProcessInputBuffer(nullptr, 0, Block(0)), ZRAVResult::ErrNotInitialized);
}

} // namespace
