// The pull sample-rate converter: the wrapper's position and inner choice,
// the exact converter's placement of every output, silence before and
// after the input, jumps, finite sources and awkward ratios.

#include "CSampleRateConverter.h"
#include "CSampleRateConverterChunky.h"
#include "CSampleRateConverterExact.h"
#include "support/ResampleTestSources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace resampletest;

namespace
{

// Packs quality, buffer bytes and mode, with the last field always false here; as the mode tests
// below use them, 1 gives double coefficients, 2 float, 3 follows ResampleProcessorHasAvx2, 4
// float with a 16384-frame buffer and 5 the chunky converter.
CSampleRateConverterOptions Options(double quality, int32_t mode, int32_t bufferBytes = 0x400000)
{
    return CSampleRateConverterOptions{quality, bufferBytes, mode, false};
}

// Reaches the exact converter under the wrapper, recording a test failure when the inner converter
// is of another kind.
CSampleRateConverterExact& ExactOf(CSampleRateConverter& converter)
{
    auto* exact = dynamic_cast<CSampleRateConverterExact*>(converter.GetInner());
    EXPECT_NE(exact, nullptr);
    return *exact;
}

// Output k against the table, for both coefficient types.
double Reference(CSampleRateConverterExact& exact, const SampleFunction& f, int64_t k, int32_t channel,
                 int64_t length = -1)
{
    // Uses the table the converter itself uses, so the reference carries the same rounded
    // coefficients.
    if (exact.UsesDoubleCoefficients())
    {
        return ReferenceOutput(*exact.GetDoubleCoefficients(), f, k, channel, length);
    }
    return ReferenceOutput(*exact.GetFloatCoefficients(), f, k, channel, length);
}

TEST(SampleRateConverterGeometry, FactorsAndTraitsFor44100And48000)
{
    CCountedPtr<CFunctionSource> source44(new CFunctionSource(6, 2, 44100, Constant(0.0)));
    CCountedPtr<CSampleRateConverter> up(new CSampleRateConverter(source44.Get(), 48000, Options(0.2, 1)));
    // 44100 → 48000 reduces by 300 to 160/147; quality 0.2 gives 48 taps.
    EXPECT_EQ(up->GetSpec().L, 160);
    EXPECT_EQ(up->GetSpec().M, 147);
    EXPECT_EQ(up->GetSpec().N, 48);
    EXPECT_EQ(up->GetRate(), 48000);
    EXPECT_EQ(up->GetSampleType(), 6u);
    EXPECT_EQ(up->GetChannels(), 2);
    // Inner converter and wrapper report the same output rate.
    EXPECT_EQ(up->GetInner()->GetRate(), 48000);

    CCountedPtr<CFunctionSource> source48(new CFunctionSource(2, 1, 48000, Constant(0.0)));
    CCountedPtr<CSampleRateConverter> down(new CSampleRateConverter(source48.Get(), 44100, Options(0.5, 1)));
    EXPECT_EQ(down->GetSpec().L, 147);
    EXPECT_EQ(down->GetSpec().M, 160);
    // Quality 0.5 gives 120 taps.
    EXPECT_EQ(down->GetSpec().N, 120);
    // One channel of int16 input gives 4 bytes a frame because the output is float.
    EXPECT_EQ(down->GetBytesPerFrame(), 4);
}

TEST(SampleRateConverterGeometry, ModesChooseTheInnerConverter)
{
    CCountedPtr<CFunctionSource> source(new CFunctionSource(6, 2, 44100, Constant(0.0)));
    CCountedPtr<CSampleRateConverter> doubleMode(new CSampleRateConverter(source.Get(), 48000, Options(0.2, 1)));
    EXPECT_TRUE(ExactOf(*doubleMode).UsesDoubleCoefficients());
    // Chunk = buffer bytes / bytes per frame.
    EXPECT_EQ(ExactOf(*doubleMode).GetCachingBuffer().GetCapacity(), 0x400000 / 8);

    CCountedPtr<CSampleRateConverter> floatMode(new CSampleRateConverter(source.Get(), 48000, Options(0.2, 2)));
    EXPECT_FALSE(ExactOf(*floatMode).UsesDoubleCoefficients());

    CCountedPtr<CSampleRateConverter> small(new CSampleRateConverter(source.Get(), 48000, Options(0.2, 4)));
    EXPECT_FALSE(ExactOf(*small).UsesDoubleCoefficients());
    // Mode 4 gives 16384 frames although the buffer bytes would allow 524288.
    EXPECT_EQ(ExactOf(*small).GetCachingBuffer().GetCapacity(), 16384);

    CCountedPtr<CSampleRateConverter> tiny(new CSampleRateConverter(source.Get(), 48000, Options(0.2, 1, 100)));
    // 100 bytes would be 12 frames; the capacity comes out at 1024.
    EXPECT_EQ(ExactOf(*tiny).GetCachingBuffer().GetCapacity(), 1024);

    CCountedPtr<CSampleRateConverter> automatic(new CSampleRateConverter(source.Get(), 48000, Options(0.2, 3)));
    // Mode 3 picks double coefficients exactly when the processor reports AVX2.
    EXPECT_EQ(ExactOf(*automatic).UsesDoubleCoefficients(), ResampleProcessorHasAvx2());

    CCountedPtr<CSampleRateConverter> chunky(new CSampleRateConverter(source.Get(), 48000, Options(0.2, 5)));
    EXPECT_NE(dynamic_cast<CSampleRateConverterChunky*>(chunky->GetInner()), nullptr);
}

TEST(SampleRateConverterGeometry, BadSourcesAndRatesAreRefused)
{
    // Sample type 0 is refused at construction with an int32_t status.
    CCountedPtr<CFunctionSource> frameless(new CFunctionSource(0, 2, 44100, Constant(0.0)));
    EXPECT_THROW(CCountedPtr<CSampleRateConverter>(new CSampleRateConverter(frameless.Get(), 48000, Options(0.2, 1))),
                 int32_t);
    CCountedPtr<CFunctionSource> source(new CFunctionSource(6, 2, 44100, Constant(0.0)));
    EXPECT_THROW(CCountedPtr<CSampleRateConverter>(new CSampleRateConverter(source.Get(), 0, Options(0.2, 1))),
                 int32_t);
    // try and catch rather than EXPECT_THROW so the thrown status value can be checked, not only
    // its type.
    try
    {
        CCountedPtr<CSampleRateConverter> none(new CSampleRateConverter(nullptr, 48000, Options(0.2, 1)));
        ADD_FAILURE() << "built without a source";
    }
    catch (int32_t status)
    {
        // A null source gives E_POINTER.
        EXPECT_EQ(status, E_POINTER);
    }
    try
    {
        // 96000 -> 88201 has 88201 phases: more than a filter may have.
        CCountedPtr<CFunctionSource> odd(new CFunctionSource(6, 1, 96000, Constant(0.0)));
        CCountedPtr<CSampleRateConverter> refused(new CSampleRateConverter(odd.Get(), 88201, Options(0.2, 1)));
        ADD_FAILURE() << "built";
    }
    catch (int32_t status)
    {
        // The phase count is refused with kSocketErrParameter.
        EXPECT_EQ(status, kSocketErrParameter);
    }
}

TEST(SampleRateConverterExact, ConstantOneStaysOneOnceTheWindowIsInside)
{
    struct Case
    {
        uint32_t type;
        int32_t channels;
        int32_t mode;
        int32_t from;
        int32_t to;
    };
    const Case cases[] = {{6, 1, 1, 44100, 48000}, {6, 2, 1, 48000, 44100}, {2, 2, 1, 44100, 48000},
                          {6, 2, 2, 44100, 48000}, {2, 1, 2, 48000, 44100}, {6, 6, 1, 44100, 48000},
                          {6, 2, 1, 8000, 192000}, {6, 2, 1, 192000, 8000}};
    for (const Case& c : cases)
    {
        // The int16 source clamps above 32767/32768, so 1.0 would not arrive exactly; 0.5 does.
        const double value = c.type == 2 ? 0.5 : 1.0;
        CCountedPtr<CFunctionSource> source(new CFunctionSource(c.type, c.channels, c.from, Constant(value)));
        CCountedPtr<CSampleRateConverter> converter(new CSampleRateConverter(source.Get(), c.to, Options(0.2, c.mode)));
        const std::vector<float> out = ReadFloats(*converter, kPositionNone, 3000);
        ASSERT_EQ(out.size(), 3000u * c.channels);
        // From here on the window start floor(k × from / to) − 23 is at or past input 0, so no tap
        // reaches the silence before it: for 44100 → 48000, 24 × 48000 / 44100 = 26, so checking
        // starts at 27, whose window starts at floor(27 × 147 / 160) − 23 = 1.
        const int64_t firstInside = (24 * static_cast<int64_t>(c.to)) / c.from + 1;
        for (int64_t k = firstInside; k < 3000; ++k)
        {
            for (int32_t ch = 0; ch < c.channels; ++ch)
            {
                ASSERT_NEAR(out[static_cast<size_t>(k * c.channels + ch)], value, 2e-6)
                    << c.from << "->" << c.to << " type " << c.type << " mode " << c.mode << " frame " << k;
            }
        }
    }
}

TEST(SampleRateConverterExact, OutputZeroIsCentredOnInputZeroWithSilenceBefore)
{
    // Downsampling, so every tap of phase 0 carries weight.
    CCountedPtr<CFunctionSource> source(new CFunctionSource(6, 1, 48000, Constant(1.0)));
    CCountedPtr<CSampleRateConverter> converter(new CSampleRateConverter(source.Get(), 44100, Options(0.2, 1)));
    CSampleRateConverterExact& exact = ExactOf(*converter);
    // Output 0 at 147/160 has frame 0 and phase 0, so its window covers frames −23 to 24.
    const std::vector<float> out = ReadFloats(*converter, 0, 1);
    ASSERT_EQ(out.size(), 1u);
    // Taps 0..22 fall on the silence before the input, taps 23..47 on 1.0.
    const double* row = exact.GetDoubleCoefficients()->GetRow(0);
    double tail = 0.0;
    for (int32_t j = 23; j < 48; ++j)
    {
        tail += row[j];
    }
    // With the input all 1.0, output 0 equals the sum of the taps on frames 0 to 24.
    EXPECT_NEAR(out[0], tail, 1e-6);
    // More than half the weight lies on frames 0 onward, but the taps before them keep the sum
    // below 0.99.
    EXPECT_GT(tail, 0.5);
    EXPECT_LT(tail, 0.99);

    // An impulse at input 0 comes out at output 0 with the centre tap, the
    // largest coefficient of the filter.
    CCountedPtr<CFunctionSource> impulse(
        new CFunctionSource(6, 1, 48000, [](int64_t p, int32_t) { return p == 0 ? 1.0 : 0.0; }));
    CCountedPtr<CSampleRateConverter> pulse(new CSampleRateConverter(impulse.Get(), 44100, Options(0.2, 1)));
    const std::vector<float> response = ReadFloats(*pulse, 0, 40);
    // Tap 23 of phase 0 is the one on frame 0.
    EXPECT_NEAR(response[0], row[23], 1e-7);
    for (size_t k = 1; k < response.size(); ++k)
    {
        // Each later output is the impulse times a single coefficient of another phase, and each
        // must be smaller.
        EXPECT_LT(response[k], response[0]) << k;
    }

    // Upsampling: phase 0 is the input frame itself.
    CCountedPtr<CFunctionSource> ramp(new CFunctionSource(6, 1, 44100, [](int64_t p, int32_t) { return 0.001 * p; }));
    CCountedPtr<CSampleRateConverter> up(new CSampleRateConverter(ramp.Get(), 48000, Options(0.2, 1)));
    // Output 800 at 160/147: 800 × 147 = 117600 = 160 × 735 + 0, so frame 735, phase 0, where the
    // ramp holds 0.735.
    const std::vector<float> same = ReadFloats(*up, 160 * 5, 1);
    EXPECT_NEAR(same[0], 0.001 * 147 * 5, 1e-6);
}

TEST(SampleRateConverterExact, EveryOutputMatchesTheTableIncludingBeforeTheInput)
{
    const SampleFunction f = Sine(1000.0, 44100.0, 0.9);
    for (int32_t mode : {1, 2})
    {
        CCountedPtr<CFunctionSource> source(new CFunctionSource(6, 2, 44100, f));
        CCountedPtr<CSampleRateConverter> converter(new CSampleRateConverter(source.Get(), 48000, Options(0.2, mode)));
        CSampleRateConverterExact& exact = ExactOf(*converter);
        // From 60 outputs before the input's start, where all is silence.
        const std::vector<float> out = ReadFloats(*converter, -60, 700);
        ASSERT_EQ(out.size(), 1400u);
        for (int64_t i = 0; i < 700; ++i)
        {
            for (int32_t ch = 0; ch < 2; ++ch)
            {
                // The reference treats positions before 0 as silence, so outputs before the input
                // are checked too.
                ASSERT_NEAR(out[static_cast<size_t>(i * 2 + ch)], Reference(exact, f, i - 60, ch), 2e-6)
                    << "mode " << mode << " output " << i - 60;
            }
        }
        // Output −60 has frame floor(−60 × 147 / 160) = −56 and window −79 to −32, wholly before
        // the input, so it is exactly 0.
        EXPECT_EQ(out[0], 0.0f);
    }
}

TEST(SampleRateConverterWrapper, KeepsThePositionBetweenReads)
{
    const SampleFunction f = Sine(440.0, 44100.0, 0.5);
    CCountedPtr<CFunctionSource> source(new CFunctionSource(6, 2, 44100, f));
    // Two converters on identical sources: one read in two pieces, one in a single read.
    CCountedPtr<CSampleRateConverter> converter(new CSampleRateConverter(source.Get(), 48000, Options(0.2, 1)));
    CCountedPtr<CFunctionSource> source2(new CFunctionSource(6, 2, 44100, f));
    CCountedPtr<CSampleRateConverter> whole(new CSampleRateConverter(source2.Get(), 48000, Options(0.2, 1)));

    const std::vector<float> first = ReadFloats(*converter, 0, 480);
    // The wrapper's position advances by the frames delivered.
    EXPECT_EQ(converter->GetPosition(), 480);
    // Without a position the second read continues at 480.
    const std::vector<float> second = ReadFloats(*converter, kPositionNone, 480);
    EXPECT_EQ(converter->GetPosition(), 960);
    const std::vector<float> all = ReadFloats(*whole, kPositionNone, 960);
    ASSERT_EQ(all.size(), 1920u);
    for (size_t i = 0; i < 960; ++i)
    {
        // 480 stereo frames are 960 samples, so each half of the single read is compared sample by
        // sample.
        EXPECT_NEAR(first[i], all[i], 1e-7);
        EXPECT_NEAR(second[i], all[960 + i], 1e-7);
    }

    int64_t done = 0;
    // An explicit position moves the wrapper there; afterwards it stands at 1000 + 100.
    ReadFloats(*converter, 1000, 100, nullptr, &done);
    EXPECT_EQ(done, 100);
    EXPECT_EQ(converter->GetPosition(), 1100);
}

TEST(SampleRateConverterExact, JumpsRefillFromTheNewPositionAndReuseHeldFrames)
{
    const SampleFunction f = Sine(300.0, 48000.0, 0.7);
    CCountedPtr<CFunctionSource> source(new CFunctionSource(6, 1, 48000, f));
    // 4096 × 4 bytes hold 4096 mono float frames.
    CCountedPtr<CSampleRateConverter> converter(
        new CSampleRateConverter(source.Get(), 44100, Options(0.2, 1, 4096 * 4)));
    CSampleRateConverterExact& exact = ExactOf(*converter);
    // Outputs 0 to 999 reach input up to frame floor(999 × 160 / 147) − 23 + 47 = 1111.
    ReadFloats(*converter, 0, 1000);
    const size_t readsAfterFirst = source->reads.size();
    // Inside the held frames: no new read.
    ReadFloats(*converter, 200, 100);
    EXPECT_EQ(source->reads.size(), readsAfterFirst);
    // Far ahead: the buffer starts again at the new window.
    const std::vector<float> ahead = ReadFloats(*converter, 100000, 50);
    ASSERT_GT(source->reads.size(), readsAfterFirst);
    // The refill starts at output 100000's window: floor(100000 × 160 / 147) − 23 = 108843 − 23 =
    // 108820.
    EXPECT_EQ(source->reads[readsAfterFirst], ResampleWindowStart(100000, exact));
    for (int64_t i = 0; i < 50; ++i)
    {
        ASSERT_NEAR(ahead[static_cast<size_t>(i)], Reference(exact, f, 100000 + i, 0), 2e-6);
    }
    // And back.
    const std::vector<float> back = ReadFloats(*converter, 10, 5);
    // Jumping back to output 10 after the far jump still matches the table.
    EXPECT_NEAR(back[0], Reference(exact, f, 10, 0), 2e-6);
}

TEST(SampleRateConverterExact, AFiniteSourceEndsWhenTheWindowStartReachesTheEnd)
{
    const SampleFunction f = Sine(1000.0, 48000.0, 0.8);
    const int64_t length = 1000;
    CCountedPtr<CFunctionSource> source(new CFunctionSource(6, 2, 48000, f, length));
    CCountedPtr<CSampleRateConverter> converter(new CSampleRateConverter(source.Get(), 44100, Options(0.2, 1)));
    CSampleRateConverterExact& exact = ExactOf(*converter);
    // The source does not report its length, so none is known before the end is hit.
    EXPECT_EQ(converter->GetLength(), kPositionNone);
    int32_t status = 0;
    int64_t done = 0;
    const std::vector<float> out = ReadFloats(*converter, kPositionNone, 5000, &status, &done);
    // Outputs k with window start floor(147 k / 160) - 23 < 1000.
    int64_t expected = 0;
    // With L = 147 and M = 160, output 939 starts at floor(939 × 160 / 147) − 23 = 999 and output
    // 940 at 1000, so 940 outputs are expected.
    while (ResampleWindowStart(expected, exact) < length)
    {
        ++expected;
    }
    EXPECT_EQ(done, expected);
    EXPECT_EQ(status, kSocketErrEndOfStream);
    for (int64_t k = 0; k < done; ++k)
    {
        // The reference counts frames at or past 1000 as silence.
        ASSERT_NEAR(out[static_cast<size_t>(k * 2 + 1)], Reference(exact, f, k, 1, length), 2e-6) << k;
    }
    // The end is now known: the length in output frames, ceil(1000 x 147 / 160).
    EXPECT_EQ(converter->GetLength(), 919);
    // Reading on gives nothing more.
    ReadFloats(*converter, kPositionNone, 10, &status, &done);
    // After the end, a further read delivers no frames.
    EXPECT_EQ(done, 0);
}

TEST(SampleRateConverterExact, ARequestWithoutPositionOrWithWrongFramesIsRefused)
{
    CCountedPtr<CFunctionSource> source(new CFunctionSource(6, 2, 44100, Constant(0.1)));
    // The exact converter built directly, with no wrapper to supply a position.
    CCountedPtr<CSampleRateConverterExact> exact(
        new CSampleRateConverterExact(source.Get(), CResamplingFilterSpec(BlackmanWindow, 160, 147, 48), true, 4096));
    int32_t status = 0;
    int64_t done = -1;
    ReadFloats(*exact, kPositionNone, 10, &status, &done);
    EXPECT_EQ(status, kSocketErrParameter);
    // A refused request reports zero frames.
    EXPECT_EQ(done, 0);

    std::vector<float> out(20);
    CDataTraits mono;
    mono.bytesPerFrame = 4;
    // 4 bytes a frame against the converter's two float channels, which need 8.
    CDataRequest request(10, CFramePointer(mono, out.data()), 0);
    exact->Read(request);
    EXPECT_EQ(request.status, kSocketErrParameter);
    // The mismatch is caught before the source is read at all.
    EXPECT_TRUE(source->reads.empty());
}

TEST(SampleRateConverterExact, TagsMoveToOutputPositions)
{
    CCountedPtr<CFunctionSource> source(new CFunctionSource(6, 1, 44100, Constant(0.0)));
    source->tagPositions = {441, 4410};
    CCountedPtr<CSampleRateConverter> converter(new CSampleRateConverter(source.Get(), 48000, Options(0.2, 1)));
    std::vector<float> out(6000);
    // 6000 outputs reach about input 5512, past both tags.
    CDataRequest request(6000, CFramePointer(converter->GetDataTraits(), out.data()), 0);
    converter->Read(request);
    ASSERT_EQ(request.sideband.GetCount(), 2);
    // Tag positions scale by 160/147: 441 → 480 and 4410 → 4800.
    EXPECT_EQ(request.sideband.GetAt(0).position, 480);
    EXPECT_EQ(request.sideband.GetAt(1).position, 4800);
}

TEST(SampleRateConverterExact, OtherSampleTypesAreConvertedToFloatFirst)
{
    const SampleFunction f = Sine(700.0, 48000.0, 0.6);
    // Sample type 5 makes CFunctionSource write int32 samples.
    CCountedPtr<CFunctionSource> source(new CFunctionSource(5, 2, 48000, f));
    CCountedPtr<CSampleRateConverter> converter(new CSampleRateConverter(source.Get(), 44100, Options(0.2, 1)));
    CSampleRateConverterExact& exact = ExactOf(*converter);
    // The exact converter reads through a separate socket of type 6, not the source itself.
    EXPECT_NE(exact.GetInput(), source.Get());
    EXPECT_EQ(exact.GetInput()->GetSampleType(), 6u);
    const std::vector<float> out = ReadFloats(*converter, kPositionNone, 500);
    for (int64_t k = 0; k < 500; ++k)
    {
        // Only channel 0 of each frame is checked.
        ASSERT_NEAR(out[static_cast<size_t>(k * 2)], Reference(exact, f, k, 0), 1e-5) << k;
    }
}

// Ratios with large or lopsided factors, read in uneven pieces: every
// output still matches the table (and, under the sanitizers, no read leaves
// the buffers).
TEST(SampleRateConverterExact, AwkwardRatiosMatchTheTable)
{
    struct Case
    {
        int32_t from;
        int32_t to;
        int32_t channels;
        int32_t mode;
    };
    const Case cases[] = {{44100, 47999, 2, 1}, {8000, 192000, 2, 1}, {192000, 8000, 2, 1},
                          {48000, 47999, 1, 1}, {44100, 47999, 1, 2}, {192000, 8000, 1, 2}};
    // Read sizes from a single frame to just past 4096, so reads start and end at many different
    // offsets.
    const int64_t pieces[] = {1, 13, 480, 4097, 7};
    for (const Case& c : cases)
    {
        const SampleFunction f = Sine(440.0, c.from, 0.9);
        CCountedPtr<CFunctionSource> source(new CFunctionSource(6, c.channels, c.from, f));
        // Four rounds of these pieces give 4 × 4598 = 18392 outputs per case through a 1 <<
        // 16-byte buffer.
        CCountedPtr<CSampleRateConverter> converter(
            new CSampleRateConverter(source.Get(), c.to, Options(0.2, c.mode, 1 << 16)));
        CSampleRateConverterExact& exact = ExactOf(*converter);
        int64_t k = 0;
        for (int round = 0; round < 4; ++round)
        {
            for (int64_t piece : pieces)
            {
                const std::vector<float> out = ReadFloats(*converter, kPositionNone, piece);
                ASSERT_EQ(out.size(), static_cast<size_t>(piece * c.channels));
                // Every fifth output of each piece, channel 0, against the table at its overall
                // index k + i.
                for (int64_t i = 0; i < piece; i += 5)
                {
                    ASSERT_NEAR(out[static_cast<size_t>(i * c.channels)], Reference(exact, f, k + i, 0), 2e-6)
                        << c.from << "->" << c.to << " output " << k + i;
                }
                // k keeps the overall output index across the reads without position.
                k += piece;
            }
        }
    }
}

} // namespace
