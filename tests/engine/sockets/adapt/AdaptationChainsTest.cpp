/*
 * Checks how sound sockets adapt a source to wanted traits, and offered traits to a sink. For each
 * pair of traits the built chain is walked back to its origin and rendered as text, so the exact
 * stack of converters, selectors, mixdowns, replicators and interleavers is compared. Other tests
 * push or pull real frames through such chains and check the samples, error codes thrown as
 * int32_t, and the once-only discard warning. They also check that releasing a chain drops every
 * reference it held on the source or sink.
 */
#include "CReRandomizerPullSocket.h"
#include "CSoundChannelInterleaverSocket.h"
#include "CSoundChannelSelectorSocket.h"
#include "CSoundChunkyInputBuffer.h"
#include "CSoundConverterInputSocket.h"
#include "CSoundConverterOutputSocket.h"
#include "CSoundDiscardingTossSocket.h"
#include "CSoundMixdownSocket.h"
#include "CSoundPumpSocket.h"
#include "CSoundReplicatorSocket.h"
#include "SocketResults.h"
#include "ZonLog.h"

#include "support/AdaptTestSockets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The sources and sinks of these tests live on the stack: their last
// release never deletes them.
namespace
{
// Renders traits as {sample type,channels,rate}, the form used in every expected shape.
std::string TraitsText(const CSoundTraits& traits)
{
    return "{" + std::to_string(traits.GetSampleType()) + "," + std::to_string(traits.GetChannels()) + "," +
           std::to_string(traits.GetRate()) + "}";
}

// The chain from its end towards the socket it was built on, one word per
// socket with its traits; the socket the chain was built on is "S".
std::string DescribePull(CSoundPullSocket* socket, const CSoundPullSocket* origin)
{
    // Each known socket kind adds its name and traits, then recurses into its upstream until it
    // reaches the origin, printed as S. An unknown kind ends the text with ? and its traits.
    if (socket == nullptr)
    {
        return "null";
    }
    if (socket == origin)
    {
        return "S";
    }
    const std::string traits = TraitsText(*socket);
    if (auto* converter = dynamic_cast<CSoundConverterInputSocket*>(socket))
    {
        // The converter's upstream is read through its slot, not through GetUpstream.
        return "ConverterInput" + traits + " > " + DescribePull(converter->UpstreamSlot().Get(), origin);
    }
    if (auto* selector = dynamic_cast<CSoundChannelSelectorSocket*>(socket))
    {
        std::string map;
        // Lists the source channel for each output channel, giving [0,1] when the first two of six
        // channels are kept.
        for (int32_t i = 0; i < selector->GetChannels(); ++i)
        {
            map += (i > 0 ? "," : "") + std::to_string(selector->GetMappedChannel(i));
        }
        return "Selector[" + map + "]" + traits + " > " + DescribePull(selector->GetUpstream(), origin);
    }
    if (auto* mixdown = dynamic_cast<CSoundMixdownSocket*>(socket))
    {
        return "Mixdown" + traits + " > " + DescribePull(mixdown->GetUpstream(), origin);
    }
    if (auto* replicator = dynamic_cast<CSoundReplicatorSocket*>(socket))
    {
        return "Replicator" + traits + " > " + DescribePull(replicator->GetUpstream(), origin);
    }
    if (auto* rerandomizer = dynamic_cast<CSoundReRandomizerPullSocket*>(socket))
    {
        return "ReRandomizer" + traits + " > " + DescribePull(rerandomizer->GetSoundUpstream(), origin);
    }
    if (auto* interleaver = dynamic_cast<CSoundChannelInterleaverSocket*>(socket))
    {
        std::string inputs;
        // An interleaver has several upstreams, so the chain of each input is described in turn
        // and the results are joined with |.
        for (int32_t i = 0; i < interleaver->GetInputCount(); ++i)
        {
            inputs += (i > 0 ? " | " : "") + DescribePull(interleaver->GetInput(i), origin);
        }
        return "Interleaver" + traits + " ( " + inputs + " )";
    }
    if (auto* window = dynamic_cast<CSoundChunkyInputBuffer*>(socket))
    {
        return "Chunky" + traits + " > " + DescribePull(window->GetUpstream(), origin);
    }
    return "?" + traits;
}

// The push counterpart walks downstream towards the sink, printed as D. A toss socket ends the
// text because it has no downstream to follow.
std::string DescribePush(CSoundPushSocket* socket, const CSoundPushSocket* origin)
{
    if (socket == nullptr)
    {
        return "null";
    }
    if (socket == origin)
    {
        return "D";
    }
    const std::string traits = TraitsText(*socket);
    if (auto* converter = dynamic_cast<CSoundConverterOutputSocket*>(socket))
    {
        return "ConverterOutput" + traits + " > " + DescribePush(converter->DownstreamSlot().Get(), origin);
    }
    if (auto* mixdown = dynamic_cast<CSoundPushMixdownSocket*>(socket))
    {
        return "PushMixdown" + traits + " > " + DescribePush(mixdown->GetDownstream(), origin);
    }
    if (auto* replicator = dynamic_cast<CSoundPushReplicatorSocket*>(socket))
    {
        return "PushReplicator" + traits + " > " + DescribePush(replicator->GetDownstream(), origin);
    }
    if (dynamic_cast<CSoundTossSocket*>(socket) != nullptr)
    {
        return "Toss" + traits;
    }
    return "?" + traits;
}

CSampleRateConverterOptions ChainOptions()
{
    return CSampleRateConverterOptions{0.2, 0x400000, 1, false};
}

// Runs a builder and returns the int32_t code it throws, or 0 when it returns normally. The
// capture-free lambdas below convert to this function pointer.
int32_t RaisedBy(void (*build)(const CSoundTraits&, const CSoundTraits&), const CSoundTraits& from,
                 const CSoundTraits& to)
{
    try
    {
        build(from, to);
    }
    catch (int32_t code)
    {
        return code;
    }
    return 0;
}

struct LogLines
{
    std::vector<std::string> lines;
    // Stores each line using its given length; the int argument is ignored.
    static void Receive(void* user, int, const char* line, int length)
    {
        static_cast<LogLines*>(user)->lines.emplace_back(line, static_cast<size_t>(length));
    }
};

// Captures the log lines written while it lives.
class ScopedLogCapture
{
public:
    // Installs the callback before enabling it with the debug command. The destructor disables it
    // first, clears the callback and then resets the log, so later tests see the defaults.
    ScopedLogCapture()
    {
        ZonLog_SetCallback(&LogLines::Receive, &captured);
        dbgcommand("callback");
    }
    ~ScopedLogCapture()
    {
        dbgcommand("nocallback");
        ZonLog_SetCallback(nullptr, nullptr);
        ZonLog_ResetToDefaults();
    }
    int CountContaining(const std::string& text) const
    {
        int count = 0;
        for (const std::string& line : captured.lines)
        {
            count += line.find(text) != std::string::npos ? 1 : 0;
        }
        return count;
    }

    LogLines captured;
};
} // namespace

TEST(AdaptationChainsTest, PullChainShapes)
{
    const struct
    {
        CSoundTraits from;
        CSoundTraits to;
        const char* shape;
    } cases[] = {
        {{6, 2, 48000}, {2, 2, 48000}, "ConverterInput{2,2,48000} > S"},
        {{6, 2, 48000}, {6, 2, 48000}, "ConverterInput{6,2,48000} > S"},
        {{6, 6, 48000}, {6, 2, 48000}, "Selector[0,1]{6,2,48000} > ConverterInput{6,6,48000} > S"},
        {{6, 2, 48000},
         {6, 1, 48000},
         "Mixdown{6,1,48000} > ConverterInput{6,2,48000} > ConverterInput{6,2,48000} > S"},
        // Averaging works in float when int32 is asked for.
        {{6, 2, 48000},
         {5, 1, 48000},
         "Mixdown{6,1,48000} > ConverterInput{6,2,48000} > ConverterInput{5,2,48000} > S"},
        {{14, 2, 48000},
         {14, 1, 48000},
         "Mixdown{2,1,48000} > ConverterInput{2,2,48000} > ConverterInput{14,2,48000} > S"},
        {{6, 1, 48000}, {6, 4, 48000}, "Replicator{6,4,48000} > ConverterInput{6,1,48000} > S"},
        {{6, 2, 48000},
         {6, 3, 48000},
         "ReRandomizer{6,3,48000} > Interleaver{6,3,48000} ( "
         "Selector[0]{6,1,48000} > Chunky{6,2,48000} > ConverterInput{6,2,48000} > S | "
         "Selector[1]{6,1,48000} > Chunky{6,2,48000} > ConverterInput{6,2,48000} > S | "
         "Selector[0]{6,1,48000} > Chunky{6,2,48000} > ConverterInput{6,2,48000} > S )"},
    };
    // Each case adapts a stack source with a 480-frame chunk. In {6,2}→{6,1} a second converter
    // input appears below the mixdown even though its type already matches.
    for (const auto& c : cases)
    {
        CPatternSource source(c.from);
        CCountedPtr<CSoundPullSocket> chain;
        source.AdaptTo(chain, c.to, ChainOptions(), 480);
        ASSERT_TRUE(chain) << TraitsText(c.from) << " to " << TraitsText(c.to);
        EXPECT_EQ(c.shape, DescribePull(chain.Get(), &source)) << TraitsText(c.from) << " to " << TraitsText(c.to);
        // Dropping the chain's end must release every socket in it, leaving only the starting
        // reference on the source.
        chain.Release();
        EXPECT_EQ(1, source.GetRefCount()) << "the chain keeps the source alive after its end was dropped";
    }
}

TEST(AdaptationChainsTest, SelectorsOfTheGeneralBranchShareOneWindow)
{
    CPatternSource source(CSoundTraits(6, 2, 48000));
    CCountedPtr<CSoundPullSocket> chain;
    source.AdaptTo(chain, CSoundTraits(6, 3, 48000), ChainOptions(), 480);
    // Follows the {6,2}→{6,3} chain down to its interleaver; all three selectors must read from
    // the very same window object.
    auto* rerandomizer = dynamic_cast<CSoundReRandomizerPullSocket*>(chain.Get());
    ASSERT_NE(nullptr, rerandomizer);
    auto* interleaver = dynamic_cast<CSoundChannelInterleaverSocket*>(rerandomizer->GetSoundUpstream());
    ASSERT_NE(nullptr, interleaver);
    CSoundPullSocket* window = dynamic_cast<CSoundChannelSelectorSocket*>(interleaver->GetInput(0))->GetUpstream();
    for (int32_t i = 1; i < 3; ++i)
    {
        EXPECT_EQ(window, dynamic_cast<CSoundChannelSelectorSocket*>(interleaver->GetInput(i))->GetUpstream());
    }
}

TEST(AdaptationChainsTest, ConvertToAndSelectionRefuseOtherChannelCounts)
{
    const auto convert = [](const CSoundTraits& from, const CSoundTraits& to)
    {
        CPatternSource source(from);
        CCountedPtr<CSoundPullSocket> out;
        source.ConvertTo(out, to, ChainOptions(), 480);
    };
    // A change of channel count throws this code from ConvertTo, while a change of both channels
    // and rate throws the parameter error.
    EXPECT_EQ(static_cast<int32_t>(0x8C000004u),
              RaisedBy(convert, CSoundTraits(6, 2, 48000), CSoundTraits(6, 1, 48000)));
    EXPECT_EQ(kSocketErrParameter, RaisedBy(convert, CSoundTraits(2, 1, 48000), CSoundTraits(2, 6, 44100)));
    const auto convertFrom = [](const CSoundTraits& to, const CSoundTraits& offered)
    {
        CByteSink sink(to);
        CCountedPtr<CSoundPushSocket> out;
        sink.ConvertFrom(out, offered, ChainOptions(), 480);
    };
    // On the push side, ConvertFrom refuses a channel change with the parameter error.
    EXPECT_EQ(kSocketErrParameter, RaisedBy(convertFrom, CSoundTraits(6, 2, 48000), CSoundTraits(6, 1, 48000)));
    const auto firstTwo = [](const CSoundTraits& from, const CSoundTraits&)
    {
        CPatternSource source(from);
        CCountedPtr<CSoundPullSocket> out;
        source.SelectFirstTwoChannels(out, 480);
    };
    // Taking the first two channels of a mono source is refused.
    EXPECT_EQ(kSocketErrParameter, RaisedBy(firstTwo, CSoundTraits(6, 1, 48000), CSoundTraits()));

    // SelectChannel takes the index modulo the channel count.
    CPatternSource six(CSoundTraits(2, 6, 48000));
    CCountedPtr<CSoundPullSocket> selected;
    // Index 8 on a six-channel source wraps to channel 2, and the selector has one output channel.
    six.SelectChannel(selected, 8, 1, 480);
    auto* selector = dynamic_cast<CSoundChannelSelectorSocket*>(selected.Get());
    ASSERT_NE(nullptr, selector);
    EXPECT_EQ(2, selector->GetMappedChannel(0));
    EXPECT_EQ(1, selector->GetChannels());
}

TEST(AdaptationChainsTest, PushChainShapes)
{
    const struct
    {
        CSoundTraits to;
        CSoundTraits offered;
        const char* shape;
    } cases[] = {
        {{2, 2, 48000}, {6, 2, 48000}, "ConverterOutput{6,2,48000} > D"},
        {{6, 2, 48000}, {2, 1, 48000}, "ConverterOutput{2,1,48000} > PushReplicator{6,1,48000} > D"},
        {{2, 1, 48000},
         {6, 2, 48000},
         "ConverterOutput{6,2,48000} > PushMixdown{2,2,48000} > ConverterOutput{2,1,48000} > D"},
        {{5, 1, 48000},
         {6, 2, 48000},
         "ConverterOutput{6,2,48000} > PushMixdown{6,2,48000} > ConverterOutput{6,1,48000} > D"},
        {{6, 6, 48000}, {6, 2, 44100}, "Toss{6,2,44100}"},
    };
    // The chain is built from the offered traits towards the stack sink. A six-channel sink
    // offered stereo at another rate gets only a toss socket.
    for (const auto& c : cases)
    {
        CByteSink sink(c.to);
        CCountedPtr<CSoundPushSocket> chain;
        sink.AdaptFrom(chain, c.offered, ChainOptions(), 480);
        ASSERT_TRUE(chain) << TraitsText(c.offered) << " into " << TraitsText(c.to);
        EXPECT_EQ(c.shape, DescribePush(chain.Get(), &sink)) << TraitsText(c.offered) << " into " << TraitsText(c.to);
        chain.Release();
        EXPECT_EQ(1, sink.GetRefCount());
    }
}

TEST(AdaptationChainsTest, TossSocketDiscardsEveryFrameAndWarnsOnce)
{
    CByteSink six(CSoundTraits(6, 6, 48000));
    CCountedPtr<CSoundPushSocket> chain;
    // Stereo offered to a six-channel sink at the same rate also yields the discarding toss
    // socket.
    six.AdaptFrom(chain, CSoundTraits(6, 2, 48000), ChainOptions(), 480);
    ASSERT_NE(nullptr, dynamic_cast<CSoundDiscardingTossSocket*>(chain.Get()));
    ScopedLogCapture log;
    std::vector<float> frames(2 * 480, 0.5f);
    // Each of the three 480-frame writes must report every frame taken with status 0. Meanwhile
    // the sink receives nothing, and the warning is logged only once.
    for (int i = 0; i < 3; ++i)
    {
        CDataRequest request(480, FramesOf(frames.data(), 8));
        EXPECT_EQ(480, chain->Write(request));
        EXPECT_EQ(0, request.status);
    }
    EXPECT_EQ(0, six.frames);
    EXPECT_TRUE(six.writes.empty());
    EXPECT_EQ(1, log.CountContaining("discarding audio: 2 channels cannot be written into 6 channels"));
}

TEST(AdaptationChainsTest, PullChainsDeliverTheWantedFrames)
{
    CPatternSource source(CSoundTraits(2, 2, 48000));
    source.tagEveryRead = true;

    // Stereo int16 to float mono: the average of the two channels.
    CCountedPtr<CSoundPullSocket> mono;
    source.AdaptTo(mono, CSoundTraits(6, 1, 48000), ChainOptions(), 480);
    std::vector<float> out(1000);
    // Reading starts at frame 100, so output frame f must be the mean of both channels of source
    // frame 100 + f.
    CDataRequest read(1000, FramesOf(out.data(), 4), 100);
    EXPECT_EQ(1000, mono->Read(read));
    for (int64_t f = 0; f < 1000; ++f)
    {
        ASSERT_FLOAT_EQ((PatternFloat(100 + f, 0) + PatternFloat(100 + f, 1)) * 0.5f, out[static_cast<size_t>(f)]);
    }
    EXPECT_LE(1, read.destination->GetCount());

    // Stereo to three channels: 0, 1, 0, over several sequential reads of
    // sizes that do not fit the chunk.
    CCountedPtr<CSoundPullSocket> three;
    // A 256-frame chunk with reads of 100, 300, 700 and 13 frames makes reads straddle chunk
    // boundaries. Requests without a start position continue where the last one stopped, which
    // position tracks.
    source.AdaptTo(three, CSoundTraits(2, 3, 48000), ChainOptions(), 256);
    int64_t position = 0;
    for (int64_t size : {100, 300, 700, 13})
    {
        std::vector<int16_t> frames(static_cast<size_t>(3 * size));
        CDataRequest request(size, FramesOf(frames.data(), 6));
        ASSERT_EQ(size, three->Read(request));
        for (int64_t f = 0; f < size; ++f)
        {
            // Every output frame repeats channel 0 in its third slot.
            ASSERT_EQ(PatternValue(position + f, 0), frames[static_cast<size_t>(f * 3)]) << position + f;
            ASSERT_EQ(PatternValue(position + f, 1), frames[static_cast<size_t>(f * 3 + 1)]) << position + f;
            ASSERT_EQ(PatternValue(position + f, 0), frames[static_cast<size_t>(f * 3 + 2)]) << position + f;
        }
        position += size;
    }

    // Mono to stereo.
    CPatternSource single(CSoundTraits(6, 1, 48000));
    CCountedPtr<CSoundPullSocket> stereo;
    single.AdaptTo(stereo, CSoundTraits(6, 2, 48000), ChainOptions(), 480);
    std::vector<float> pairs(2 * 50);
    CDataRequest pairRead(50, FramesOf(pairs.data(), 8), 0);
    EXPECT_EQ(50, stereo->Read(pairRead));
    // Frame 49, the last of 50, sits at indices 98 and 99, and both must carry the mono sample.
    EXPECT_EQ(PatternFloat(49, 0), pairs[98]);
    EXPECT_EQ(PatternFloat(49, 0), pairs[99]);
}

TEST(AdaptationChainsTest, PushChainsWriteTheWantedFrames)
{
    // Float stereo into an int16 mono sink: averaged in the sink's type.
    CByteSink mono(CSoundTraits(2, 1, 48000));
    CCountedPtr<CSoundPushSocket> chain;
    mono.AdaptFrom(chain, CSoundTraits(6, 2, 48000), ChainOptions(), 480);
    std::vector<float> frames(2 * 1000);
    for (size_t i = 0; i < frames.size(); ++i)
    {
        frames[i] = i % 2 == 0 ? 0.5f : -0.25f;
    }
    CDataRequest request(1000, FramesOf(frames.data(), 8), 0);
    EXPECT_EQ(1000, chain->Write(request));
    EXPECT_EQ(0, request.status);
    const std::vector<int16_t> samples = mono.Samples<int16_t>();
    // Every one of the 1000 samples must be 4096, since (16383 + -8191) / 2 = 8192 / 2.
    ASSERT_EQ(1000u, samples.size());
    // 0.5 -> 16383, -0.25 -> -8191; their rounded-up average.
    EXPECT_EQ(std::vector<int16_t>(1000, 4096), samples);
}

TEST(AdaptationChainsTest, PumpAdaptsToItsDownstreamOrReadsItsUpstreamUnchanged)
{
    CPatternSource source(CSoundTraits(2, 2, 48000));
    source.length = 1000;
    // Without a downstream the pump keeps the source's traits and reads it directly. A count of -1
    // runs until the source's 1000 frames end.
    CCountedPtr<CSoundPumpSocket> alone(
        new CSoundPumpSocket(&source, nullptr, CSampleRateConverterOptions{0.5, 0x400000, 1, false}, 256, nullptr));
    EXPECT_TRUE(alone->SameAs(source.GetSoundTraits()));
    EXPECT_EQ(&source, alone->GetUpstream());
    std::vector<int16_t> ignored(1);
    CDataRequest all(-1, FramesOf(ignored.data(), 4), 0);
    EXPECT_EQ(1000, alone->Run(all, kPositionInherit));
    alone.Release();

    CByteSink sink(CSoundTraits(6, 1, 48000));
    // Rewinds the source so the second pump reads from frame 0 again.
    source.cursor = 0;
    CCountedPtr<CSoundPumpSocket> pump(
        new CSoundPumpSocket(&source, &sink, CSampleRateConverterOptions{0.5, 0x400000, 1, false}, 256, nullptr));
    EXPECT_TRUE(pump->SameAs(sink.GetSoundTraits()));
    // The float mono sink makes the pump place a mixdown between itself and the stereo source.
    EXPECT_NE(nullptr, dynamic_cast<CSoundMixdownSocket*>(pump->GetUpstream()));
    CDataRequest moved(-1, FramesOf(ignored.data(), 4), 0);
    EXPECT_EQ(1000, pump->Run(moved, kPositionInherit));
    const std::vector<float> samples = sink.Samples<float>();
    ASSERT_EQ(1000u, samples.size());
    EXPECT_FLOAT_EQ((PatternFloat(999, 0) + PatternFloat(999, 1)) * 0.5f, samples[999]);
    pump.Release();
    // Releasing the pump must drop its references on both stack objects.
    EXPECT_EQ(1, source.GetRefCount());
    EXPECT_EQ(1, sink.GetRefCount());

    // A null upstream makes the constructor throw an int32_t.
    EXPECT_THROW(CSoundPumpSocket(nullptr, &sink, CSampleRateConverterOptions{}, 256, nullptr), int32_t);
}
