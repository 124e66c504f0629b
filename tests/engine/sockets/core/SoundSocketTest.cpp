/*
 * Checks sound sockets: frame sizes derived from a sample type and a channel count, setters that
 * keep those sizes in step, and plain sockets refusing new neighbours. It also checks how a sound
 * pull source builds a pump to a sink, what a failed pump leaves behind, and the core builders
 * that adapt a socket to other traits. The recording and counting sockets, MonoInt32 and Sequence
 * come from the shared test support header.
 */
#include "CSoundPumpSocket.h"
#include "CSoundSocket.h"
#include "CSoundTossSocket.h"
#include "SocketResults.h"

#include "../support/SocketTestSockets.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

TEST(SoundTraitsTest, BytesPerFrameFollowTheSampleTable)
{
    struct Case
    {
        uint32_t type;
        int32_t channels;
        int32_t bytes;
    };
    // Bytes per frame equal bytes per sample times channels; for example, type 7 with 3 channels
    // gives 24. Types 27, 40 and 0, and a channel count of 0, all give 0, and a socket built from
    // the traits carries the same value.
    const Case cases[] = {{6, 2, 8}, {2, 1, 2}, {3, 2, 6}, {7, 3, 24}, {14, 2, 4}, {26, 1, 4},
                          {27, 2, 0}, {40, 2, 0}, {0, 2, 0}, {6, 0, 0}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.bytes, CSoundTraits::BytesPerFrame(c.type, c.channels)) << c.type << "/" << c.channels;
        CSoundPullSocket socket(CSoundTraits(c.type, c.channels, 48000));
        EXPECT_EQ(c.bytes, socket.bytesPerFrame);
        EXPECT_EQ(1, socket.hostMemory);
        EXPECT_NE(nullptr, socket.ops);
    }
}

TEST(SoundTraitsTest, SettersKeepTheFrameSizeInStep)
{
    CSoundPullSocket pull(CSoundTraits(6, 2, 48000));
    // Type 6 at 2 channels is 8 bytes, so 4 bytes a sample, and six channels make 24. A rate
    // change leaves that alone, and switching to type 2 (2 bytes a sample) gives 12.
    pull.SetChannels(6);
    EXPECT_EQ(24, pull.bytesPerFrame);
    pull.SetRate(44100);
    EXPECT_EQ(24, pull.bytesPerFrame);
    EXPECT_EQ(44100, pull.GetRate());
    EXPECT_EQ(2u, pull.SetSampleType(2u));
    EXPECT_EQ(12, pull.bytesPerFrame);

    CSoundPushSocket push(CSoundTraits(2, 2, 48000));
    // Type 7 at 2 channels is 16, so 8 bytes a sample, and one channel halves that to 8.
    push.SetSampleType(7u);
    EXPECT_EQ(16, push.bytesPerFrame);
    push.SetChannels(1);
    EXPECT_EQ(8, push.bytesPerFrame);
}

TEST(SoundPullSocketTest, PlainSocketsRefuseANewNeighbour)
{
    CSoundPullSocket pull(MonoInt32());
    CSoundPullSocket other(MonoInt32());
    // The refusal takes no reference, so other's count stays at 1.
    EXPECT_FALSE(pull.SetUpstream(&other));
    EXPECT_EQ(1, other.GetRefCount());
    CSoundPushSocket push(MonoInt32());
    EXPECT_FALSE(push.SetDownstream(nullptr));
}

TEST(SoundPullSocketTest, CreatePumpUsesOnlySoundPushSockets)
{
    CSoundCountingPullSocket source(MonoInt32());
    CRecordingPushSocket dataSink(4);
    CCountedPtr<CDataPumpSocket> pump;
    // A sink that is not a sound push socket still gets a sound pump, but one with no downstream;
    // the pump's upstream is the source.
    EXPECT_EQ(0, source.CreatePump(pump, &dataSink, 64, nullptr, true));
    ASSERT_TRUE(pump);
    EXPECT_NE(nullptr, dynamic_cast<CSoundPumpSocket*>(pump.Get()));
    EXPECT_EQ(nullptr, pump->GetDownstream());
    EXPECT_EQ(&source, pump->GetUpstream());

    CSoundRecordingPushSocket soundSink(MonoInt32());
    EXPECT_EQ(0, source.CreatePump(pump, &soundSink, 64, nullptr, false));
    ASSERT_TRUE(pump);
    // A sound sink becomes the pump's downstream, and the pump takes on the source's traits.
    EXPECT_EQ(static_cast<CDataPushSocket*>(&soundSink), pump->GetDownstream());
    const CSoundPumpSocket* soundPump = dynamic_cast<CSoundPumpSocket*>(pump.Get());
    ASSERT_NE(nullptr, soundPump);
    EXPECT_TRUE(soundPump->SameAs(MonoInt32()));
    // Releasing the pump drops its hold on the sink, leaving only the sink's own reference.
    pump.Release();
    EXPECT_EQ(1, soundSink.GetRefCount());
}

TEST(SoundPullSocketTest, SoundPumpToMovesFramesOrReportsAStateError)
{
    CSoundCountingPullSocket source(MonoInt32());
    source.length = 300;
    CSoundRecordingPushSocket sink(MonoInt32());
    CDataRequest request(300, CFramePointer(), 0);
    // All 300 frames pass and the status stays 0. The sink receives the source's values in order
    // and is flushed once.
    EXPECT_EQ(300, source.SoundPumpTo(&sink, request, kPositionInherit, DefaultSoundPumpOptions(), 128, nullptr));
    EXPECT_EQ(0, request.status);
    EXPECT_EQ(Sequence(0, 300), sink.values);
    EXPECT_EQ(1, sink.flushes);

}

namespace
{
// A source whose adaptation fails in one of the ways a chain builder can.
class CUnadaptableSource : public CSoundCountingPullSocket
{
public:
    explicit CUnadaptableSource(int how) : CSoundCountingPullSocket(MonoInt32()), m_how(how) {}
    void AdaptTo(CCountedPtr<CSoundPullSocket>&, const CSoundTraits&, const CSampleRateConverterOptions&,
                 int64_t) override
    {
        // Case 0 throws a status code, case 1 an allocation failure and any other value a standard
        // runtime error, so each kind of exception is driven through the pump code.
        switch (m_how)
        {
        case 0:
            throw kSocketErrParameter;
        case 1:
            throw std::bad_alloc();
        default:
            throw std::runtime_error("builder");
        }
    }

private:
    int m_how;
};
} // namespace

TEST(SoundPullSocketTest, AFailedPumpBecomesAStateErrorAndLeavesNoReference)
{
    for (int how = 0; how < 3; ++how)
    {
        CUnadaptableSource source(how);
        CSoundRecordingPushSocket sink(MonoInt32());
        CCountedPtr<CSoundPumpSocket> pump;
        // Whatever AdaptTo throws, CreateSoundPump does not pass it on and leaves pump empty.
        EXPECT_NO_THROW(source.CreateSoundPump(pump, &sink, DefaultSoundPumpOptions(), 128, nullptr));
        EXPECT_FALSE(pump);
        CDataRequest refused(300, CFramePointer(), 0, 0xFF);
        // SoundPumpTo instead throws an int32_t and sets the request's status to kSocketErrState,
        // replacing whatever the request started with.
        EXPECT_THROW(source.SoundPumpTo(&sink, refused, 0, DefaultSoundPumpOptions(), 128, nullptr), int32_t);
        EXPECT_EQ(kSocketErrState, refused.status);
        // Both counts back at 1 show that the failed attempt kept no reference to either socket.
        EXPECT_EQ(1, sink.GetRefCount());
        EXPECT_EQ(1, source.GetRefCount());
    }
}

TEST(SoundSocketAdaptationTest, BuildersOfTheCore)
{
    CSoundPullSocket pull(CSoundTraits(6, 2, 48000));
    CCountedPtr<CSoundPullSocket> out;
    // Adapting to the socket's own traits yields a socket with those same traits.
    pull.AdaptTo(out, CSoundTraits(6, 2, 48000), DefaultSoundPumpOptions(), 480);
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->SameAs(CSoundTraits(6, 2, 48000)));
    out.Release();
    try
    {
        // ConvertTo with a different channel count throws kSocketErrParameter.
        pull.ConvertTo(out, CSoundTraits(6, 1, 48000), DefaultSoundPumpOptions(), 480);
        FAIL() << "no exception";
    }
    catch (int32_t code)
    {
        EXPECT_EQ(kSocketErrParameter, code);
    }
    CSoundPullSocket mono(CSoundTraits(6, 1, 48000));
    // A mono socket has no two channels to select, so this throws.
    EXPECT_THROW(mono.SelectFirstTwoChannels(out, 480), int32_t);

    // Two channels offered to six: the frames are discarded.
    CSoundPushSocket six(CSoundTraits(6, 6, 48000));
    CCountedPtr<CSoundPushSocket> front;
    six.AdaptFrom(front, CSoundTraits(6, 2, 48000), DefaultSoundPumpOptions(), 480);
    ASSERT_NE(nullptr, dynamic_cast<CSoundTossSocket*>(front.Get()));
    EXPECT_TRUE(front->SameAs(CSoundTraits(6, 2, 48000)));
    CDataRequest write(480, CFramePointer());
    // The toss socket accepts all 480 frames of the write.
    EXPECT_EQ(480, front->Write(write));
}
