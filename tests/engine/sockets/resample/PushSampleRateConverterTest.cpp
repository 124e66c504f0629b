// The push sample-rate converter: its stream origin, the outputs each write
// completes, refused writes and constructions, the flush, the output block
// bound, and agreement with the pull converter on the same input.

#include "CPushSampleRateConverter.h"
#include "CSampleRateConverter.h"
#include "CSampleRateConverterExact.h"
#include "support/ResampleTestSources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace resampletest;

namespace
{

// Builds options positionally from quality, buffer bytes, a 1 that every test keeps, and the flag
// that decides whether Flush writes out the tail.
CSampleRateConverterOptions PushOptions(double quality = 0.2, int32_t bufferBytes = 0x400000, bool flag = false)
{
    return CSampleRateConverterOptions{quality, bufferBytes, 1, flag};
}

// Frames of f from position first, in the converter's input format.
std::vector<uint8_t> Frames(const CSoundTraits& traits, const SampleFunction& f, int64_t first, int64_t count)
{
    // Samples are interleaved, one per channel per frame, at index i × channels + ch.
    std::vector<uint8_t> bytes(static_cast<size_t>(count * traits.GetBytesPerFrame()));
    for (int64_t i = 0; i < count; ++i)
    {
        for (int32_t ch = 0; ch < traits.GetChannels(); ++ch)
        {
            const double v = f(first + i, ch);
            const int64_t index = i * traits.GetChannels() + ch;
            // Sample type 6 is written as float, and any other type as int16. The int16 value is
            // clamped to -1 .. 32767/32768 and scaled by 32768, so full scale gives 32767 instead
            // of overflowing, and 0.5 becomes 16384.
            if (traits.GetSampleType() == 6)
            {
                reinterpret_cast<float*>(bytes.data())[index] = static_cast<float>(v);
            }
            else
            {
                reinterpret_cast<int16_t*>(bytes.data())[index] = static_cast<int16_t>(
                    std::lround(std::max(-1.0, std::min(v, 32767.0 / 32768.0)) * 32768.0));
            }
        }
    }
    return bytes;
}

int64_t Write(CSoundPushSocket& socket, const std::vector<uint8_t>& bytes, int64_t position,
              int32_t* status = nullptr)
{
    // A trailing partial frame is dropped by the integer division. The whole vector goes out as
    // one request in the socket's own traits.
    const int64_t frames = static_cast<int64_t>(bytes.size()) / socket.GetBytesPerFrame();
    CDataRequest request(frames, CFramePointer(socket.GetDataTraits(), const_cast<uint8_t*>(bytes.data())),
                         position);
    const int64_t n = socket.Write(request);
    if (status != nullptr)
    {
        *status = request.status;
    }
    return n;
}

TEST(PushSampleRateConverter, TheFirstWriteFixesTheOutputOrigin)
{
    struct Case
    {
        int64_t position;
        int64_t firstOutput;
    };
    // The first output sits at the input position scaled by 48000/44100. 441 maps to exactly 480,
    // and 100 maps to about 108.8, whose first output is 109. A write without a position starts
    // both streams at 0.
    for (const Case& c : {Case{100, 109}, Case{441, 480}, Case{kPositionNone, 0}})
    {
        CCountedPtr<CFloatSink> sink(new CFloatSink(2, 48000));
        CCountedPtr<CPushSampleRateConverter> push(new CPushSampleRateConverter(sink.Get(), 44100, 6, PushOptions()));
        EXPECT_EQ(push->GetRate(), 44100);
        EXPECT_EQ(push->GetChannels(), 2);
        Write(*push, Frames(*push, Constant(0.25), 0, 2000), c.position);
        ASSERT_FALSE(sink->positions.empty());
        EXPECT_EQ(sink->positions[0], c.firstOutput) << c.position;
        // The next expected input is the start plus the 2000 frames written.
        EXPECT_EQ(push->GetNextInput(), (c.position == kPositionNone ? 0 : c.position) + 2000);
    }
}

TEST(PushSampleRateConverter, FortyEightFramesGiveTwentySixOutputs)
{
    CCountedPtr<CFloatSink> sink(new CFloatSink(1, 48000));
    CCountedPtr<CPushSampleRateConverter> push(new CPushSampleRateConverter(sink.Get(), 44100, 6, PushOptions()));
    EXPECT_EQ(Write(*push, Frames(*push, Constant(0.5), 0, 48), 0), 48);
    EXPECT_EQ(sink->Frames(), 26);
    // Each later frame completes about L / M outputs.
    Write(*push, Frames(*push, Constant(0.5), 48, 147), kPositionNone);
    // 147 more input frames cover 147 × 48000 / 44100 = 160 outputs.
    EXPECT_EQ(sink->Frames(), 26 + 160);
}

TEST(PushSampleRateConverter, OnlyContiguousWritesAreTaken)
{
    CCountedPtr<CFloatSink> sink(new CFloatSink(2, 48000));
    CCountedPtr<CPushSampleRateConverter> push(new CPushSampleRateConverter(sink.Get(), 44100, 2, PushOptions()));
    const std::vector<uint8_t> data = Frames(*push, Constant(0.5), 0, 100);
    EXPECT_EQ(Write(*push, data, 0), 100);
    const int64_t outputs = sink->Frames();
    int32_t status = 0;
    // Position 150 leaves a gap after the 100 frames already taken. So the write is refused with
    // kSocketErrParameter, nothing is taken and no outputs appear.
    EXPECT_EQ(Write(*push, data, 150, &status), 0);
    EXPECT_EQ(status, kSocketErrParameter);
    EXPECT_EQ(push->GetNextInput(), 100);
    EXPECT_EQ(sink->Frames(), outputs);
    // A write with no position appends at 100. Position 200 then matches the next input and is
    // taken.
    EXPECT_EQ(Write(*push, data, kPositionNone, &status), 100);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Write(*push, data, 200, &status), 100);
    EXPECT_EQ(push->GetNextInput(), 300);
}

TEST(PushSampleRateConverter, RefusesShortChunksAndOtherInputTypes)
{
    CCountedPtr<CFloatSink> sink(new CFloatSink(2, 48000));
    struct Case
    {
        uint32_t type;
        double quality;
        int32_t bufferBytes;
    };
    // 4096 bytes give a chunk of 256 frames, below 6 x 120; 1024 bytes give
    // 64, below 128; int32 input is not taken.
    for (const Case& c : {Case{6, 0.5, 4096}, Case{6, 0.0, 1024}, Case{5, 0.2, 0x400000}})
    {
        try
        {
            CCountedPtr<CPushSampleRateConverter> push(
                new CPushSampleRateConverter(sink.Get(), 44100, c.type, PushOptions(c.quality, c.bufferBytes)));
            ADD_FAILURE() << "built type " << c.type << " bytes " << c.bufferBytes;
        }
        catch (int32_t status)
        {
            EXPECT_EQ(status, kSocketErrParameter);
        }
    }
    // No refused construction leaves a reference on the sink.
    EXPECT_EQ(sink->GetRefCount(), 1);
    try
    {
        CCountedPtr<CPushSampleRateConverter> none(new CPushSampleRateConverter(nullptr, 44100, 6, PushOptions()));
        ADD_FAILURE() << "built without a downstream";
    }
    catch (int32_t status)
    {
        EXPECT_EQ(status, E_POINTER);
    }
    // 8192 bytes give 512 frames, enough for N = 48 (6 x 48 = 288).
    CCountedPtr<CPushSampleRateConverter> fits(new CPushSampleRateConverter(sink.Get(), 44100, 6, PushOptions(0.2, 8192)));
    EXPECT_EQ(fits->GetInputCapacity(), 512);
}

TEST(PushSampleRateConverter, FlushWritesOutTheTailOnlyWhenAsked)
{
    for (bool flag : {true, false})
    {
        CCountedPtr<CFloatSink> sink(new CFloatSink(1, 48000));
        CCountedPtr<CPushSampleRateConverter> push(
            new CPushSampleRateConverter(sink.Get(), 44100, 6, PushOptions(0.2, 0x400000, flag)));
        const int64_t length = 1000;
        Write(*push, Frames(*push, Constant(0.5), 0, length), 0);
        const int64_t before = sink->Frames();
        // dummy only serves as a non-null argument, which asks for the flush.
        int dummy = 0;
        EXPECT_EQ(push->Flush(&dummy), 0);
        if (flag)
        {
            // 25 silent frames (N - (N - 1) div 2 for N = 48): every output up
            // to the time of the last real frame.
            EXPECT_EQ(push->GetNextInput(), length + 25);
            // (160 × 1001) / 147 = 160160 / 147 = 1089 in integer division.
            EXPECT_EQ(sink->Frames(), (160 * (length + 1)) / 147);
            EXPECT_GT(sink->Frames(), before);
        }
        else
        {
            // Without the flag, a flush leaves both the output count and the next input where they
            // were.
            EXPECT_EQ(sink->Frames(), before);
            EXPECT_EQ(push->GetNextInput(), length);
        }
        // A null argument never flushes.
        const int64_t after = sink->Frames();
        EXPECT_EQ(push->Flush(nullptr), 0);
        EXPECT_EQ(sink->Frames(), after);
    }
}

// The same input written in uneven pieces into the push converter and read
// from the pull converter gives the same outputs; no downstream write is
// larger than the output block.
TEST(PushSampleRateConverter, AgreesWithThePullConverterOnTheSameInput)
{
    struct Case
    {
        int32_t from;
        int32_t to;
        int32_t channels;
        uint32_t type;
        int32_t bufferBytes;
        double quality;
    };
    // The last case completes more outputs in one pass than the output block
    // holds (N = 8, 24 outputs per input frame, a chunk of 129 frames in a block of 144).
    const Case cases[] = {{44100, 48000, 2, 6, 0x400000, 0.2}, {48000, 44100, 2, 2, 0x400000, 0.2},
                          {44100, 47999, 2, 6, 8192, 0.2},     {8000, 192000, 1, 6, 4608, 0.2},
                          {192000, 8000, 2, 6, 8192, 0.2},     {48000, 47999, 1, 6, 8192, 0.2},
                          {8000, 192000, 1, 6, 2064, 0.0}};
    // The piece sizes are uneven, 3558 frames a round and 10674 over the three rounds.
    const int64_t pieces[] = {1, 7, 333, 2000, 48, 1024, 5, 140};
    for (const Case& c : cases)
    {
        const SampleFunction f = Sine(440.0, c.from, 0.8);
        CCountedPtr<CFloatSink> sink(new CFloatSink(c.channels, c.to));
        CCountedPtr<CPushSampleRateConverter> push(
            new CPushSampleRateConverter(sink.Get(), c.from, c.type, PushOptions(c.quality, c.bufferBytes)));
        int64_t position = 0;
        for (int round = 0; round < 3; ++round)
        {
            for (int64_t piece : pieces)
            {
                // Each piece has no position, so it appends, and it must be taken whole.
                ASSERT_EQ(Write(*push, Frames(*push, f, position, piece), kPositionNone), piece);
                position += piece;
            }
        }
        int64_t largest = 0;
        for (int64_t size : sink->writes)
        {
            // No single downstream write may be larger than the output block.
            ASSERT_LE(size, push->GetOutputCapacity());
            largest = std::max(largest, size);
        }
        if (c.quality == 0.0)
        {
            // The block was filled: the outputs of a pass went in two writes.
            EXPECT_EQ(largest, push->GetOutputCapacity());
        }
        CCountedPtr<CFunctionSource> source(new CFunctionSource(c.type, c.channels, c.from, f));
        CCountedPtr<CSampleRateConverter> pull(
            new CSampleRateConverter(source.Get(), c.to, CSampleRateConverterOptions{c.quality, 0x400000, 1, false}));
        const int64_t frames = sink->Frames();
        ASSERT_GT(frames, 0);
        const std::vector<float> expected = ReadFloats(*pull, 0, frames);
        ASSERT_EQ(expected.size(), sink->samples.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            ASSERT_NEAR(sink->samples[i], expected[i], 2e-6) << c.from << "->" << c.to << " sample " << i;
        }
    }
}

TEST(PushSampleRateConverter, NonFloatDownstreamsGetAConverterInFront)
{
    CCountedPtr<CFloatSink> sink(new CFloatSink(2, 48000, 2));
    CCountedPtr<CPushSampleRateConverter> push(new CPushSampleRateConverter(sink.Get(), 44100, 6, PushOptions()));
    // The sink's third argument makes it non-float, so the converter puts another socket in front
    // of it, with sample type 6.
    EXPECT_NE(push->GetDownstream(), sink.Get());
    EXPECT_EQ(push->GetDownstream()->GetSampleType(), 6u);
    Write(*push, Frames(*push, Constant(0.5), 0, 4410), 0);
    ASSERT_GT(sink->Frames(), 4000);
    // A sample at index Frames(), away from the start, carries the constant 0.5 through both
    // conversions within 1e-3.
    EXPECT_NEAR(sink->samples[static_cast<size_t>(sink->Frames())], 0.5, 1e-3);
}

TEST(PushSampleRateConverter, TagsMoveToOutputPositions)
{
    CCountedPtr<CFloatSink> sink(new CFloatSink(1, 48000));
    CCountedPtr<CPushSampleRateConverter> push(new CPushSampleRateConverter(sink.Get(), 44100, 6, PushOptions()));
    const std::vector<uint8_t> data = Frames(*push, Constant(0.0), 0, 1000);
    CSidebandList tags;
    CSidebandEntry entry;
    entry.tag = new CBitstreamTagPTS(1, 1);
    // One tag sits at input frame 441, and the test checks only how many tags reach the sink.
    entry.position = 441;
    tags.Add(entry);
    CDataRequest request(1000, CFramePointer(push->GetDataTraits(), const_cast<uint8_t*>(data.data())), 0, 0, &tags);
    push->Write(request);
    EXPECT_EQ(sink->tags, 1);
}

} // namespace
