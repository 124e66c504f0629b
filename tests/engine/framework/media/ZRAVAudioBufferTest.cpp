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
#include <cstring>
#include <thread>
#include <vector>

using mediatest::StereoFloat48k;
using mediatest::StereoInt16_48k;

namespace
{
class ZRAVAudioBufferTest : public testing::Test
{
protected:
    void SetUp() override { mediatest::EnsureManagerInitialized(); }
};

// A buffer that never got memory.
struct BufferWithoutMemory : ZRAVAudioBuffer
{
    BufferWithoutMemory() : ZRAVAudioBuffer("no memory") {}
};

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
        EXPECT_EQ(buffer->GetTimestamp().GetUSeconds(), -1) << c.what;
        EXPECT_EQ(buffer->GetDuration().GetUSeconds(), 0) << c.what;
        EXPECT_EQ(buffer->GetMediaType(), 1);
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
    EXPECT_EQ(int16->GetSampleCount(), 500);
    auto stereoFloat = mediatest::MakeFilledBuffer(StereoFloat48k(), 10000, 0, 0);
    EXPECT_EQ(stereoFloat->GetDataSize(), 3840);
    EXPECT_EQ(stereoFloat->GetSampleCount(), 960);

    std::shared_ptr<ZRAVMediaFormat> copy;
    ASSERT_EQ(int16->CopyFormat(copy), ZRAVResult::Ok);
    auto audioCopy = std::dynamic_pointer_cast<ZRAVAudioFormat>(copy);
    ASSERT_TRUE(audioCopy);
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
    EXPECT_EQ(bare->LockBuffer(memory), ZRAVResult::ErrNotInitialized);
    std::shared_ptr<ZRAVBufferRAM> ram;
    EXPECT_EQ(bare->LockRawBufferRAM(ram), ZRAVResult::ErrNotInitialized);
    EXPECT_EQ(bare->GetDataSize(), 0);
    EXPECT_EQ(bare->GetBufferSize(), 0);

    ZRAVResult result;
    {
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
    ASSERT_EQ(buffer->LockBufferRAM(memory), ZRAVResult::Ok);
    std::thread([&] { buffer->UnlockBuffer(); }).join();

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
    auto buffer = ZRAVAudioBuffer::GetAudioBuffer("ram", 16, StereoInt16_48k(), nullptr, 0);
    std::shared_ptr<ZRAVBufferRAM> memory;
    ZRAVRawBufferLock lock(buffer, memory);
    const uint8_t bytes[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    memory->SetData(bytes, 8);
    EXPECT_EQ(memory->GetDataSize(), 8);
    memory->SetData(bytes, 20);
    EXPECT_EQ(memory->GetDataSize(), 8);
    EXPECT_EQ(std::memcmp(memory->GetData(), bytes, 8), 0);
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
    std::vector<float> samples(960);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (i % 4 == 0) ? 0.5f : (i % 4 == 1) ? -1.0f : (i % 4 == 2) ? 1.0f : 0.0f;
    auto source = ZRAVAudioBuffer::GetAudioBuffer("float source", 4000, StereoFloat48k(), samples.data(), 3840);
    source->SetTimestamp(ZRAVTimestamp(123456));
    source->SetDuration(ZRAVDuration(10000));

    std::shared_ptr<ZRAVAudioBuffer> converted;
    ASSERT_EQ(source->ConvertToInt16(converted), ZRAVResult::Ok);
    EXPECT_EQ(converted->GetBufferSize(), 2000);
    EXPECT_EQ(converted->GetDataSize(), 1920);
    EXPECT_EQ(converted->GetTimestamp().GetUSeconds(), 123456);
    EXPECT_EQ(converted->GetDuration().GetUSeconds(), 10000);
    EXPECT_EQ(converted->GetAudioFormat()->GetSampleType(), ZRAVAudioSampleType(ZRAVAudioSampleType::Int16));

    auto bytes = mediatest::BytesOf(converted);
    std::vector<int16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), bytes.size());
    EXPECT_EQ(out[0], 16383);
    EXPECT_EQ(out[1], -32768);
    EXPECT_EQ(out[2], 32767);
    EXPECT_EQ(out[3], 0);

    // And back: the values come close to the originals.
    std::shared_ptr<ZRAVAudioBuffer> back;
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
    ASSERT_EQ(source->ConvertToInt16(copy), ZRAVResult::Ok);
    EXPECT_NE(copy.get(), source.get());
    EXPECT_EQ(mediatest::BytesOf(copy), bytes);
    EXPECT_EQ(copy->GetTimestamp().GetUSeconds(), 5000);
    ASSERT_TRUE(source->GetConversionHelper());
    EXPECT_EQ(source->GetConversionHelper()->GetConverter(), nullptr);

    std::shared_ptr<ZRAVAudioBuffer> first;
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
    EXPECT_EQ(converted->GetDataSize(), 4);
}

TEST_F(ZRAVAudioBufferTest, ConversionWhileTheSourceIsHeldForReading)
{
    auto source = mediatest::MakeFilledBuffer(StereoFloat48k(), 10000, 0, 0);
    std::shared_ptr<ZRAVBufferRAM> memory;
    ZRAVBufferLock held(source, memory);
    std::shared_ptr<ZRAVAudioBuffer> converted;
    EXPECT_EQ(source->ConvertToInt16(converted), ZRAVResult::Ok);
    std::thread([&] { EXPECT_EQ(source->ConvertToInt16(converted), ZRAVResult::Ok); }).join();
}

TEST_F(ZRAVAudioBufferTest, ConversionWithoutAudioFormatFails)
{
    auto bare = std::make_shared<BufferWithoutMemory>();
    std::shared_ptr<ZRAVAudioBuffer> out;
    EXPECT_EQ(bare->ConvertToFloat(out), ZRAVResult::ErrNullPointer);
    EXPECT_FALSE(out);
}
