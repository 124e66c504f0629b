/*
 * Exercises the audio ring buffer. Time-stamped buffers are written back to back, and pulls by
 * duration or by frame count take audio from the read time onward, either as a new buffer or
 * copied into caller memory. The fixture gives each test a sized and started ring, and AddRun
 * feeds it gapless runs. Tests cover refusals that must leave size and read time untouched,
 * dropping old audio, overruns, format changes that restart the ring and notify a delegate, the
 * queue methods the ring leaves inert, and one producer thread and one consumer thread sharing the
 * ring.
 */
#include "ZRAVRingBuffer.h"

#include "ZRAVMediaFormatChangeDelegate.h"

#include "support/MediaTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using mediatest::MakeFilledBuffer;
using mediatest::StereoFloat48k;
using mediatest::StereoInt16_48k;

namespace
{
// Format-change delegate that counts notifications and keeps the buffer from the latest one. The
// ring is expected to pass no sender.
class CountingFormatDelegate : public ZRAVMediaFormatChangeDelegate
{
public:
    ZRAVResult OnMediaFormatChanged(const std::shared_ptr<ZRAVUnit>& sender,
                                    const std::shared_ptr<ZRAVMediaBuffer>& buffer) override
    {
        EXPECT_FALSE(sender);
        ++calls;
        last = buffer;
        return ZRAVResult::Ok;
    }
    int calls = 0;
    std::shared_ptr<ZRAVMediaBuffer> last;
};

class ZRAVRingBufferTest : public testing::Test
{
protected:
    void SetUp() override
    {
        mediatest::EnsureManagerInitialized();
        // Every ring in these tests is sized with EnsureSize before Start is called.
        ring.EnsureSize(ZRAVRingBuffer::kDefaultSize);
        ring.Start();
    }

    // count buffers of durationUs each, stamped back to back from startUs.
    void AddRun(const ZRAVAudioFormat& format, int count, int64_t durationUs, int64_t startUs = 0, uint8_t fill = 1)
    {
        // Stamps are startUs + i * durationUs, so 10000 us from 0 gives 0, 10000, 20000 and so on
        // with no gaps. ASSERT_EQ inside this helper returns only from the helper, not from the
        // calling test.
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(ring.AddBuffer(MakeFilledBuffer(format, durationUs, startUs + i * durationUs, fill)),
                      ZRAVResult::Ok);
    }

    // Ring shared by the fixture's tests. Tests that need another size or setting build their own.
    ZRAVRingBuffer ring{"ring"};
};
} // namespace

TEST_F(ZRAVRingBufferTest, PullsByDurationAndByFramesFollowTheReadTime)
{
    // Ten 10 ms buffers of 48 kHz stereo float are 10 × (480 frames × 2 channels × 4 bytes) = 10 ×
    // 3840 bytes. The write time ends at 100000 us.
    AddRun(StereoFloat48k(), 10, 10000);
    EXPECT_EQ(ring.GetSize(), 10 * 3840);
    EXPECT_EQ(ring.GetReadTime().GetUSeconds(), 0);
    EXPECT_EQ(ring.GetWriteTime().GetUSeconds(), 100000);

    std::shared_ptr<ZRAVAudioBuffer> out;
    // A time stamp of -1 pulls from the current read time. 20 ms is 960 frames, or 7680 bytes, all
    // holding the fill byte 1.
    ASSERT_EQ(ring.PullAudioBuffer(ZRAVTimestamp(-1), &out, ZRAVDuration(20000)), ZRAVResult::Ok);
    EXPECT_EQ(out->GetDataSize(), 7680);
    EXPECT_EQ(out->GetTimestamp().GetUSeconds(), 0);
    EXPECT_EQ(out->GetDuration().GetUSeconds(), 20000);
    EXPECT_TRUE(*out->GetAudioFormat() == StereoFloat48k());
    EXPECT_EQ(mediatest::BytesOf(out), std::vector<uint8_t>(7680, 1));

    ASSERT_EQ(ring.PullAudioBuffer(ZRAVTimestamp(-1), &out, ZRAVDuration(20000)), ZRAVResult::Ok);
    EXPECT_EQ(out->GetTimestamp().GetUSeconds(), 20000);

    // Frame-count overload: 480 frames are 10 ms, taken from 40000 us. This leaves the read time
    // at 50000 and 5 × 3840 bytes waiting.
    ASSERT_EQ(ring.PullAudioBuffer(ZRAVTimestamp(-1), &out, int64_t(480)), ZRAVResult::Ok);
    EXPECT_EQ(out->GetDataSize(), 3840);
    EXPECT_EQ(out->GetTimestamp().GetUSeconds(), 40000);
    EXPECT_EQ(ring.GetReadTime().GetUSeconds(), 50000);
    EXPECT_EQ(ring.GetSize(), 5 * 3840);
}

TEST_F(ZRAVRingBufferTest, PullRefusals)
{
    std::shared_ptr<ZRAVAudioBuffer> out;
    // An empty ring refuses both overloads with ErrNoData.
    EXPECT_EQ(ring.PullAudioBuffer(ZRAVTimestamp(-1), &out, ZRAVDuration(20000)), ZRAVResult::ErrNoData);
    EXPECT_EQ(ring.PullAudioBuffer(ZRAVTimestamp(-1), &out, int64_t(480)), ZRAVResult::ErrNoData);
    AddRun(StereoFloat48k(), 2, 10000);

    struct RefusalCase
    {
        const char* what;
        bool byFrames;
        int64_t amount;
        bool withOut;
        int expected;
    };
    // 20 ms (960 frames) is waiting. Asking for more gives ErrInsufficientMemory, including a
    // frame count near INT64_MAX / 2, whose byte count would not fit in int64_t. 10 us (less than
    // one 48 kHz frame), zero frames and negative frames give ErrInvalidParameter. A null out
    // pointer gives ErrNullPointer.
    const RefusalCase cases[] = {
        {"25 ms of 20", false, 25000, true, ZRAVResult::ErrInsufficientMemory},
        {"1201 frames of 960", true, 1201, true, ZRAVResult::ErrInsufficientMemory},
        {"huge frame count", true, INT64_MAX / 2, true, ZRAVResult::ErrInsufficientMemory},
        {"10 us", false, 10, true, ZRAVResult::ErrInvalidParameter},
        {"no frames", true, 0, true, ZRAVResult::ErrInvalidParameter},
        {"negative frames", true, -5, true, ZRAVResult::ErrInvalidParameter},
        {"no out pointer", false, 10000, false, ZRAVResult::ErrNullPointer},
        {"no out pointer, frames", true, 480, false, ZRAVResult::ErrNullPointer},
    };
    for (const auto& c : cases)
    {
        out.reset();
        std::shared_ptr<ZRAVAudioBuffer>* target = c.withOut ? &out : nullptr;
        const ZRAVResult result = c.byFrames ? ring.PullAudioBuffer(ZRAVTimestamp(-1), target, c.amount)
                                             : ring.PullAudioBuffer(ZRAVTimestamp(-1), target, ZRAVDuration(c.amount));
        EXPECT_EQ(result, c.expected) << c.what;
        // Each refusal must leave out empty and take nothing: size and read time stay as they
        // were.
        EXPECT_FALSE(out) << c.what;
        EXPECT_EQ(ring.GetSize(), 2 * 3840) << c.what;
        EXPECT_EQ(ring.GetReadTime().GetUSeconds(), 0) << c.what;
    }
}

TEST_F(ZRAVRingBufferTest, AddRefusals)
{
    EXPECT_EQ(ring.AddBuffer(nullptr), ZRAVResult::ErrNullPointer);
    auto unstamped = MakeFilledBuffer(StereoFloat48k(), 10000, 0, 0);
    // A -1 stamp marks the buffer as unstamped. The ring refuses it and takes no format from it.
    unstamped->SetTimestamp(ZRAVTimestamp(-1));
    EXPECT_EQ(ring.AddBuffer(unstamped), ZRAVResult::ErrInvalidParameter);
    EXPECT_EQ(ring.GetSize(), 0);
    EXPECT_FALSE(ring.GetFormat());
}

TEST_F(ZRAVRingBufferTest, DropBuffersBefore)
{
    struct DropCase
    {
        const char* what;
        ZRAVAudioFormat format;
        bool preserve;
        int64_t until;
        int expected;
        int64_t sizeAfter;
        int64_t readTimeAfter;
    };
    // 100 ms waiting from 0 in each case.
    const DropCase cases[] = {
        {"5 ms is not worth it", StereoFloat48k(), false, 5000, ZRAVResult::OkNoDataChanged, 38400, 0},
        {"same millisecond", StereoFloat48k(), false, 999, ZRAVResult::OkNoDataChanged, 38400, 0},
        {"before the read time", StereoFloat48k(), false, 0, ZRAVResult::OkNoDataChanged, 38400, 0},
        {"50 ms of 16-bit", StereoInt16_48k(), false, 50000, ZRAVResult::Ok, 19200 - 9600, 50000},
        {"50 ms of float", StereoFloat48k(), false, 50000, ZRAVResult::Ok, 19200, 50000},
        {"preserve keeps 100 ms", StereoFloat48k(), true, 50000, ZRAVResult::Ok, 38400, 0},
        {"200 ms of 100 refills 100 ms of silence", StereoFloat48k(), false, 200000, ZRAVResult::ErrInsufficientMemory,
         38400, 0},
    };
    for (const auto& c : cases)
    {
        // A fresh ring per case, because each drop changes the state the next case would start
        // from.
        ZRAVRingBuffer queue("drop");
        queue.EnsureSize(ZRAVRingBuffer::kDefaultSize);
        queue.Start();
        queue.SetPreserveBuffer(c.preserve);
        for (int i = 0; i < 10; ++i)
            queue.AddBuffer(MakeFilledBuffer(c.format, 10000, i * 10000, 7));
        EXPECT_EQ(queue.DropBuffersBefore(ZRAVTimestamp(c.until)), c.expected) << c.what;
        EXPECT_EQ(queue.GetSize(), c.sizeAfter) << c.what;
        EXPECT_EQ(queue.GetReadTime().GetUSeconds(), c.readTimeAfter) << c.what;
    }
}

TEST_F(ZRAVRingBufferTest, DropThatFindsTooLittleLeavesSilenceBehindTheWriteTime)
{
    AddRun(StereoFloat48k(), 10, 10000, 0, 9);
    // Dropping to 200 ms with only 100 ms written fails. Yet the read time ends 100 ms behind the
    // write time, and the 38400 bytes there read as zeros rather than the fill byte 9, stamped 0.
    ASSERT_EQ(ring.DropBuffersBefore(ZRAVTimestamp(200000)), ZRAVResult::ErrInsufficientMemory);
    EXPECT_EQ(ring.GetSize(), 38400);
    EXPECT_EQ(ring.GetReadTime().GetUSeconds(), ring.GetWriteTime().GetUSeconds() - 100000);
    std::shared_ptr<ZRAVAudioBuffer> out;
    ASSERT_EQ(ring.PullAudioBuffer(ZRAVTimestamp(-1), &out, ZRAVDuration(100000)), ZRAVResult::Ok);
    EXPECT_EQ(mediatest::BytesOf(out), std::vector<uint8_t>(38400, 0));
    EXPECT_EQ(out->GetTimestamp().GetUSeconds(), 0);
}

TEST_F(ZRAVRingBufferTest, MoveReadPointerRefusals)
{
    ZRAVRingBuffer fresh("fresh");
    // A ring that was never sized or started gives ErrNullPointer.
    EXPECT_EQ(fresh.MoveReadPointer(ZRAVDuration(10000)), ZRAVResult::ErrNullPointer);
    AddRun(StereoFloat48k(), 1, 10000, 50000);
    // Calling Start again after audio was added makes MoveReadPointer give ErrNotInitialized until
    // the next buffer arrives.
    ring.Start();
    EXPECT_EQ(ring.MoveReadPointer(ZRAVDuration(10000)), ZRAVResult::ErrNotInitialized);
    AddRun(StereoFloat48k(), 1, 10000, 50000);
    // The whole ring holds about 10.9 s of stereo float.
    EXPECT_EQ(ring.MoveReadPointer(ZRAVDuration::OneMinute()), ZRAVResult::ErrInvalidParameter);
    EXPECT_EQ(ring.MoveReadPointer(ZRAVDuration(-1)), ZRAVResult::ErrInvalidParameter);
    EXPECT_EQ(ring.MoveReadPointer(ZRAVDuration(70000)), ZRAVResult::ErrInvalidState);
    // The read time is placed the given duration behind the write time: 20 ms behind 60000 is
    // 40000, leaving 7680 bytes waiting.
    ASSERT_EQ(ring.MoveReadPointer(ZRAVDuration(20000)), ZRAVResult::Ok);
    EXPECT_EQ(ring.GetReadTime().GetUSeconds(), 40000);
    EXPECT_EQ(ring.GetSize(), 7680);
}

TEST_F(ZRAVRingBufferTest, OverrunMovesTheReadTimeToTheNewestBuffer)
{
    ZRAVRingBuffer small("small");
    // One second of 16-bit stereo: big enough to keep overwriting.
    small.EnsureSize(192000);
    small.Start();
    // 100 buffers of 1920 bytes (10 ms of 16-bit stereo) fill the 192000-byte ring exactly, and
    // the read time is still 0.
    for (int i = 0; i < 100; ++i)
        small.AddBuffer(MakeFilledBuffer(StereoInt16_48k(), 10000, i * 10000, 1));
    EXPECT_EQ(small.GetReadTime().GetUSeconds(), 0);
    // One more buffer overruns the ring, and the read time jumps to that buffer's stamp instead of
    // half being discarded.
    small.AddBuffer(MakeFilledBuffer(StereoInt16_48k(), 10000, 1000000, 2));
    EXPECT_EQ(small.GetReadTime().GetUSeconds(), 1000000);
    EXPECT_FALSE(small.IsDiscardingHalf());
}

TEST_F(ZRAVRingBufferTest, RingOfLessThanHalfASecondDiscardsHalfOnOverflow)
{
    ZRAVRingBuffer small("tiny");
    // 38400 bytes hold 0.2 s of 16-bit stereo. The discard-half flag is already set after a single
    // 1920-byte buffer, before any overflow.
    small.EnsureSize(3840 * 10);
    small.Start();
    small.AddBuffer(MakeFilledBuffer(StereoInt16_48k(), 10000, 0, 1));
    EXPECT_TRUE(small.IsDiscardingHalf());
}

TEST_F(ZRAVRingBufferTest, FlushAndDeinitForgetTheTimes)
{
    AddRun(StereoFloat48k(), 3, 10000, 100000);
    // Flush empties the ring and sets both times to -1 but keeps the format. The next buffer's
    // stamp becomes the read time.
    ring.Flush();
    EXPECT_EQ(ring.GetSize(), 0);
    EXPECT_EQ(ring.GetReadTime().GetUSeconds(), -1);
    EXPECT_EQ(ring.GetWriteTime().GetUSeconds(), -1);
    EXPECT_TRUE(ring.GetFormat());
    AddRun(StereoFloat48k(), 1, 10000, 700000);
    EXPECT_EQ(ring.GetReadTime().GetUSeconds(), 700000);

    // Deinit also forgets the format. Pulls then give ErrNoData and drops report no change.
    ring.Deinit();
    EXPECT_FALSE(ring.GetFormat());
    std::shared_ptr<ZRAVAudioBuffer> out;
    EXPECT_EQ(ring.PullAudioBuffer(ZRAVTimestamp(-1), &out, ZRAVDuration(10000)), ZRAVResult::ErrNoData);
    EXPECT_EQ(ring.DropBuffersBefore(ZRAVTimestamp(900000)), ZRAVResult::OkNoDataChanged);
}

TEST_F(ZRAVRingBufferTest, NewFormatRestartsTheRingAndNotifiesOnce)
{
    auto delegate = std::make_shared<CountingFormatDelegate>();
    ring.SetFormatChangeDelegate(delegate);
    // The first buffer sets the format, which counts as one notification. Later buffers in the
    // same format add none.
    AddRun(StereoFloat48k(), 3, 10000, 0, 0x7F);
    EXPECT_EQ(delegate->calls, 1);

    auto int16 = MakeFilledBuffer(StereoInt16_48k(), 10000, 500000, 0x01);
    // A buffer in another format notifies again, with that buffer, and replaces the ring's format.
    ASSERT_EQ(ring.AddBuffer(int16), ZRAVResult::Ok);
    EXPECT_EQ(delegate->calls, 2);
    EXPECT_EQ(delegate->last, int16);
    auto format = std::dynamic_pointer_cast<ZRAVAudioFormat>(ring.GetFormat());
    ASSERT_TRUE(format);
    EXPECT_TRUE(*format == StereoInt16_48k());

    // Only the new buffer's audio waits, from its own time stamp: the float
    // bytes are not read as 16-bit samples.
    EXPECT_EQ(ring.GetSize(), 1920);
    EXPECT_EQ(ring.GetReadTime().GetUSeconds(), 500000);
    EXPECT_EQ(ring.GetWriteTime().GetUSeconds(), 510000);
    std::shared_ptr<ZRAVAudioBuffer> out;
    ASSERT_EQ(ring.PullAudioBuffer(ZRAVTimestamp(-1), &out, ZRAVDuration(10000)), ZRAVResult::Ok);
    EXPECT_EQ(out->GetTimestamp().GetUSeconds(), 500000);
    EXPECT_EQ(mediatest::BytesOf(out), std::vector<uint8_t>(1920, 0x01));

    // More 16-bit buffers match the new format, so the count stays at 2.
    AddRun(StereoInt16_48k(), 2, 10000, 510000);
    EXPECT_EQ(delegate->calls, 2);
}

TEST_F(ZRAVRingBufferTest, OtherSlotsAreInert)
{
    // The buffer-count side of the queue interface is inert on a ring: limits, counts and
    // durations read 0, and PullBuffer is ErrNotImplemented. GetQueueStatistics still checks its
    // pointer.
    EXPECT_EQ(ring.GetMaxBuffers(), 0);
    EXPECT_EQ(ring.GetBufferCount(), 0);
    ring.SetMaxBuffers(5);
    ring.Unblock();
    EXPECT_EQ(ring.CountBuffersUpTo(ZRAVTimestamp(0)), 0);
    EXPECT_EQ(ring.GetDurationUpTo(ZRAVTimestamp(0)).GetUSeconds(), 0);
    std::shared_ptr<ZRAVMediaBuffer> out;
    EXPECT_EQ(ring.PullBuffer(ZRAVTimestamp(-1), &out, true), ZRAVResult::ErrNotImplemented);
    EXPECT_EQ(ring.GetQueueStatistics(nullptr), ZRAVResult::ErrNullPointer);
}

// One producer thread adds while one consumer thread pulls, as the capture
// and render threads do: every byte comes out once, in order, with the time
// stamps of the read position, while neither side waits for the other.
TEST_F(ZRAVRingBufferTest, ProducerAndConsumerOnTwoThreadsPassEveryByteInOrder)
{
    // 2000 buffers of 3840 bytes pass through a ring that the producer keeps at most half full.
    constexpr int kBuffers = 2000;
    constexpr int64_t kDurationUs = 10000; // 480 stereo float frames
    const ZRAVAudioFormat format = StereoFloat48k();
    std::atomic<bool> done{false};
    std::thread producer(
        [&]
        {
            for (int i = 0; i < kBuffers; ++i)
            {
                // Byte k of buffer i is i * 7 + k / 4, cut to 8 bits. Each 4-byte sample has a
                // value that shifts from buffer to buffer, so lost, repeated or reordered audio
                // shows up.
                std::vector<uint8_t> bytes(3840);
                for (size_t k = 0; k < bytes.size(); ++k)
                    bytes[k] = static_cast<uint8_t>(i * 7 + k / 4);
                // Keeps well inside the ring: the test is about the
                // hand-over, not about overruns.
                while (ring.GetSize() > ZRAVRingBuffer::kDefaultSize / 2)
                    std::this_thread::yield();
                // ASSERT_EQ here returns only from the lambda, not from the test.
                ASSERT_EQ(ring.AddBuffer(mediatest::MakeBuffer(format, bytes, i * kDurationUs)), ZRAVResult::Ok);
            }
            done = true;
        });
    int pulled = 0;
    while (pulled < kBuffers)
    {
        std::shared_ptr<ZRAVAudioBuffer> out;
        // 480 frames is exactly one producer buffer, so each good pull should match one buffer.
        const ZRAVResult result = ring.PullAudioBuffer(ZRAVTimestamp(-1), &out, int64_t{480});
        if (result != ZRAVResult::Ok)
        {
            // Between adds the ring may be empty (ErrNoData) or hold fewer than 480 frames
            // (ErrInsufficientMemory). Both mean wait and retry.
            ASSERT_TRUE(result == ZRAVResult::ErrNoData || result == ZRAVResult::ErrInsufficientMemory)
                << result.toString();
            // Fails if the producer is done and the ring is empty while buffers are still owed,
            // instead of spinning forever.
            ASSERT_FALSE(done && ring.GetSize() == 0 && pulled < kBuffers);
            std::this_thread::yield();
            continue;
        }
        // The stamp is the read position, which moves 10000 us per pull from 0.
        ASSERT_EQ(out->GetTimestamp().GetUSeconds(), pulled * kDurationUs);
        const std::vector<uint8_t> bytes = mediatest::BytesOf(out);
        ASSERT_EQ(bytes.size(), 3840u);
        // Checks every 97th of the 3840 bytes.
        for (size_t k = 0; k < bytes.size(); k += 97)
            ASSERT_EQ(bytes[k], static_cast<uint8_t>(pulled * 7 + k / 4)) << "buffer " << pulled << " byte " << k;
        ++pulled;
    }
    producer.join();
    EXPECT_EQ(ring.GetSize(), 0);
    // Both times end at 2000 × 10000 = 20000000 us.
    EXPECT_EQ(ring.GetReadTime().GetUSeconds(), kBuffers * kDurationUs);
    EXPECT_EQ(ring.GetWriteTime().GetUSeconds(), kBuffers * kDurationUs);
}

// Pulling into the caller's memory is the same pull as into a new buffer:
// the bytes, the time stamp, the refusal of a short read; the format
// handed out is the ring's own object, kept by later pulls and replaced
// when a buffer in another format restarts the ring.
TEST_F(ZRAVRingBufferTest, PullIntoMemoryMatchesThePullOfABuffer)
{
    // Three 10 ms buffers from 5000 us. 960 frames fill the 7680 bytes of memory.
    AddRun(StereoFloat48k(), 3, 10000, 5000, 9);
    std::vector<uint8_t> memory(7680, 0);
    std::shared_ptr<ZRAVMediaFormat> format;
    ZRAVTimestamp stamp;
    int64_t read = 0;
    ASSERT_EQ(ring.PullAudioInto(memory.data(), 960, format, stamp, read), ZRAVResult::Ok);
    EXPECT_EQ(read, 7680);
    EXPECT_EQ(stamp.GetUSeconds(), 5000);
    auto audio = std::dynamic_pointer_cast<ZRAVAudioFormat>(format);
    ASSERT_TRUE(audio);
    EXPECT_TRUE(*audio == StereoFloat48k());
    EXPECT_EQ(format, ring.GetFormat());
    EXPECT_EQ(memory, std::vector<uint8_t>(7680, 9));
    // 5000 + 20000 = 25000.
    EXPECT_EQ(ring.GetReadTime().GetUSeconds(), 25000);
    // 10 ms are left: 20 ms are refused and nothing is taken.
    EXPECT_EQ(ring.PullAudioInto(memory.data(), 960, format, stamp, read), ZRAVResult::ErrInsufficientMemory);
    EXPECT_EQ(ring.GetSize(), 3840);
    // A null destination gives ErrNullPointer.
    EXPECT_EQ(ring.PullAudioInto(nullptr, 480, format, stamp, read), ZRAVResult::ErrNullPointer);
    const std::shared_ptr<ZRAVMediaFormat> first = format;
    // A later pull in the same format hands back the same format object.
    ASSERT_EQ(ring.PullAudioInto(memory.data(), 480, format, stamp, read), ZRAVResult::Ok);
    EXPECT_EQ(format, first);

    // Mono: the ring restarts in the new format and hands out its object.
    const ZRAVAudioFormat mono(48000, 1, ZRAVAudioSampleType(ZRAVAudioSampleType::Float), 0);
    // A mono float buffer at 40000 us restarts the ring. 480 mono frames are 1920 bytes.
    AddRun(mono, 1, 10000, 40000, 3);
    ASSERT_EQ(ring.PullAudioInto(memory.data(), 480, format, stamp, read), ZRAVResult::Ok);
    EXPECT_NE(format, first);
    EXPECT_EQ(format, ring.GetFormat());
    audio = std::dynamic_pointer_cast<ZRAVAudioFormat>(format);
    ASSERT_TRUE(audio);
    EXPECT_TRUE(*audio == mono);
    EXPECT_EQ(read, 1920);
}
