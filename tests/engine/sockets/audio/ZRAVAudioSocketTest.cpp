#include "support/AudioTestBuffers.h"

#include "CBitstreamTag.h"
#include "CDataRequest.h"
#include "CTextBuilder.h"
#include "ZRAVAudioConverter.h"
#include "ZRAVAudioSocket.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// A converter as the unit whose ring buffer (input pin 0) the socket reads.
class AudioSocketTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        audio_test::EnsureManager();
        ZRAVFilterConfiguration configuration;
        configuration.filterType = ZRAVFilterTypeAudioConverter;
        unit = std::make_shared<ZRAVAudioConverter>(configuration);
        ASSERT_TRUE(unit->Init().Succeeded());
        socket = new ZRAVAudioSocket(CSoundTraits(6, 2, 48000), unit);
    }
    void TearDown() override
    {
        socket.Release();
        unit->Deinit();
    }

    // One read of frames into memory; the status, done and the tags.
    struct Read
    {
        int32_t status = 0;
        int64_t done = 0;
        std::vector<CSidebandEntry> tags;
        std::vector<float> samples;
    };
    Read ReadFrames(int64_t frames, int64_t position = kPositionNone)
    {
        Read read;
        read.samples.assign(static_cast<size_t>(frames > 0 ? frames : 0) * 2, 99.0f);
        CSidebandList tags;
        CDataRequest request(frames, CFramePointer(socket->GetDataTraits(), read.samples.data()), position, 0, &tags);
        socket->Read(request);
        read.status = request.status;
        read.done = request.done;
        for (int32_t i = 0;; ++i)
        {
            CSidebandEntry entry = tags.GetAt(i);
            if (!entry.tag)
                break;
            read.tags.push_back(entry);
        }
        return read;
    }
    static std::string TagText(const CSidebandEntry& entry)
    {
        TTextBuilder<128> text;
        if (entry.tag)
            entry.tag->Dump(text);
        return text.GetText();
    }
    static int64_t Pts(const CSidebandEntry& entry)
    {
        const auto* pts = dynamic_cast<const CBitstreamTagPTS*>(entry.tag.Get());
        return pts ? pts->GetPTS() : -99;
    }

    std::shared_ptr<ZRAVAudioConverter> unit;
    CCountedPtr<ZRAVAudioSocket> socket;
};

TEST_F(AudioSocketTest, ZeroFramesTouchNothing)
{
    const Read read = ReadFrames(0);
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.done, 0);
    EXPECT_TRUE(read.tags.empty());
    EXPECT_EQ(socket->GetPosition(), 0);
}

TEST_F(AudioSocketTest, ReadsCarryOneTagAtTheirFirstFrame)
{
    ASSERT_TRUE(
        unit->PushBuffer(0, audio_test::FloatBuffer(48000, 2, 480, 1000,
                                                    [](int f, uint32_t c) { return c == 0 ? f / 1000.0f : -0.5f; }))
            .Succeeded());
    ASSERT_TRUE(unit->PushBuffer(0, audio_test::FloatBuffer(48000, 2, 480, 11000, [](int, uint32_t) { return 0.25f; }))
                    .Succeeded());
    const Read first = ReadFrames(480);
    const Read second = ReadFrames(480);
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.done, 480);
    ASSERT_EQ(first.tags.size(), 1u);
    EXPECT_EQ(first.tags[0].position, 0);
    EXPECT_EQ(Pts(first.tags[0]), 1000);
    EXPECT_FLOAT_EQ(first.samples[2 * 7], 0.007f);
    EXPECT_FLOAT_EQ(first.samples[2 * 7 + 1], -0.5f);
    ASSERT_EQ(second.tags.size(), 1u);
    EXPECT_EQ(second.tags[0].position, 480);
    EXPECT_EQ(Pts(second.tags[0]), 11000);
    EXPECT_FLOAT_EQ(second.samples[0], 0.25f);
}

// Each read's tag reads as a new tag of its own time stamp: one that a
// later stage changed (shifted, marked final) and let go does not carry
// that into the next read, and one that somebody still holds keeps its
// value while the next read is tagged.
TEST_F(AudioSocketTest, EveryReadIsTaggedAsNewWhateverBecameOfTheLastTag)
{
    for (int64_t stamp = 1000; stamp <= 31000; stamp += 10000)
        ASSERT_TRUE(
            unit->PushBuffer(0, audio_test::FloatBuffer(48000, 2, 480, stamp, [](int, uint32_t) { return 0.5f; }))
                .Succeeded());
    const std::string fresh2 = "[PTS:11000 DTS:-1 Comp:11000 Adj:11000 Scale:90000 Pos:0 QTS:-1 Seed:0]";
    const std::string fresh3 = "[PTS:21000 DTS:-1 Comp:21000 Adj:21000 Scale:90000 Pos:0 QTS:-1 Seed:0]";
    const std::string fresh4 = "[PTS:31000 DTS:-1 Comp:31000 Adj:31000 Scale:90000 Pos:0 QTS:-1 Seed:0]";
    {
        Read first = ReadFrames(480);
        ASSERT_EQ(first.tags.size(), 1u);
        auto* tag = dynamic_cast<CBitstreamTagPTS*>(first.tags[0].tag.Get());
        ASSERT_NE(tag, nullptr);
        tag->Shift(500);
        tag->MarkFinal();
        tag->SetDTS(7);
    }
    const Read second = ReadFrames(480);
    ASSERT_EQ(second.tags.size(), 1u);
    EXPECT_EQ(TagText(second.tags[0]), fresh2);
    // second still holds its tag while the next reads are tagged.
    const Read third = ReadFrames(480);
    ASSERT_EQ(third.tags.size(), 1u);
    EXPECT_EQ(TagText(third.tags[0]), fresh3);
    EXPECT_EQ(TagText(second.tags[0]), fresh2);
    const Read fourth = ReadFrames(480);
    ASSERT_EQ(fourth.tags.size(), 1u);
    EXPECT_EQ(TagText(fourth.tags[0]), fresh4);
    EXPECT_EQ(TagText(third.tags[0]), fresh3);
    EXPECT_EQ(TagText(second.tags[0]), fresh2);
}

TEST_F(AudioSocketTest, ARequestPositionMovesTheSocket)
{
    unit->PushBuffer(0, audio_test::FloatBuffer(48000, 2, 960, 5000, [](int, uint32_t) { return 0.1f; }));
    const Read at = ReadFrames(480, 1000);
    ASSERT_EQ(at.tags.size(), 1u);
    EXPECT_EQ(at.tags[0].position, 1000);
    const Read next = ReadFrames(480);
    ASSERT_EQ(next.tags.size(), 1u);
    EXPECT_EQ(next.tags[0].position, 1480);
    EXPECT_EQ(socket->GetPosition(), 1960);
}

TEST_F(AudioSocketTest, EmptyOrShortQueueGivesTaggedSilence)
{
    // Empty, then fewer frames than asked for: the ring refuses both.
    for (int round = 0; round < 2; ++round)
    {
        if (round == 1)
            unit->PushBuffer(0, audio_test::FloatBuffer(48000, 2, 100, 0, [](int, uint32_t) { return 0.5f; }));
        const Read read = ReadFrames(480);
        EXPECT_EQ(read.status, 0) << round;
        EXPECT_EQ(read.done, 480) << round;
        ASSERT_EQ(read.tags.size(), 1u) << round;
        EXPECT_EQ(Pts(read.tags[0]), -1) << round;
        for (float sample : read.samples)
            ASSERT_EQ(sample, 0.0f) << round;
    }
}

TEST_F(AudioSocketTest, ABufferInAnotherFormatIsNotReadAsThisOne)
{
    // A producer that changed to int16 mono: the ring holds the new format,
    // the socket (float stereo) must not reinterpret or over-read it.
    unit->PushBuffer(0, audio_test::Int16Buffer(48000, 1, 1920, 0, 12345));
    const Read read = ReadFrames(480);
    ASSERT_EQ(read.tags.size(), 1u);
    EXPECT_EQ(Pts(read.tags[0]), -1);
    for (float sample : read.samples)
        ASSERT_EQ(sample, 0.0f);
}

// The socket follows the producer's format from read to read: a buffer in
// the socket's format is delivered, one in another format gives tagged
// silence, and the socket's format back is delivered again. The same with
// the unit's pin given to the socket, as the converter makes it.
TEST_F(AudioSocketTest, FormatChangesBetweenReadsAreFollowed)
{
    struct Step
    {
        bool ownFormat;
        float value;
    };
    const Step steps[] = {{true, 0.25f}, {false, 0.0f}, {true, 0.5f}, {true, 0.75f}, {false, 0.0f}, {true, 0.125f}};
    int64_t stamp = 0;
    for (bool pinGiven : {false, true})
    {
        if (pinGiven)
            socket = new ZRAVAudioSocket(CSoundTraits(6, 2, 48000), unit, unit->GetInputPin(0));
        int index = 0;
        for (const Step& step : steps)
        {
            stamp += 10000;
            const float value = step.value;
            if (step.ownFormat)
                unit->PushBuffer(
                    0, audio_test::FloatBuffer(48000, 2, 480, stamp, [value](int, uint32_t) { return value; }));
            else
                unit->PushBuffer(0, audio_test::Int16Buffer(48000, 1, 480, stamp, 12345));
            const Read read = ReadFrames(480);
            const std::string where = (pinGiven ? "pin given, step " : "step ") + std::to_string(index++);
            EXPECT_EQ(read.done, 480) << where;
            ASSERT_EQ(read.tags.size(), 1u) << where;
            EXPECT_EQ(Pts(read.tags[0]), step.ownFormat ? stamp : -1) << where;
            for (float sample : read.samples)
                ASSERT_EQ(sample, value) << where;
        }
    }
}

TEST_F(AudioSocketTest, AVanishedUnitFailsTheRead)
{
    // Also a socket that was given the unit's pin (and holds it weakly).
    CCountedPtr<ZRAVAudioSocket> withPin(new ZRAVAudioSocket(CSoundTraits(6, 2, 48000), unit, unit->GetInputPin(0)));
    unit->Deinit();
    unit.reset();
    for (ZRAVAudioSocket* reader : {socket.Get(), withPin.Get()})
    {
        std::vector<float> memory(960);
        CDataRequest request(480, CFramePointer(reader->GetDataTraits(), memory.data()));
        reader->Read(request);
        EXPECT_EQ(request.status, kSocketErrState);
        EXPECT_EQ(request.done, 0);
    }
    ZRAVFilterConfiguration configuration;
    configuration.filterType = ZRAVFilterTypeAudioConverter;
    unit = std::make_shared<ZRAVAudioConverter>(configuration);
}

// A read without a request gives what a request's read gives: the same
// samples, the time stamp that the request's tag carries (-1 with silence
// when the queue cannot deliver: empty, short, or in another format) and
// the same stream position; zero frames read nothing. Two units are fed
// the same buffers, one read through requests, the other without.
TEST_F(AudioSocketTest, ReadFramesDeliversWhatARequestReadDelivers)
{
    ZRAVFilterConfiguration configuration;
    configuration.filterType = ZRAVFilterTypeAudioConverter;
    auto twin = std::make_shared<ZRAVAudioConverter>(configuration);
    ASSERT_TRUE(twin->Init().Succeeded());
    CCountedPtr<ZRAVAudioSocket> direct(new ZRAVAudioSocket(CSoundTraits(6, 2, 48000), twin, twin->GetInputPin(0)));
    struct Step
    {
        // What is pushed before the read: frames of float stereo (0 for
        // nothing), or an int16 mono buffer.
        int frames;
        bool int16;
        int64_t readFrames;
    };
    const Step steps[] = {{480, false, 480}, {960, false, 480}, {0, false, 480},   {0, false, 480}, {100, false, 480},
                          {480, false, 0},   {480, true, 480},  {960, false, 240}, {0, false, 480}, {0, false, -5}};
    int64_t stamp = 0;
    int index = 0;
    for (const Step& step : steps)
    {
        stamp += 10000;
        for (const std::shared_ptr<ZRAVAudioConverter>& target : {unit, twin})
        {
            if (step.int16)
                target->PushBuffer(0, audio_test::Int16Buffer(48000, 1, step.frames, stamp, 12345));
            else if (step.frames > 0)
                target->PushBuffer(0, audio_test::FloatBuffer(48000, 2, step.frames, stamp,
                                                              [index](int f, uint32_t c)
                                                              { return 0.001f * static_cast<float>(index + f + c); }));
        }
        const Read read = ReadFrames(step.readFrames);
        std::vector<float> samples(static_cast<size_t>(step.readFrames > 0 ? step.readFrames : 0) * 2, 99.0f);
        int64_t timestamp = 42;
        const int32_t status =
            direct->ReadFrames(reinterpret_cast<uint8_t*>(samples.data()), step.readFrames, timestamp);
        const std::string where = "step " + std::to_string(index++);
        EXPECT_EQ(status, read.status) << where;
        EXPECT_EQ(timestamp, read.tags.empty() ? -1 : Pts(read.tags[0])) << where;
        EXPECT_EQ(samples, read.samples) << where;
        EXPECT_EQ(direct->GetPosition(), socket->GetPosition()) << where;
    }
    // A vanished unit: the status of a request's read, nothing written.
    twin->Deinit();
    twin.reset();
    std::vector<float> samples(960, 99.0f);
    int64_t timestamp = 42;
    EXPECT_EQ(direct->ReadFrames(reinterpret_cast<uint8_t*>(samples.data()), 480, timestamp), kSocketErrState);
    EXPECT_EQ(timestamp, -1);
    EXPECT_EQ(samples, std::vector<float>(960, 99.0f));
}

} // namespace
