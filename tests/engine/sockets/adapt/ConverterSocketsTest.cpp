/*
 * Tests the sample-type converter adapters. The input socket pulls from an upstream of another
 * sample type and converts into the requested frames. The output socket converts written frames
 * and pushes them to a downstream sink. Both work in chunks of the last constructor argument at
 * consecutive positions and keep sideband entries at their stream positions. A converter exists
 * only when the types differ or a filter is given, and channels and rate must match the socket
 * they connect to.
 */
#include "CSoundConverterInputSocket.h"
#include "CSoundConverterOutputSocket.h"
#include "SocketResults.h"

#include "support/AdaptTestSockets.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Doubles every sample it sees.
class CDoublingFilter : public CSampleFunnel::Filter
{
public:
    // This gives the filter path a visible effect: each sample passing through comes out doubled.
    double FilterSample(double sample) override { return sample * 2.0; }
};
} // namespace

TEST(ConverterInputSocketTest, ConvertsInt16ToFloatInChunksAtConsecutivePositions)
{
    CPatternSource int16Source(CSoundTraits(2, 2, 48000));
    CPatternSource floatSource(CSoundTraits(6, 2, 48000));
    int16Source.tagEveryRead = true;
    // Asking an int16 upstream for sample type 6 gives float stereo at the upstream's rate, 2 × 4
    // = 8 bytes per frame.
    CCountedPtr<CSoundConverterInputSocket> socket(new CSoundConverterInputSocket(&int16Source, 6, nullptr, 256));
    EXPECT_EQ(6u, socket->GetSampleType());
    EXPECT_EQ(2, socket->GetChannels());
    EXPECT_EQ(48000, socket->GetRate());
    EXPECT_EQ(8, socket->bytesPerFrame);
    ASSERT_NE(nullptr, socket->GetConverter());

    std::vector<float> frames(2000);
    // 1000 frames at 300 in chunks of 256 give upstream reads of 256, 256, 256 and 232 frames at
    // 300, 556, 812 and 1068.
    CDataRequest request(1000, FramesOf(frames.data(), 8), 300);
    EXPECT_EQ(1000, socket->Read(request));
    EXPECT_EQ(0, request.status);
    ASSERT_EQ(4u, int16Source.reads.size());
    const int64_t sizes[] = {256, 256, 256, 232};
    int64_t position = 300;
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(position, int16Source.reads[i].position);
        EXPECT_EQ(sizes[i], int16Source.reads[i].frames);
        position += sizes[i];
    }
    for (int64_t f = 0; f < 1000; ++f)
    {
        ASSERT_EQ(PatternFloat(300 + f, 0), frames[static_cast<size_t>(f * 2)]) << f;
        ASSERT_EQ(PatternFloat(300 + f, 1), frames[static_cast<size_t>(f * 2 + 1)]) << f;
    }
    // One time stamp per upstream read, at the upstream's positions.
    ASSERT_EQ(4, request.destination->GetCount());
    // The second tag sits at 300 + 256, where the second upstream read began.
    EXPECT_EQ(300 + 256, request.destination->GetAt(1).position);
}

TEST(ConverterInputSocketTest, EqualTypesPassTheRequestStraightThrough)
{
    CPatternSource int16Source(CSoundTraits(2, 2, 48000));
    CPatternSource floatSource(CSoundTraits(6, 2, 48000));
    // The float upstream already has the requested type, so there is no converter and the request
    // goes upstream as one 1000-frame read.
    CCountedPtr<CSoundConverterInputSocket> socket(new CSoundConverterInputSocket(&floatSource, 6, nullptr, 256));
    EXPECT_EQ(nullptr, socket->GetConverter());
    std::vector<float> frames(2000);
    CDataRequest request(1000, FramesOf(frames.data(), 8), 0);
    EXPECT_EQ(1000, socket->Read(request));
    ASSERT_EQ(1u, floatSource.reads.size());
    EXPECT_EQ(1000, floatSource.reads[0].frames);
    EXPECT_EQ(PatternFloat(999, 1), frames[1999]);
}

TEST(ConverterInputSocketTest, FilterRunsEvenForEqualTypes)
{
    CPatternSource int16Source(CSoundTraits(2, 2, 48000));
    CPatternSource floatSource(CSoundTraits(6, 2, 48000));
    CCountedPtr<CDoublingFilter> filter(new CDoublingFilter);
    // A filter forces a converter even though the types agree; sample 101 is frame 50, channel 1,
    // doubled.
    CCountedPtr<CSoundConverterInputSocket> socket(new CSoundConverterInputSocket(&floatSource, 6, filter.Get(), 64));
    ASSERT_NE(nullptr, socket->GetConverter());
    std::vector<float> frames(200);
    CDataRequest request(100, FramesOf(frames.data(), 8), 0);
    EXPECT_EQ(100, socket->Read(request));
    EXPECT_FLOAT_EQ(PatternFloat(50, 1) * 2.0f, frames[101]);
    // Releasing the socket drops its reference to the filter, leaving only the test's own.
    socket.Release();
    EXPECT_EQ(1, filter->GetRefCount());
}

TEST(ConverterInputSocketTest, ShortOrFailingUpstreamEndsTheReadWithItsStatus)
{
    CPatternSource int16Source(CSoundTraits(2, 2, 48000));
    CPatternSource floatSource(CSoundTraits(6, 2, 48000));
    // An upstream limited to 300 frames gives reads of 256 then 44, and its end-of-stream status
    // becomes the request's.
    int16Source.limit = 300;
    CCountedPtr<CSoundConverterInputSocket> socket(new CSoundConverterInputSocket(&int16Source, 6, nullptr, 256));
    std::vector<float> frames(2000);
    CDataRequest request(1000, FramesOf(frames.data(), 8), 0);
    EXPECT_EQ(300, socket->Read(request));
    EXPECT_EQ(kSocketErrEndOfStream, request.status);
    EXPECT_EQ(2u, int16Source.reads.size());
    EXPECT_EQ(PatternFloat(299, 1), frames[599]);

    CPatternSource failing(CSoundTraits(2, 2, 48000));
    failing.failWith = kSocketErrState;
    CCountedPtr<CSoundConverterInputSocket> broken(new CSoundConverterInputSocket(&failing, 6, nullptr, 256));
    CDataRequest failed(1000, FramesOf(frames.data(), 8), 0);
    // The failing upstream's one read still counts its 256 frames, while its kSocketErrState
    // status stops further reads and is passed on.
    EXPECT_EQ(256, broken->Read(failed));
    EXPECT_EQ(kSocketErrState, failed.status);
    EXPECT_EQ(1u, failing.reads.size());
}

TEST(ConverterInputSocketTest, UpstreamMustMatchChannelsAndRate)
{
    CPatternSource int16Source(CSoundTraits(2, 2, 48000));
    CPatternSource floatSource(CSoundTraits(6, 2, 48000));
    CCountedPtr<CSoundConverterInputSocket> socket(new CSoundConverterInputSocket(&int16Source, 6, nullptr, 256));
    CPatternSource mono(CSoundTraits(2, 1, 48000));
    CPatternSource slow(CSoundTraits(2, 2, 44100));
    // Mono and 44100 Hz upstreams are refused without taking a reference; the float upstream is
    // accepted, the converter is dropped and the int16 upstream is released.
    EXPECT_FALSE(socket->SetUpstream(&mono));
    EXPECT_FALSE(socket->SetUpstream(&slow));
    EXPECT_EQ(1, mono.GetRefCount());
    // A float upstream of the same shape needs no converter.
    EXPECT_TRUE(socket->SetUpstream(&floatSource));
    EXPECT_EQ(nullptr, socket->GetConverter());
    EXPECT_EQ(1, int16Source.GetRefCount());

    EXPECT_THROW(CSoundConverterInputSocket(nullptr, 6, nullptr, 256), int32_t);
    try
    {
        // Sample type 0 throws kSocketErrParameter as an int32_t.
        CSoundConverterInputSocket bad(&int16Source, 0, nullptr, 256);
        ADD_FAILURE() << "sample type 0 was accepted";
    }
    catch (int32_t code)
    {
        EXPECT_EQ(kSocketErrParameter, code);
    }
}

TEST(ConverterOutputSocketTest, ConvertsFloatToInt16InChunksWithTheirEntries)
{
    CByteSink int16Sink(CSoundTraits(2, 2, 48000));
    CByteSink floatSink(CSoundTraits(6, 2, 48000));
    CCountedPtr<CSoundConverterOutputSocket> socket(new CSoundConverterOutputSocket(&int16Sink, 6, nullptr, 256));
    EXPECT_EQ(6u, socket->GetSampleType());
    EXPECT_EQ(8, socket->bytesPerFrame);
    ASSERT_NE(nullptr, socket->GetConverter());

    // The quantizer's rule: x times 32767 truncated, clamped to the range.
    const float inputs[] = {0.5f, -1.0f, 1.5f, 0.0f, -0.25f};
    // For example, 0.5 × 32767 = 16383.5 truncates to 16383, 1.5 gives 49150.5 and clamps to
    // 32767, and −0.25 gives −8191.75 and truncates to −8191; the inputs cycle per sample, not per
    // frame.
    const int16_t outputs[] = {16383, -32768, 32767, 0, -8191};
    std::vector<float> frames(1200);
    for (size_t i = 0; i < frames.size(); ++i)
    {
        frames[i] = inputs[i % 5];
    }
    CSidebandList entries;
    for (int64_t p : {10, 300, 599})
    {
        CSidebandEntry entry;
        // Each entry sits at stream position 1000 + p, inside the 600 frames written from 1000.
        entry.tag = new CBitstreamTagPTS(p, p);
        entry.position = 1000 + p;
        entries.Add(entry);
    }
    CDataRequest request(600, FramesOf(frames.data(), 8), 1000, 0, &entries);
    // The writes go out at 1000, 1256 and 1512, the last 600 − 512 = 88 frames. The sink sees the
    // tags at 1010, 1300 and 1599, and the write position ends at 1000 + 600 = 1600.
    EXPECT_EQ(600, socket->Write(request));
    EXPECT_EQ(0, request.status);
    EXPECT_EQ(1600, socket->GetWritePosition());
    ASSERT_EQ(3u, int16Sink.writes.size());
    EXPECT_EQ(1000, int16Sink.writes[0].position);
    EXPECT_EQ(1256, int16Sink.writes[1].position);
    EXPECT_EQ(1512, int16Sink.writes[2].position);
    EXPECT_EQ(88, int16Sink.writes[2].frames);
    EXPECT_EQ((std::vector<int64_t>{1010, 1300, 1599}), int16Sink.tagPositions);
    const std::vector<int16_t> samples = int16Sink.Samples<int16_t>();
    ASSERT_EQ(1200u, samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
    {
        ASSERT_EQ(outputs[i % 5], samples[i]) << i;
    }

    // Without a position the write continues at the write position.
    CDataRequest next(10, FramesOf(frames.data(), 8));
    // This write continues at 1600, so the write position becomes 1610.
    EXPECT_EQ(10, socket->Write(next));
    EXPECT_EQ(1610, socket->GetWritePosition());
}

TEST(ConverterOutputSocketTest, EqualTypesPassTheWriteThroughAndFailuresStopIt)
{
    CByteSink int16Sink(CSoundTraits(2, 2, 48000));
    CByteSink floatSink(CSoundTraits(6, 2, 48000));
    CCountedPtr<CSoundConverterOutputSocket> same(new CSoundConverterOutputSocket(&floatSink, 6, nullptr, 256));
    EXPECT_EQ(nullptr, same->GetConverter());
    std::vector<float> frames(2000);
    CDataRequest request(1000, FramesOf(frames.data(), 8), 40);
    // With equal types, all 1000 frames at 40 go out as one write ending at 1040; Flush is
    // forwarded once and returns 0.
    EXPECT_EQ(1000, same->Write(request));
    ASSERT_EQ(1u, floatSink.writes.size());
    EXPECT_EQ(1040, same->GetWritePosition());
    EXPECT_EQ(0, same->Flush(nullptr));
    EXPECT_EQ(1, floatSink.flushes);

    // The sink takes only 300 frames, as writes of 256 and 44, and its end-of-stream status ends
    // the write.
    int16Sink.room = 300;
    CCountedPtr<CSoundConverterOutputSocket> socket(new CSoundConverterOutputSocket(&int16Sink, 6, nullptr, 256));
    CDataRequest full(1000, FramesOf(frames.data(), 8), 0);
    EXPECT_EQ(300, socket->Write(full));
    EXPECT_EQ(kSocketErrEndOfStream, full.status);
    EXPECT_EQ(2u, int16Sink.writes.size());

    CByteSink mono(CSoundTraits(2, 1, 48000));
    // A mono sink is refused; a float sink of equal shape is accepted and drops the converter.
    EXPECT_FALSE(socket->SetDownstream(&mono));
    EXPECT_TRUE(socket->SetDownstream(&floatSink));
    EXPECT_EQ(nullptr, socket->GetConverter());
}
