// Audio formats: sizes, durations, comparisons, text and JSON forms.

#include "ZRAVAudioFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "ZRAVAudioFormatConfiguration.h"
#include "ZRAVConstants.h"

namespace
{

// kFloat48 has 8-byte frames (2 channels of 4-byte floats), kShort48 has 4-byte frames and
// kMono441 has 2-byte frames. kUnknown uses sample type code 7, which no name matches, so its
// frame size is 0 and its text shows "(unknown)".
const ZRAVAudioFormat kFloat48(48000, 2, ZRAVAudioSampleType::Float, 0);
const ZRAVAudioFormat kShort48(48000, 2, ZRAVAudioSampleType::Int16, 0);
const ZRAVAudioFormat kMono441(44100, 1, ZRAVAudioSampleType::Int16, 0);
const ZRAVAudioFormat kUnknown(48000, 2, ZRAVAudioSampleType(7), 0);

TEST(ZRAVAudioFormatValues, DefaultIsStereoFloatAt48k)
{
    const ZRAVAudioFormat format;
    EXPECT_EQ(format.GetSampleRate(), 48000u);
    EXPECT_EQ(format.GetNumChannels(), 2u);
    EXPECT_EQ(format.GetChannelMask(), 0u);
    EXPECT_EQ(format.GetSampleType(), ZRAVAudioSampleType(ZRAVAudioSampleType::Float));
    EXPECT_FALSE(format.GetFlag());
    EXPECT_EQ(format.GetFrameSize(), 8u);
    EXPECT_EQ(format.ToString(), "48.0, 2 ch, float");
    // 10,000 µs at 48 kHz is 480 frames, and 480 frames of 8 bytes make 3840 bytes.
    EXPECT_EQ(format.GetSizeFromDuration(ZRAVDuration(10000)), 3840);
    EXPECT_TRUE(format == kFloat48);
}

// The rate prints in kHz with one decimal, so 44100 shows as "44.1". Frame size is channels times
// sample bytes, so 6 float channels give 24. Zero channels or an unknown type give 0, and the
// channel mask never appears in the text.
TEST(ZRAVAudioFormatValues, FrameSizeAndText)
{
    const struct
    {
        ZRAVAudioFormat format;
        uint32_t frameSize;
        const char* text;
    } cases[] = {
        {kFloat48, 8, "48.0, 2 ch, float"},
        {kShort48, 4, "48.0, 2 ch, 16-bit signed"},
        {kMono441, 2, "44.1, 1 ch, 16-bit signed"},
        {ZRAVAudioFormat(8000, 6, ZRAVAudioSampleType::Float, 0x3F), 24, "8.0, 6 ch, float"},
        {kUnknown, 0, "48.0, 2 ch, (unknown)"},
        {ZRAVAudioFormat(96000, 0, ZRAVAudioSampleType::Int16, 0), 0, "96.0, 0 ch, 16-bit signed"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.format.GetFrameSize(), c.frameSize) << c.text;
        EXPECT_EQ(c.format.ToString(), c.text);
    }
}

// Rows trace bytes × 1,000,000 / frame size / rate. For example, 3840 × 1e6 / 8 / 48000 = 10000.
// Negative counts give negative durations. 1e13 bytes times a million exceeds the int64 range, yet
// the result 1.25e18 / 48000 = 26041666666666 must still come out exact. The int64 maximum at 1 Hz
// mono saturates at the maximum.
TEST(ZRAVAudioFormatValues, DurationsFromSizes)
{
    const struct
    {
        ZRAVAudioFormat format;
        int64_t bytes;
        int64_t microseconds;
    } cases[] = {
        {kFloat48, 3840, 10000},
        // A partial frame counts by its share: 480.125 frames.
        {kFloat48, 3841, 10002},
        {kFloat48, 0, 0},
        {kFloat48, -3840, -10000},
        {kShort48, 192000, 1000000},
        {kMono441, 441, 5000},
        // No frame size or no rate: 0 instead of dividing.
        {kUnknown, 3840, 0},
        {ZRAVAudioFormat(0, 2, ZRAVAudioSampleType::Float, 0), 3840, 0},
        // Byte counts whose product with a million leaves 64 bits.
        {kFloat48, 10000000000000LL, 26041666666666LL},
        {ZRAVAudioFormat(1, 1, ZRAVAudioSampleType::Int16, 0), std::numeric_limits<int64_t>::max(),
         std::numeric_limits<int64_t>::max()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.format.GetDurationFromSize(c.bytes).GetUSeconds(), c.microseconds)
            << c.format.ToString() << " " << c.bytes;
}

// The duration of a byte count is the byte count times a million, truncated
// by the frame size and then by the rate, whatever the size of the numbers:
// byte counts on both sides of the largest one whose product with a million
// fits 64 bits, the extremes, and formats with large frames and rates,
// against the same truncations done in 128 bits.
TEST(ZRAVAudioFormatValues, DurationsFromSizesEqualTheWideTruncationsForEveryMagnitude)
{
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    // kEdge is 9223372036854, the largest byte count whose product with a million,
    // 9223372036854000000, still fits in int64.
    constexpr int64_t kEdge = kMax / 1000000;
    const ZRAVAudioFormat formats[] = {
        kFloat48,
        kShort48,
        kMono441,
        ZRAVAudioFormat(1, 1, ZRAVAudioSampleType::Int16, 0),
        ZRAVAudioFormat(7, 3, ZRAVAudioSampleType::Int16, 0),
        ZRAVAudioFormat(4000000000u, 8, ZRAVAudioSampleType::Float, 0),
        ZRAVAudioFormat(4294967295u, 0x3FFFFFFFu, ZRAVAudioSampleType::Float, 0),
    };
    const int64_t byteCounts[] = {0,          1,         -1,       7,         3840,       3841,
                                  -3841,      kEdge - 1, kEdge,    kEdge + 1, -kEdge + 1, -kEdge,
                                  -kEdge - 1, 1LL << 40, kMax - 1, kMax,      kMin + 1,   kMin};
    for (const ZRAVAudioFormat& format : formats)
    {
        for (const int64_t bytes : byteCounts)
        {
            // In __int128, any int64 times a million fits, since it is below 2^83. Division
            // truncates toward zero, so -3841 bytes at kFloat48 gives -10002. Every format in the
            // list has a nonzero frame size and rate, so both divisions are defined.
            const __int128 quotient =
                static_cast<__int128>(bytes) * 1000000 / format.GetFrameSize() / format.GetSampleRate();
            // The wide quotient is clamped to the int64 range; for example, kMax bytes at 1 Hz
            // mono would otherwise exceed it.
            const int64_t expected = quotient > kMax ? kMax : quotient < kMin ? kMin : static_cast<int64_t>(quotient);
            EXPECT_EQ(format.GetDurationFromSize(bytes).GetUSeconds(), expected)
                << format.ToString() << " frame size " << format.GetFrameSize() << ", " << bytes << " bytes";
        }
    }
    // Worked values at the edge, 48 kHz float stereo (384,000 bytes a second).
    EXPECT_EQ(kFloat48.GetDurationFromSize(kEdge).GetUSeconds(), 24019198012640LL);
    // Trace: 9223372036855000000 / 8 = 1152921504606875000, and / 48000 = 24019198012643.2, which
    // truncates to ...643.
    EXPECT_EQ(kFloat48.GetDurationFromSize(kEdge + 1).GetUSeconds(), 24019198012643LL);
    EXPECT_EQ(kFloat48.GetDurationFromSize(-kEdge).GetUSeconds(), -24019198012640LL);
    EXPECT_EQ(kFloat48.GetDurationFromSize(-kEdge - 1).GetUSeconds(), -24019198012643LL);
}

// Frame counts round up: 21333 µs × 48000 / 1e6 = 1023.98 becomes 1024, and 1 µs becomes 1 frame.
// Bytes are frames times frame size, so the unknown type gets 480 frames but 0 bytes. The int64
// maximum at 4 GHz saturates both results.
TEST(ZRAVAudioFormatValues, FramesAndSizesFromDurations)
{
    const struct
    {
        ZRAVAudioFormat format;
        int64_t microseconds;
        int64_t frames;
        int64_t bytes;
    } cases[] = {
        {kFloat48, 10000, 480, 3840},
        {kFloat48, 21333, 1024, 8192},
        {kFloat48, 1, 1, 8},
        {kFloat48, 0, 0, 0},
        {kShort48, 20000, 960, 3840},
        {ZRAVAudioFormat(44100, 2, ZRAVAudioSampleType::Float, 0), 1000, 45, 360},
        {kUnknown, 10000, 480, 0},
        {ZRAVAudioFormat(4000000000u, 8, ZRAVAudioSampleType::Float, 0), std::numeric_limits<int64_t>::max(),
         std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max()},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.format.GetFramesFromDuration(ZRAVDuration(c.microseconds)), c.frames)
            << c.format.ToString() << " " << c.microseconds;
        EXPECT_EQ(c.format.GetSizeFromDuration(ZRAVDuration(c.microseconds)), c.bytes)
            << c.format.ToString() << " " << c.microseconds;
    }
}

TEST(ZRAVAudioFormatCompare, JoinableIgnoresMaskAndFlagEqualityDoesNot)
{
    // Builds a heap format to compare against; IsMediaFormat takes a shared pointer.
    const auto other = [](uint32_t rate, uint32_t channels, int32_t type, uint32_t mask, bool flag)
    { return std::make_shared<ZRAVAudioFormat>(rate, channels, ZRAVAudioSampleType(type), mask, flag); };
    const struct
    {
        std::shared_ptr<ZRAVAudioFormat> format;
        bool joinable;
        bool equal;
    } cases[] = {
        {other(48000, 2, 2, 0, false), true, true},   {other(48000, 2, 2, 3, false), true, false},
        {other(48000, 2, 2, 0, true), true, false},   {other(44100, 2, 2, 0, false), false, false},
        {other(48000, 1, 2, 0, false), false, false}, {other(48000, 2, 1, 0, false), false, false},
    };
    for (const auto& c : cases)
    {
        // IsMediaFormat compares only rate, channel count and sample type. The == and != operators
        // also compare the channel mask and the flag, as the mask-3 and flag rows show.
        EXPECT_EQ(kFloat48.IsMediaFormat(c.format), c.joinable) << c.format->ToString();
        EXPECT_EQ(kFloat48 == *c.format, c.equal) << c.format->ToString();
        EXPECT_EQ(kFloat48 != *c.format, !c.equal) << c.format->ToString();
    }
    // A plain media format, a null pointer, or a base format asked about an audio format is never
    // a match.
    EXPECT_FALSE(kFloat48.IsMediaFormat(std::make_shared<ZRAVMediaFormat>()));
    EXPECT_FALSE(kFloat48.IsMediaFormat(nullptr));
    EXPECT_FALSE(ZRAVMediaFormat().IsMediaFormat(std::make_shared<ZRAVAudioFormat>()));
    // A configuration is an audio format too.
    EXPECT_TRUE(kFloat48.IsMediaFormat(std::make_shared<ZRAVAudioFormatConfiguration>()));
}

TEST(ZRAVAudioFormatCompare, CopiesAreEqualAndValidity)
{
    ZRAVAudioFormat copy(kMono441);
    EXPECT_TRUE(copy == kMono441);
    ZRAVAudioFormat assigned;
    assigned = ZRAVAudioFormat(22050, 1, ZRAVAudioSampleType::Int16, 4, true);
    EXPECT_TRUE(assigned.GetFlag());
    EXPECT_EQ(assigned.GetChannelMask(), 4u);

    // Validity needs a known sample type (code 0 fails), a nonzero rate and a nonzero channel
    // count.
    EXPECT_TRUE(kFloat48.IsValid());
    EXPECT_FALSE(ZRAVAudioFormat(48000, 2, ZRAVAudioSampleType(0), 0).IsValid());
    EXPECT_FALSE(ZRAVAudioFormat(0, 2, ZRAVAudioSampleType::Float, 0).IsValid());
    EXPECT_FALSE(ZRAVAudioFormat(48000, 0, ZRAVAudioSampleType::Float, 0).IsValid());
}

TEST(ZRAVAudioFormatConvert, SampleTypeCodesOfTheConversionLibrary)
{
    // Only Int16 and Float map to codes of the conversion library; codes 0, 3, 6 and -1 all map to
    // kSampleNone.
    EXPECT_EQ(ZRAVAudioFormat::ToSoundSampleType(ZRAVAudioSampleType::Int16), kSampleInt16);
    EXPECT_EQ(ZRAVAudioFormat::ToSoundSampleType(ZRAVAudioSampleType::Float), kSampleFloat);
    for (int32_t code : {0, 3, 6, -1})
        EXPECT_EQ(ZRAVAudioFormat::ToSoundSampleType(ZRAVAudioSampleType(code)), kSampleNone) << code;
}

TEST(ZRAVAudioFormatJson, WritesTheFiveMembers)
{
    const ZRAVAudioFormatConfiguration format(ZRAVAudioFormat(44100, 1, ZRAVAudioSampleType::Int16, 4, true));
    const std::string text = format.ToJSON();
    // The JSON text is compact, with no spaces, tabs or newlines. The flag, though true here, has
    // no member, while sampleTypeInfo spells out the type codes.
    EXPECT_EQ(text.find_first_of(" \t\n"), std::string::npos) << text;
    const nlohmann::json json = nlohmann::json::parse(text);
    EXPECT_EQ(json, nlohmann::json::parse(R"({"sampleRateHz": 44100, "numChannels": 1, "sampleType": 1,
                                              "channelMask": 4, "sampleTypeInfo": "1-short,2-float"})"));
}

TEST(ZRAVAudioFormatJson, ReadsMembersAndRoundTrips)
{
    ZRAVAudioFormatConfiguration format;
    // Sample type 7 is not a known code and reads back as 0, while the other members keep their
    // values.
    EXPECT_EQ(format.FromJSON("{\"sampleRateHz\": 44100, \"numChannels\": 1, \"sampleType\": 7, \"channelMask\": 4}"),
              ZRAVResult::Ok);
    EXPECT_EQ(format.GetSampleRate(), 44100u);
    EXPECT_EQ(format.GetNumChannels(), 1u);
    EXPECT_EQ(format.GetSampleType().GetCode(), 0);
    EXPECT_EQ(format.GetChannelMask(), 4u);

    const ZRAVAudioFormatConfiguration source(ZRAVAudioFormat(96000, 6, ZRAVAudioSampleType::Int16, 0x3F, true));
    ZRAVAudioFormatConfiguration back;
    EXPECT_EQ(back.FromJSON(source.ToJSON()), ZRAVResult::Ok);
    // The flag has no JSON form.
    EXPECT_TRUE(back == ZRAVAudioFormat(96000, 6, ZRAVAudioSampleType::Int16, 0x3F));
}

TEST(ZRAVAudioFormatJson, TextThatIsNotJsonReadsAsEmpty)
{
    // Unparsable text, an array, empty text and a truncated object all still return Ok, and each
    // leaves every member zero.
    for (const char* text : {"not json", "", "[1,2]", "{\"sampleRateHz\":"})
    {
        ZRAVAudioFormatConfiguration format;
        EXPECT_EQ(format.FromJSON(text), ZRAVResult::Ok) << text;
        EXPECT_EQ(format.GetSampleRate(), 0u) << text;
        EXPECT_EQ(format.GetNumChannels(), 0u) << text;
        EXPECT_EQ(format.GetChannelMask(), 0u) << text;
        EXPECT_EQ(format.GetSampleType().GetCode(), 0) << text;
    }
}

TEST(ZRAVConstantsValues, SharedFormatsAndDurations)
{
    // The shared constants must equal the formats built locally, including a zero channel mask and
    // a cleared flag.
    EXPECT_TRUE(kZRAVAudioFormatStereoFloat48k == kFloat48);
    EXPECT_TRUE(kZRAVAudioFormatStereoInt16_48k == kShort48);
    EXPECT_EQ(kZRAVDurationOneMinute.GetUSeconds(), 60000000);
    EXPECT_EQ(kZRAVDurationTwoMinutes.GetUSeconds(), 120000000);
    EXPECT_EQ(kZRAVKeyVideoDecoderH264, "Video Decoder (H.264)");
    EXPECT_EQ(kZRAVKeyVideoDecoderHEVC, "Video Decoder (HEVC)");
    EXPECT_EQ(kZRAVKeyCommonObserver, "Common Observer");
}

} // namespace
