/*
 * Checks audio buffers drawn from the manager's RAM pool. Covered are how GetAudioBuffer sizes and
 * fills them; the shared and exclusive (raw) locks and the guards that take and release them;
 * conversion between float and 16-bit samples; the recycling of dead buffers; and the renewal of a
 * kept one. Sizes round up to whole frames: 4 bytes for stereo 16-bit, 8 for stereo float.
 * Sanitizer builds do not recycle or renew in place, so checks on object and block identity run
 * only where the flags below allow them.
 */
#include "ZRAVAudioBuffer.h"
#include "ZRAVAudioBufferHelper.h"
#include "ZRAVAudioFormat.h"
#include "ZRAVBufferLock.h"
#include "ZRAVBufferRAM.h"
#include "ZRAVMemoryPoolRAM.h"

#include "support/MediaTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using mediatest::StereoFloat48k;
using mediatest::StereoInt16_48k;

namespace
{
class ZRAVAudioBufferTest : public testing::Test
{
protected:
    // Buffers take their blocks from the manager's pool, so the shared manager must be initialised
    // before each test.
    void SetUp() override { mediatest::EnsureManagerInitialized(); }
};

// A buffer that never got memory.
struct BufferWithoutMemory : ZRAVAudioBuffer
{
    // Has a name but no block and no audio format. Locks on it fail with ErrNotInitialized, and
    // format operations fail with ErrNullPointer.
    BufferWithoutMemory() : ZRAVAudioBuffer("no memory") {}
};

// `size` is the requested capacity and `dataSize` the bytes copied in. `capacity` and `validBytes`
// are the expected GetBufferSize and GetDataSize.
struct SizeCase
{
    const char* what;
    ZRAVAudioFormat format;
    int64_t size;
    int64_t dataSize;
    bool created;
    int64_t capacity;
    int64_t validBytes;
};
} // namespace

TEST_F(ZRAVAudioBufferTest, FactoryRoundsToWholeFramesAndCopiesDataThatFits)
{
    const ZRAVAudioFormat unknownType(48000, 2, ZRAVAudioSampleType(ZRAVAudioSampleType::Unknown), 0);
    // With stereo 16-bit, 10 bytes round up to 12, three 4-byte frames. With stereo float, 1001
    // bytes round up to 1008, 126 frames. Data longer than the rounded size is not copied, and the
    // buffer reports its full capacity as valid. A zero frame size, a negative size, or a size
    // that needs more than 32 bits gives no buffer.
    const SizeCase cases[] = {
        {"10 bytes of stereo 16-bit", StereoInt16_48k(), 10, 0, true, 12, 12},
        {"1000 bytes of stereo float", StereoFloat48k(), 1000, 0, true, 1000, 1000},
        {"1001 bytes of stereo float", StereoFloat48k(), 1001, 0, true, 1008, 1008},
        {"data that fits", StereoInt16_48k(), 100, 40, true, 100, 40},
        {"data longer than the rounded size", StereoInt16_48k(), 10, 20, true, 12, 12},
        {"frame size 0", unknownType, 100, 0, false, 0, 0},
        {"negative size", StereoInt16_48k(), -4, 0, false, 0, 0},
        {"beyond 32 bits", StereoInt16_48k(), int64_t(1) << 33, 0, false, 0, 0},
    };
    for (const auto& c : cases)
    {
        std::vector<uint8_t> data(static_cast<size_t>(c.dataSize));
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<uint8_t>(i + 1);
        auto buffer =
            ZRAVAudioBuffer::GetAudioBuffer("sized", c.size, c.format, c.dataSize ? data.data() : nullptr, c.dataSize);
        ASSERT_EQ(buffer != nullptr, c.created) << c.what;
        if (!buffer)
            continue;
        EXPECT_EQ(buffer->GetBufferSize(), c.capacity) << c.what;
        EXPECT_EQ(buffer->GetDataSize(), c.validBytes) << c.what;
        // New buffers carry timestamp -1 and duration 0 until set.
        EXPECT_EQ(buffer->GetTimestamp().GetUSeconds(), -1) << c.what;
        EXPECT_EQ(buffer->GetDuration().GetUSeconds(), 0) << c.what;
        EXPECT_EQ(buffer->GetMediaType(), 1);
        // Bytes are compared only where the data fitted and was copied.
        if (c.dataSize > 0 && c.dataSize <= c.capacity)
        {
            auto bytes = mediatest::BytesOf(buffer);
            EXPECT_EQ(bytes, data) << c.what;
        }
    }
}

TEST_F(ZRAVAudioBufferTest, BlocksAreAlignedAndComeFromTheManagersPool)
{
    auto pool = ZRAVManager::GetZRAVManager()->GetMemoryPoolRAM();
    ASSERT_TRUE(pool);
    const int32_t inUse = pool->GetInUseCount();
    {
        // While it lives, the buffer holds one block more than before, and that block sits on a
        // 64-byte boundary. Leaving the scope releases the lock, the memory and the buffer, and
        // the pool's in-use count returns to its value before.
        auto buffer = ZRAVAudioBuffer::GetAudioBuffer("pooled", 3840, StereoFloat48k(), nullptr, 0);
        std::shared_ptr<ZRAVBufferRAM> memory;
        ZRAVBufferLock lock(buffer, memory);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(memory->GetData()) % 64, 0u);
        EXPECT_EQ(pool->GetInUseCount(), inUse + 1);
    }
    EXPECT_EQ(pool->GetInUseCount(), inUse);
}

TEST_F(ZRAVAudioBufferTest, SampleCountAndFormatCopies)
{
    auto int16 = ZRAVAudioBuffer::GetAudioBuffer("int16", 1000, StereoInt16_48k(), nullptr, 0);
    // The sample count covers both channels: 1000 bytes / 2 bytes = 500. For stereo float, 3840 /
    // 4 = 960.
    EXPECT_EQ(int16->GetSampleCount(), 500);
    auto stereoFloat = mediatest::MakeFilledBuffer(StereoFloat48k(), 10000, 0, 0);
    EXPECT_EQ(stereoFloat->GetDataSize(), 3840);
    EXPECT_EQ(stereoFloat->GetSampleCount(), 960);

    std::shared_ptr<ZRAVMediaFormat> copy;
    ASSERT_EQ(int16->CopyFormat(copy), ZRAVResult::Ok);
    auto audioCopy = std::dynamic_pointer_cast<ZRAVAudioFormat>(copy);
    ASSERT_TRUE(audioCopy);
    // CopyFormat gives a new object that compares equal. IsMediaFormat compares by value, so the
    // float buffer does not match.
    EXPECT_NE(audioCopy.get(), int16->GetAudioFormat().get());
    EXPECT_TRUE(*audioCopy == StereoInt16_48k());
    EXPECT_TRUE(int16->IsMediaFormat(copy));
    EXPECT_FALSE(stereoFloat->IsMediaFormat(copy));

    // Setting a format keeps it an audio format.
    ASSERT_EQ(stereoFloat->SetFormat(copy), ZRAVResult::Ok);
    ASSERT_TRUE(stereoFloat->GetAudioFormat());
    EXPECT_TRUE(*stereoFloat->GetAudioFormat() == StereoInt16_48k());
    EXPECT_EQ(stereoFloat->SetFormat(nullptr), ZRAVResult::ErrNullPointer);

    BufferWithoutMemory bare;
    EXPECT_EQ(bare.CopyFormat(copy), ZRAVResult::ErrNullPointer);
    EXPECT_EQ(bare.GetSampleCount(), 0);
    EXPECT_FALSE(bare.IsMediaFormat(copy));
}

TEST_F(ZRAVAudioBufferTest, LocksWithoutMemoryFailAndGuardsReleaseNothing)
{
    auto bare = std::make_shared<BufferWithoutMemory>();
    std::shared_ptr<ZRAVBuffer> memory;
    // Without a block, both lock kinds fail with ErrNotInitialized, and the size getters report 0.
    EXPECT_EQ(bare->LockBuffer(memory), ZRAVResult::ErrNotInitialized);
    std::shared_ptr<ZRAVBufferRAM> ram;
    EXPECT_EQ(bare->LockRawBufferRAM(ram), ZRAVResult::ErrNotInitialized);
    EXPECT_EQ(bare->GetDataSize(), 0);
    EXPECT_EQ(bare->GetBufferSize(), 0);

    ZRAVResult result;
    {
        // A failing guard reports the result through the pointer and holds nothing, so its
        // destructor releases nothing. A null buffer reports ErrNullPointer instead.
        ZRAVBufferLock shared(bare, ram, &result);
        EXPECT_FALSE(shared.IsLocked());
    }
    EXPECT_EQ(result, ZRAVResult::ErrNotInitialized);
    {
        ZRAVRawBufferLock raw(bare, ram, &result);
        EXPECT_FALSE(raw.IsLocked());
    }
    EXPECT_EQ(result, ZRAVResult::ErrNotInitialized);
    {
        ZRAVBufferLock none(nullptr, ram, &result);
    }
    EXPECT_EQ(result, ZRAVResult::ErrNullPointer);
}

// A guard given the buffer itself (which its owner keeps) takes no
// reference of it, and none of its memory when it hands the block out as a
// plain pointer; it hands out the buffer's own block and lets the lock go
// at its end: a guard of the other kind on another thread gets the buffer
// afterwards. Without memory it fails as the counted guards do and
// releases nothing.
TEST_F(ZRAVAudioBufferTest, GuardsOverABorrowedBufferTakeNoReferenceAndLetGo)
{
    for (const bool raw : {false, true})
    {
        for (const bool plain : {false, true})
        {
            SCOPED_TRACE(std::string(raw ? "raw" : "shared") + (plain ? ", plain pointer" : ", counted block"));
            auto buffer = ZRAVAudioBuffer::GetAudioBuffer("borrowed", 3840, StereoFloat48k(), nullptr, 0);
            std::shared_ptr<ZRAVBufferRAM> counted;
            {
                // A counted guard hands back a reference to the block. `counted` keeps it after
                // the guard ends, giving a baseline for the block's use count.
                ZRAVBufferLock reference(buffer, counted);
                ASSERT_TRUE(reference.IsLocked());
            }
            const long memoryCount = counted.use_count();
            std::shared_ptr<ZRAVBufferRAM> ram;
            ZRAVBufferRAM* block = nullptr;
            ZRAVResult result(ZRAVResult::ErrUnknown);
            {
                std::unique_ptr<ZRAVBufferLock> shared;
                std::unique_ptr<ZRAVRawBufferLock> exclusive;
                if (raw)
                    exclusive = plain ? std::make_unique<ZRAVRawBufferLock>(*buffer, block, &result)
                                      : std::make_unique<ZRAVRawBufferLock>(*buffer, ram, &result);
                else
                    shared = plain ? std::make_unique<ZRAVBufferLock>(*buffer, block, &result)
                                   : std::make_unique<ZRAVBufferLock>(*buffer, ram, &result);
                EXPECT_TRUE(raw ? exclusive->IsLocked() : shared->IsLocked());
                EXPECT_EQ(result, ZRAVResult::Ok);
                if (!plain)
                    block = ram.get();
                ASSERT_NE(block, nullptr);
                EXPECT_EQ(block->GetData(), counted->GetData());
                // The guards here take the buffer by reference, so the test's own pointer remains
                // the only one.
                EXPECT_EQ(buffer.use_count(), 1);
                // A guard handing out a counted block adds one reference to it; one handing out a
                // plain pointer adds none.
                EXPECT_EQ(counted.use_count(), memoryCount + (plain ? 0 : 1));
            }
            std::atomic<bool> taken{false};
            // After the guard's scope ends, a thread takes the other lock kind. It gets the lock
            // only if the guard let go of its own.
            std::thread other(
                [&]
                {
                    std::shared_ptr<ZRAVBufferRAM> memory;
                    if (raw)
                    {
                        ZRAVBufferLock lock(buffer, memory);
                        taken = lock.IsLocked();
                    }
                    else
                    {
                        ZRAVRawBufferLock lock(buffer, memory);
                        taken = lock.IsLocked();
                    }
                });
            EXPECT_TRUE(mediatest::WaitFor([&] { return taken.load(); }));
            other.join();
        }
    }

    // On a buffer without memory, both guard forms of each kind fail with ErrNotInitialized and
    // leave their outputs empty.
    BufferWithoutMemory bare;
    for (const bool raw : {false, true})
    {
        std::shared_ptr<ZRAVBufferRAM> ram;
        ZRAVBufferRAM* block = nullptr;
        ZRAVResult counted;
        ZRAVResult plain;
        if (raw)
        {
            ZRAVRawBufferLock first(bare, ram, &counted);
            ZRAVRawBufferLock second(bare, block, &plain);
            EXPECT_FALSE(first.IsLocked() || second.IsLocked());
        }
        else
        {
            ZRAVBufferLock first(bare, ram, &counted);
            ZRAVBufferLock second(bare, block, &plain);
            EXPECT_FALSE(first.IsLocked() || second.IsLocked());
        }
        EXPECT_EQ(counted, ZRAVResult::ErrNotInitialized) << raw;
        EXPECT_EQ(plain, ZRAVResult::ErrNotInitialized) << raw;
        EXPECT_FALSE(ram);
        EXPECT_EQ(block, nullptr);
    }
}

// AudioBufferOf gives what dynamic_pointer_cast gives, for the factory's
// buffers, buffers of other classes made from ZRAVAudioBuffer, other media
// buffers and null. A format of a class made from ZRAVAudioFormat is the
// buffer's audio format; a plain media format is none.
TEST_F(ZRAVAudioBufferTest, AudioBufferAndFormatOfEveryClass)
{
    // A media buffer of another class, with media type 2, for which AudioBufferOf must give null.
    struct NotAudioBuffer : ZRAVMediaBuffer
    {
        NotAudioBuffer() : ZRAVMediaBuffer("not audio") {}
        int GetMediaType() override { return 2; }
    };
    const std::shared_ptr<ZRAVMediaBuffer> buffers[] = {
        ZRAVAudioBuffer::GetAudioBuffer("factory", 64, StereoFloat48k(), nullptr, 0),
        std::make_shared<BufferWithoutMemory>(),
        std::make_shared<NotAudioBuffer>(),
        nullptr,
    };
    for (const std::shared_ptr<ZRAVMediaBuffer>& buffer : buffers)
    {
        const std::shared_ptr<ZRAVAudioBuffer> audio = ZRAVAudioBuffer::AudioBufferOf(buffer);
        EXPECT_EQ(audio, std::dynamic_pointer_cast<ZRAVAudioBuffer>(buffer)) << (buffer ? buffer->GetName() : "null");
        if (audio)
        {
            // The result shares ownership with the input, so both report the same use count.
            EXPECT_EQ(audio.use_count(), buffer.use_count());
        }
    }

    struct DerivedFormat : ZRAVAudioFormat
    {
        DerivedFormat() : ZRAVAudioFormat(48000, 2, ZRAVAudioSampleType(ZRAVAudioSampleType::Int16), 0) {}
    };
    struct BufferWithDerivedFormat : ZRAVAudioBuffer
    {
        // Sets the format member directly to an object of a derived class, so GetAudioFormat has
        // to recognise the derived class as an audio format.
        BufferWithDerivedFormat() : ZRAVAudioBuffer("derived format") { m_format = std::make_shared<DerivedFormat>(); }
        ZRAVMediaFormat* Format() const { return m_format.get(); }
    };
    BufferWithDerivedFormat derived;
    std::shared_ptr<ZRAVAudioFormat> format = derived.GetAudioFormat();
    ASSERT_TRUE(format);
    EXPECT_EQ(format.get(), derived.Format());
    EXPECT_EQ(format->GetNumChannels(), 2u);

    // Not an audio format at all: none, and no samples.
    auto buffer = ZRAVAudioBuffer::GetAudioBuffer("media format", 1000, StereoInt16_48k(), nullptr, 0);
    EXPECT_EQ(buffer->GetSampleCount(), 500);
    // SetFormat accepts a plain media format. Afterwards there is no audio format, and the sample
    // count drops from 500 to 0.
    ASSERT_EQ(buffer->SetFormat(std::make_shared<ZRAVMediaFormat>()), ZRAVResult::Ok);
    EXPECT_FALSE(buffer->GetAudioFormat());
    EXPECT_EQ(buffer->GetSampleCount(), 0);
}

// Two threads keep shared holds until `release` is set. An exclusive lock requested in the
// meantime must wait for both to end.
TEST_F(ZRAVAudioBufferTest, SharedHoldsOnTwoThreadsKeepTheExclusiveLockWaiting)
{
    auto buffer = ZRAVAudioBuffer::GetAudioBuffer("held", 3840, StereoFloat48k(), nullptr, 0);
    std::atomic<int> holds{0};
    std::atomic<bool> release{false};
    auto holder = [&]
    {
        std::shared_ptr<ZRAVBufferRAM> memory;
        ZRAVBufferLock lock(buffer, memory);
        ++holds;
        mediatest::WaitFor([&] { return release.load(); });
    };
    std::thread first(holder);
    std::thread second(holder);
    ASSERT_TRUE(mediatest::WaitFor([&] { return holds.load() == 2; }));

    std::atomic<bool> exclusive{false};
    std::thread writer(
        [&]
        {
            std::shared_ptr<ZRAVBufferRAM> memory;
            ZRAVRawBufferLock lock(buffer, memory);
            exclusive = true;
        });
    // 30 ms show that the writer is waiting, not that it would wait forever. The final check
    // proves it got the lock once both holds ended.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(exclusive.load());
    release = true;
    first.join();
    second.join();
    writer.join();
    EXPECT_TRUE(exclusive.load());
}

TEST_F(ZRAVAudioBufferTest, SharedHoldMayEndOnAnotherThreadAndRawLockIsRecursive)
{
    auto buffer = ZRAVAudioBuffer::GetAudioBuffer("handed over", 64, StereoFloat48k(), nullptr, 0);
    std::shared_ptr<ZRAVBufferRAM> memory;
    // A shared hold taken here is released on another thread, so the shared lock is not tied to
    // the thread that took it.
    ASSERT_EQ(buffer->LockBufferRAM(memory), ZRAVResult::Ok);
    std::thread([&] { buffer->UnlockBuffer(); }).join();

    // The raw lock is taken twice on one thread without blocking. It stays locked until it has
    // been unlocked as many times as it was taken.
    ASSERT_EQ(buffer->LockRawBufferRAM(memory), ZRAVResult::Ok);
    ASSERT_EQ(buffer->LockRawBufferRAM(memory), ZRAVResult::Ok);
    buffer->UnlockRawBuffer();
    // Still locked once: a reader on another thread waits for the last
    // unlock.
    std::atomic<bool> read{false};
    std::thread reader(
        [&]
        {
            std::shared_ptr<ZRAVBufferRAM> other;
            ZRAVBufferLock lock(buffer, other);
            read = true;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(read.load());
    buffer->UnlockRawBuffer();
    reader.join();
    EXPECT_TRUE(read.load());
}

TEST_F(ZRAVAudioBufferTest, BufferRamSetDataOnlyWhenItFits)
{
    // 16 bytes of stereo 16-bit is exactly 4 frames, so the capacity is 16.
    auto buffer = ZRAVAudioBuffer::GetAudioBuffer("ram", 16, StereoInt16_48k(), nullptr, 0);
    std::shared_ptr<ZRAVBufferRAM> memory;
    ZRAVRawBufferLock lock(buffer, memory);
    const uint8_t bytes[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    memory->SetData(bytes, 8);
    EXPECT_EQ(memory->GetDataSize(), 8);
    // 20 bytes do not fit in 16. Nothing is copied, and the size stays at 8.
    memory->SetData(bytes, 20);
    EXPECT_EQ(memory->GetDataSize(), 8);
    EXPECT_EQ(std::memcmp(memory->GetData(), bytes, 8), 0);
    // Clear zeroes the bytes but keeps the data size.
    memory->Clear();
    EXPECT_EQ(memory->GetData()[0], 0);
    EXPECT_EQ(memory->GetDataSize(), 8);
    // Readers never see more than the capacity.
    memory->SetDataSize(1000);
    EXPECT_EQ(memory->GetValidSize(), 16);
    memory->SetDataSize(-5);
    EXPECT_EQ(memory->GetValidSize(), 0);
}

TEST_F(ZRAVAudioBufferTest, ConvertToInt16HalvesSizesAndKeepsTimes)
{
    // The repeating pattern 0.5, -1, 1, 0 covers half scale, both ends and zero. 960 floats are
    // 3840 bytes.
    std::vector<float> samples(960);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (i % 4 == 0) ? 0.5f : (i % 4 == 1) ? -1.0f : (i % 4 == 2) ? 1.0f : 0.0f;
    auto source = ZRAVAudioBuffer::GetAudioBuffer("float source", 4000, StereoFloat48k(), samples.data(), 3840);
    source->SetTimestamp(ZRAVTimestamp(123456));
    source->SetDuration(ZRAVDuration(10000));

    std::shared_ptr<ZRAVAudioBuffer> converted;
    // Each 4-byte float becomes a 2-byte sample: capacity 4000 → 2000, data 3840 → 1920. Timestamp
    // and duration are carried over.
    ASSERT_EQ(source->ConvertToInt16(converted), ZRAVResult::Ok);
    EXPECT_EQ(converted->GetBufferSize(), 2000);
    EXPECT_EQ(converted->GetDataSize(), 1920);
    EXPECT_EQ(converted->GetTimestamp().GetUSeconds(), 123456);
    EXPECT_EQ(converted->GetDuration().GetUSeconds(), 10000);
    EXPECT_EQ(converted->GetAudioFormat()->GetSampleType(), ZRAVAudioSampleType(ZRAVAudioSampleType::Int16));

    auto bytes = mediatest::BytesOf(converted);
    std::vector<int16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), bytes.size());
    // The pattern maps to 16383, -32768, 32767 and 0.
    EXPECT_EQ(out[0], 16383);
    EXPECT_EQ(out[1], -32768);
    EXPECT_EQ(out[2], 32767);
    EXPECT_EQ(out[3], 0);

    // And back: the values come close to the originals.
    std::shared_ptr<ZRAVAudioBuffer> back;
    // Back to float, the 1920 bytes become 3840 again, each value within 1e-3 of its original.
    ASSERT_EQ(converted->ConvertToFloat(back), ZRAVResult::Ok);
    EXPECT_EQ(back->GetDataSize(), 3840);
    auto floatBytes = mediatest::BytesOf(back);
    std::vector<float> roundTrip(floatBytes.size() / 4);
    std::memcpy(roundTrip.data(), floatBytes.data(), floatBytes.size());
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(roundTrip[i], samples[i], 1e-3) << i;
}

TEST_F(ZRAVAudioBufferTest, SameTypeConversionCopiesAndConverterIsReused)
{
    const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8};
    auto source = mediatest::MakeBuffer(StereoInt16_48k(), bytes, 5000);
    std::shared_ptr<ZRAVAudioBuffer> copy;
    // Converting to the type the buffer already has makes a separate copy with the same bytes and
    // timestamp. It creates the helper but no converter.
    ASSERT_EQ(source->ConvertToInt16(copy), ZRAVResult::Ok);
    EXPECT_NE(copy.get(), source.get());
    EXPECT_EQ(mediatest::BytesOf(copy), bytes);
    EXPECT_EQ(copy->GetTimestamp().GetUSeconds(), 5000);
    ASSERT_TRUE(source->GetConversionHelper());
    EXPECT_EQ(source->GetConversionHelper()->GetConverter(), nullptr);

    std::shared_ptr<ZRAVAudioBuffer> first;
    // The first conversion to float makes the converter. The second uses the same object and gives
    // the same bytes.
    ASSERT_EQ(source->ConvertToFloat(first), ZRAVResult::Ok);
    const CSampleFunnel* converter = source->GetConversionHelper()->GetConverter();
    ASSERT_NE(converter, nullptr);
    std::shared_ptr<ZRAVAudioBuffer> second;
    ASSERT_EQ(source->ConvertToFloat(second), ZRAVResult::Ok);
    EXPECT_EQ(source->GetConversionHelper()->GetConverter(), converter);
    EXPECT_EQ(mediatest::BytesOf(first), mediatest::BytesOf(second));
}

TEST_F(ZRAVAudioBufferTest, ConversionCutsAPartFrameInsteadOfFailing)
{
    // 3 floats of a stereo stream: one whole frame and half of another.
    const float samples[3] = {0.25f, -0.25f, 1.0f};
    auto source = ZRAVAudioBuffer::GetAudioBuffer("odd", 16, StereoFloat48k(), samples, 12);
    ASSERT_EQ(source->GetDataSize(), 12);
    std::shared_ptr<ZRAVAudioBuffer> converted;
    ASSERT_EQ(source->ConvertToInt16(converted), ZRAVResult::Ok);
    // 12 bytes are one whole 8-byte frame plus half a frame. The whole frame becomes two 16-bit
    // samples, 4 bytes.
    EXPECT_EQ(converted->GetDataSize(), 4);
}

TEST_F(ZRAVAudioBufferTest, ConversionWhileTheSourceIsHeldForReading)
{
    auto source = mediatest::MakeFilledBuffer(StereoFloat48k(), 10000, 0, 0);
    std::shared_ptr<ZRAVBufferRAM> memory;
    // A shared hold stays out during both conversions, so conversion must not need the exclusive
    // lock, whether on the holding thread or on another.
    ZRAVBufferLock held(source, memory);
    std::shared_ptr<ZRAVAudioBuffer> converted;
    EXPECT_EQ(source->ConvertToInt16(converted), ZRAVResult::Ok);
    std::thread([&] { EXPECT_EQ(source->ConvertToInt16(converted), ZRAVResult::Ok); }).join();
}

TEST_F(ZRAVAudioBufferTest, ConversionWithoutAudioFormatFails)
{
    auto bare = std::make_shared<BufferWithoutMemory>();
    std::shared_ptr<ZRAVAudioBuffer> out;
    // With no audio format, conversion fails with ErrNullPointer and leaves `out` empty.
    EXPECT_EQ(bare->ConvertToFloat(out), ZRAVResult::ErrNullPointer);
    EXPECT_FALSE(out);
}

namespace
{
#if defined(__SANITIZE_ADDRESS__)
// Address-sanitizer builds do not reuse buffer objects, so the identity check further down is
// skipped there.
constexpr bool kBuffersRecycled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kBuffersRecycled = false;
#else
constexpr bool kBuffersRecycled = true;
#endif
#else
constexpr bool kBuffersRecycled = true;
#endif
} // namespace

// A buffer that died is made again from its objects: the new buffer is
// what a new one would be, and its block came back to the pool in between.
TEST_F(ZRAVAudioBufferTest, ARecycledBufferIsLikeANewOne)
{
    auto pool = ZRAVManager::GetZRAVManager()->GetMemoryPoolRAM();
    const int32_t inUse = pool->GetInUseCount();
    const ZRAVAudioBuffer* firstObject = nullptr;
    {
        std::vector<uint8_t> bytes(3840, 0x11);
        auto first = mediatest::MakeBuffer(StereoFloat48k(), bytes, 123000, "first");
        std::shared_ptr<ZRAVAudioBuffer> converted;
        // The conversion leaves a helper on the first buffer. The next life must not inherit it.
        ASSERT_EQ(first->ConvertToInt16(converted), ZRAVResult::Ok);
        converted.reset();
        ASSERT_TRUE(first->GetConversionHelper());
        firstObject = first.get();
    }
    // The first buffer's block has gone back to the pool.
    EXPECT_EQ(pool->GetInUseCount(), inUse);

    const ZRAVAudioFormat mono16(44100, 1, ZRAVAudioSampleType::Int16, 0);
    // Mono 16-bit frames are 2 bytes, so 1001 rounds up to 1002.
    auto second = ZRAVAudioBuffer::GetAudioBuffer("second buffer with a longer name", 1001, mono16, nullptr, 0);
    ASSERT_TRUE(second);
    if (kBuffersRecycled)
    {
        EXPECT_EQ(second.get(), firstObject);
    }
    EXPECT_EQ(second->GetName(), "second buffer with a longer name");
    EXPECT_EQ(second->GetTimestamp().GetUSeconds(), -1);
    EXPECT_EQ(second->GetDuration().GetUSeconds(), 0);
    EXPECT_EQ(second->GetBufferSize(), 1002);
    EXPECT_EQ(second->GetDataSize(), 1002);
    ASSERT_TRUE(second->GetAudioFormat());
    EXPECT_TRUE(*second->GetAudioFormat() == mono16);
    EXPECT_FALSE(second->GetConversionHelper());
    EXPECT_EQ(second.use_count(), 1);
    // weak_from_this still works, so the object's own shared ownership was set up again for its
    // new life.
    EXPECT_FALSE(second->weak_from_this().expired());
    EXPECT_EQ(pool->GetInUseCount(), inUse + 1);
    // The first conversion of this life makes no use of the last life's.
    std::shared_ptr<ZRAVAudioBuffer> copy;
    ASSERT_EQ(second->ConvertToInt16(copy), ZRAVResult::Ok);
    // An int16-to-int16 conversion needs no converter. One left from the last life would show up
    // here.
    EXPECT_EQ(second->GetConversionHelper()->GetConverter(), nullptr);
    EXPECT_EQ(copy->GetName(), "second buffer with a longer name");
}

// Memory that a holder keeps beyond its buffer's life stays that holder's:
// the next buffer gets a block of its own.
TEST_F(ZRAVAudioBufferTest, MemoryHeldBeyondItsBufferIsNotGivenToTheNext)
{
    std::shared_ptr<ZRAVBufferRAM> kept;
    {
        auto first = mediatest::MakeBuffer(StereoFloat48k(), std::vector<uint8_t>(3840, 0x22), 0);
        // Taking and releasing a shared hold leaves `kept` with a reference to the block, which
        // outlives the buffer when the scope ends.
        ASSERT_EQ(first->LockBufferRAM(kept), ZRAVResult::Ok);
        first->UnlockBuffer();
    }
    auto second = mediatest::MakeBuffer(StereoFloat48k(), std::vector<uint8_t>(3840, 0x33), 0);
    std::shared_ptr<ZRAVBufferRAM> memory;
    ASSERT_EQ(second->LockBufferRAM(memory), ZRAVResult::Ok);
    second->UnlockBuffer();
    EXPECT_NE(memory, kept);
    EXPECT_NE(memory->GetData(), kept->GetData());
    // The kept block still holds the first buffer's bytes, so the second buffer did not write over
    // it.
    EXPECT_EQ(kept->GetData()[3839], 0x22);
    EXPECT_EQ(memory->GetData()[0], 0x33);
}

// Buffers made on one thread and let go on another (as a capture thread's
// buffers die on a render thread) are made again without mixing up their
// contents.
TEST_F(ZRAVAudioBufferTest, BuffersDyingOnOtherThreadsAreRecycledSafely)
{
    // Two producer/consumer pairs pass buffers through a queue. Each buffer carries 384 bytes of
    // pair × 100 + i % 100 and timestamp i.
    constexpr int kBuffers = 4000;
    struct Handover
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::shared_ptr<ZRAVAudioBuffer>> buffers;
        bool finished = false;
    };
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    std::vector<std::unique_ptr<Handover>> handovers;
    for (int pair = 0; pair < 2; ++pair)
    {
        handovers.emplace_back(new Handover());
        Handover& handover = *handovers.back();
        threads.emplace_back(
            [pair, &handover]
            {
                for (int i = 0; i < kBuffers; ++i)
                {
                    const uint8_t fill = static_cast<uint8_t>(pair * 100 + i % 100);
                    // Each consumer builds its buffers on its own thread, concurrently with the
                    // other pair, so the recycling is shared between both.
                    auto buffer = mediatest::MakeBuffer(StereoFloat48k(), std::vector<uint8_t>(384, fill), i);
                    std::lock_guard<std::mutex> hold(handover.mutex);
                    handover.buffers.push_back(std::move(buffer));
                    handover.changed.notify_one();
                }
                std::lock_guard<std::mutex> hold(handover.mutex);
                handover.finished = true;
                handover.changed.notify_one();
            });
        threads.emplace_back(
            [pair, &handover, &wrong]
            {
                for (int i = 0;; ++i)
                {
                    std::shared_ptr<ZRAVAudioBuffer> buffer;
                    {
                        std::unique_lock<std::mutex> hold(handover.mutex);
                        // Wakes when a buffer is queued or the producer is finished.
                        handover.changed.wait(hold, [&] { return !handover.buffers.empty() || handover.finished; });
                        // The consumer returns only when the queue is empty and the producer has
                        // finished, so no buffer is left behind.
                        if (handover.buffers.empty())
                            return;
                        buffer = std::move(handover.buffers.front());
                        handover.buffers.pop_front();
                    }
                    const std::vector<uint8_t> bytes = mediatest::BytesOf(buffer);
                    const uint8_t expected = static_cast<uint8_t>(pair * 100 + i % 100);
                    // Checks the size, the first and last byte, and the timestamp against what the
                    // producer set for index i. The buffer is released on this thread at the end
                    // of the iteration.
                    if (bytes.size() != 384 || bytes[0] != expected || bytes[383] != expected ||
                        buffer->GetTimestamp().GetUSeconds() != i)
                        ++wrong;
                }
            });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

namespace
{
// Thread-sanitizer builds never make a held buffer new in place.
#if defined(__SANITIZE_THREAD__)
constexpr bool kRenewedInPlace = false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kRenewedInPlace = false;
#else
constexpr bool kRenewedInPlace = true;
#endif
#else
constexpr bool kRenewedInPlace = true;
#endif

// `capacity` is the GetBufferSize expected after renewal.
struct RenewCase
{
    const char* what;
    const char* name;
    int64_t size;
    bool otherHolder; // someone else still holds the last buffer
    bool memoryHeld;  // someone else still holds the last buffer's memory
    bool sameObject;  // the last buffer is made new in place
    bool sameBlock;   // and keeps its block
    int64_t capacity;
};
} // namespace

// A caller that keeps its last buffer gets what GetAudioBuffer would give,
// from the same object and block when nobody else holds them; whatever
// another holder keeps is left as it was.
TEST_F(ZRAVAudioBufferTest, RenewedBufferIsLikeANewOneAndSparesWhatOthersHold)
{
    const ZRAVAudioFormat mono16(44100, 1, ZRAVAudioSampleType::Int16, 0);
    // Every case renews a stereo-float buffer of 3840 bytes to mono 16-bit. 3839 rounds up to 3840
    // (2-byte frames) and keeps object and block. A different size or name, or another holder of
    // the buffer or its memory, gives a different object and block.
    const RenewCase cases[] = {
        {"same name and size", "renew", 3840, false, false, true, true, 3840},
        {"same name and size, rounded", "renew", 3839, false, false, true, true, 3840},
        {"other size", "renew", 1920, false, false, false, false, 1920},
        {"other name", "renew other", 3840, false, false, false, false, 3840},
        {"buffer held elsewhere", "renew", 3840, true, false, false, false, 3840},
        {"memory held elsewhere", "renew", 3840, false, true, false, false, 3840},
    };
    auto pool = ZRAVManager::GetZRAVManager()->GetMemoryPoolRAM();
    for (const RenewCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::shared_ptr<ZRAVAudioBuffer> kept =
            ZRAVAudioBuffer::GetAudioBuffer("renew", 3840, StereoFloat48k(), nullptr, 0);
        ASSERT_TRUE(kept);
        {
            std::shared_ptr<ZRAVBufferRAM> ram;
            ASSERT_EQ(kept->LockRawBufferRAM(ram), ZRAVResult::Ok);
            // The old life's bytes, size, times and conversion helper are set here, so each one
            // can be checked as reset or left alone below.
            std::memset(ram->GetData(), 0x5A, 3840);
            ram->SetDataSize(100);
            kept->UnlockRawBuffer();
        }
        kept->SetTimestamp(ZRAVTimestamp(777));
        kept->SetDuration(ZRAVDuration(10000));
        std::shared_ptr<ZRAVAudioBuffer> converted;
        ASSERT_EQ(kept->ConvertToInt16(converted), ZRAVResult::Ok);
        converted.reset();
        const ZRAVAudioBuffer* lastObject = kept.get();
        std::shared_ptr<ZRAVAudioBuffer> other = c.otherHolder ? kept : nullptr;
        std::shared_ptr<ZRAVBufferRAM> memory;
        if (c.memoryHeld)
        {
            ASSERT_EQ(kept->LockBufferRAM(memory), ZRAVResult::Ok);
            kept->UnlockBuffer();
        }
        uint8_t* lastBlock = nullptr;
        {
            std::shared_ptr<ZRAVBufferRAM> ram;
            ASSERT_EQ(kept->LockBufferRAM(ram), ZRAVResult::Ok);
            lastBlock = ram->GetData();
            kept->UnlockBuffer();
        }
        // The in-use count before renewal. When the block is kept, renewal takes no further block
        // from the pool.
        const int32_t inUse = pool->GetInUseCount();

        std::shared_ptr<ZRAVAudioBuffer> renewed = ZRAVAudioBuffer::RenewAudioBuffer(kept, c.name, c.size, mono16);
        ASSERT_TRUE(renewed);
        // `kept` is pointed at whatever is returned, whether that is the same object made new or a
        // new buffer.
        EXPECT_EQ(renewed, kept);
        EXPECT_EQ(renewed->GetName(), c.name);
        EXPECT_EQ(renewed->GetTimestamp().GetUSeconds(), -1);
        EXPECT_EQ(renewed->GetDuration().GetUSeconds(), 0);
        EXPECT_EQ(renewed->GetBufferSize(), c.capacity);
        EXPECT_EQ(renewed->GetDataSize(), c.capacity);
        ASSERT_TRUE(renewed->GetAudioFormat());
        EXPECT_TRUE(*renewed->GetAudioFormat() == mono16);
        EXPECT_FALSE(renewed->GetConversionHelper());
        std::shared_ptr<ZRAVBufferRAM> ram;
        ASSERT_EQ(renewed->LockBufferRAM(ram), ZRAVResult::Ok);
        const uint8_t* block = ram->GetData();
        renewed->UnlockBuffer();
        if (kRenewedInPlace)
        {
            EXPECT_EQ(renewed.get() == lastObject, c.sameObject);
            EXPECT_EQ(block == lastBlock, c.sameBlock);
            if (c.sameBlock)
            {
                EXPECT_EQ(pool->GetInUseCount(), inUse);
            }
        }
        // Whenever the object changes, the block changes too.
        if (!c.sameObject)
        {
            EXPECT_NE(block, lastBlock);
        }
        // A buffer still held elsewhere keeps its timestamp, its data size of 100 and its
        // stereo-float format.
        if (other)
        {
            // The other holder's buffer is untouched.
            EXPECT_NE(other.get(), renewed.get());
            EXPECT_EQ(other->GetTimestamp().GetUSeconds(), 777);
            EXPECT_EQ(other->GetDataSize(), 100);
            EXPECT_TRUE(*other->GetAudioFormat() == StereoFloat48k());
        }
        // Memory held elsewhere keeps its bytes and size.
        if (memory)
        {
            EXPECT_EQ(memory->GetData(), lastBlock);
            EXPECT_EQ(memory->GetData()[3839], 0x5A);
            EXPECT_EQ(memory->GetDataSize(), 100);
        }
        // A renewed buffer converts like a new one.
        std::shared_ptr<ZRAVAudioBuffer> copy;
        ASSERT_EQ(renewed->ConvertToFloat(copy), ZRAVResult::Ok);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->GetName(), c.name);
    }
}

// What GetAudioBuffer refuses, RenewAudioBuffer refuses, and an empty
// keeper gets a new buffer.
TEST_F(ZRAVAudioBufferTest, RenewedBufferFromNothingOrForAFormatWithoutFrames)
{
    std::shared_ptr<ZRAVAudioBuffer> kept;
    // The keeper itself comes back, not a copy of it.
    const std::shared_ptr<ZRAVAudioBuffer>& renewed =
        ZRAVAudioBuffer::RenewAudioBuffer(kept, "renew", 1001, StereoInt16_48k());
    EXPECT_EQ(&renewed, &kept);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept.use_count(), 1);
    EXPECT_EQ(kept->GetBufferSize(), 1004);
    const ZRAVAudioFormat unknownType(48000, 2, ZRAVAudioSampleType(ZRAVAudioSampleType::Unknown), 0);
    // A format without a frame size, or a negative size, gives no buffer and also empties the
    // keeper.
    EXPECT_FALSE(ZRAVAudioBuffer::RenewAudioBuffer(kept, "renew", 100, unknownType));
    EXPECT_FALSE(kept);
    kept = ZRAVAudioBuffer::GetAudioBuffer("renew", 100, StereoInt16_48k(), nullptr, 0);
    EXPECT_FALSE(ZRAVAudioBuffer::RenewAudioBuffer(kept, "renew", -1, StereoInt16_48k()));
    EXPECT_FALSE(kept);
}

// The RAM block is handed out without a lock only to the holder of the
// only reference to the buffer while nobody else holds the block either;
// otherwise the caller is told to lock (thread-sanitizer builds always
// lock).
TEST_F(ZRAVAudioBufferTest, UnsharedRamOnlyForTheOnlyHolderOfBufferAndBlock)
{
    struct Case
    {
        const char* what;
        bool otherHolder;
        bool memoryHeld;
        bool unshared;
    };
    const Case cases[] = {
        {"only holder", false, false, true},
        {"buffer held elsewhere", true, false, false},
        {"memory held elsewhere", false, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::shared_ptr<ZRAVAudioBuffer> kept =
            ZRAVAudioBuffer::GetAudioBuffer("unshared", 3840, StereoFloat48k(), nullptr, 0);
        ASSERT_TRUE(kept);
        std::shared_ptr<ZRAVAudioBuffer> other = c.otherHolder ? kept : nullptr;
        std::shared_ptr<ZRAVBufferRAM> memory;
        if (c.memoryHeld)
        {
            ASSERT_EQ(kept->LockBufferRAM(memory), ZRAVResult::Ok);
            kept->UnlockBuffer();
        }
        ZRAVBufferRAM* ram = nullptr;
        // The caller passes the reference count it sees: 1 for the only holder, 2 when `other`
        // holds a copy.
        const bool unshared = kept->UnsharedRAM(kept.use_count(), ram);
        // Never true in thread-sanitizer builds, so the only-holder case is expected false there.
        EXPECT_EQ(unshared, c.unshared && kRenewedInPlace);
        if (unshared)
        {
            ASSERT_TRUE(ram);
            EXPECT_EQ(ram->GetBufferSize(), 3840);
            // Nothing is held: an exclusive lock is free at once.
            std::shared_ptr<ZRAVBufferRAM> raw;
            // The raw lock is free at once and hands out the same block that UnsharedRAM gave.
            ASSERT_EQ(kept->LockRawBufferRAM(raw), ZRAVResult::Ok);
            EXPECT_EQ(raw.get(), ram);
            kept->UnlockRawBuffer();
        }
        else
        {
            EXPECT_FALSE(ram);
        }
    }
    BufferWithoutMemory empty;
    ZRAVBufferRAM* ram = nullptr;
    // A buffer without memory has no block to hand out, even to its only holder.
    EXPECT_FALSE(empty.UnsharedRAM(1, ram));
    EXPECT_FALSE(ram);
}
