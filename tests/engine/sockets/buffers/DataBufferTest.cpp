/*
 * Exercises CDataBuffer and CSoundBuffer as in-memory streams that are read through a pull face
 * and written through a push face of the same object. The fixture fills a fixed 100-frame int32
 * buffer with 1000 + position and rewinds it, so each case starts at position 0 with known
 * contents. The cases check silence before the start, short transfers at a fixed end, the single
 * position shared by reads and writes, and frame-size checks. They also check growth that keeps
 * only the sideband entries of written frames, and which pump each face of a sound buffer creates.
 */
#include "CDataBuffer.h"
#include "CDataPumpSocket.h"
#include "CSoundBuffer.h"
#include "CSoundPumpSocket.h"
#include "SocketResults.h"

#include "../support/SocketTestSockets.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A fixed buffer of 100 int32 frames holding the values 1000 + p.
class DataBufferFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::vector<int32_t> values = Sequence(1000, 100);
        CDataRequest write(100, PointerTo(values), 0);
        // The write moves the shared position to 100, so SetPosition(0) is needed for reads
        // without a position to start at the first frame.
        ASSERT_EQ(100, buffer.Write(write));
        buffer.SetPosition(0);
    }

    CDataBuffer buffer{Int32Traits(), 100};
    // Both references name the same object, so a case can call each face's Read, Write or
    // GetLength directly.
    CDataPullSocket& pull = buffer;
    CDataPushSocket& push = buffer;
};

CSidebandEntry EntryAt(int64_t position)
{
    CSidebandEntry entry;
    // Gives each entry a PTS equal to its position, so an entry that surfaces later can be
    // recognised by either.
    entry.tag = new CBitstreamTagPTS(position, position);
    entry.position = position;
    return entry;
}
} // namespace

TEST_F(DataBufferFixture, ReadingBeforeTheStartGivesSilenceFirst)
{
    std::vector<int32_t> frames(20, -1);
    // Reading 20 from -10: the 10 frames before position 0 come back as zeros, followed by
    // 1000..1009, and the position ends at -10 + 20 = 10.
    CDataRequest read(20, PointerTo(frames), -10);
    EXPECT_EQ(20, pull.Read(read));
    EXPECT_EQ(0, read.status);
    std::vector<int32_t> expected(10, 0);
    const std::vector<int32_t> stored = Sequence(1000, 10);
    expected.insert(expected.end(), stored.begin(), stored.end());
    EXPECT_EQ(expected, frames);
    EXPECT_EQ(10, buffer.GetPosition());
}

TEST_F(DataBufferFixture, ReadingPastTheEndIsShort)
{
    std::vector<int32_t> frames(10, -1);
    // From 95 only frames 95..99 exist, so 5 of 10 frames come back with end-of-stream status, and
    // the length stays 100.
    CDataRequest read(10, PointerTo(frames), 95);
    EXPECT_EQ(5, pull.Read(read));
    EXPECT_EQ(kSocketErrEndOfStream, read.status);
    EXPECT_EQ(Sequence(1095, 5), std::vector<int32_t>(frames.begin(), frames.begin() + 5));
    EXPECT_EQ(100, pull.GetLength());

    // A start wholly past the end moves nothing yet still reports end of stream rather than a
    // parameter error.
    CDataRequest beyond(10, PointerTo(frames), 300);
    EXPECT_EQ(0, pull.Read(beyond));
    EXPECT_EQ(kSocketErrEndOfStream, beyond.status);

    CDataRequest throwing(10, PointerTo(frames), 95, CDataRequest::ThrowOnEndOfStream);
    EXPECT_THROW(pull.Read(throwing), int32_t);
}

TEST_F(DataBufferFixture, ReadsAndWritesShareOnePosition)
{
    std::vector<int32_t> frames(30);
    CDataRequest first(30, PointerTo(frames));
    // Reading 30 with no position starts at 0 and leaves the position at 30. The following write
    // without a position lands there, values 7..16 replacing frames 30..39, and moves the position
    // to 40; the check read from 28 spans that boundary.
    pull.Read(first);
    std::vector<int32_t> replacement = Sequence(7, 10);
    CDataRequest write(10, PointerTo(replacement));
    EXPECT_EQ(10, push.Write(write));
    EXPECT_EQ(40, buffer.GetPosition());
    CDataRequest check(15, PointerTo(frames), 28);
    pull.Read(check);
    EXPECT_EQ((std::vector<int32_t>{1028, 1029, 7, 8, 9}), std::vector<int32_t>(frames.begin(), frames.begin() + 5));
}

TEST_F(DataBufferFixture, AFixedBufferStoresWhatFits)
{
    std::vector<int32_t> values = Sequence(1, 10);
    // Written at 95, only values 1..5 fit into frames 95..99; the fixed buffer does not grow, so
    // done is 5, status is end of stream and frame 99 holds 5.
    CDataRequest write(10, PointerTo(values), 95);
    EXPECT_EQ(5, push.Write(write));
    EXPECT_EQ(5, write.done);
    EXPECT_EQ(kSocketErrEndOfStream, write.status);
    EXPECT_EQ(100, pull.GetLength());
    EXPECT_EQ(5, *reinterpret_cast<const int32_t*>(buffer.GetFrameAddress(99)));

    CDataRequest negative(10, PointerTo(values), -5);
    // A negative position stores nothing, and Flush has nothing to do and returns 0.
    EXPECT_EQ(0, push.Write(negative));
    EXPECT_EQ(0, push.Flush(nullptr));
}

TEST_F(DataBufferFixture, AMismatchedFrameSizeIsRefused)
{
    std::vector<int32_t> frames(20);
    // Only bytesPerFrame differs from the buffer's traits, and that alone makes both Read and
    // Write refuse with a parameter error while moving nothing.
    CDataTraits wide = Int32Traits();
    wide.bytesPerFrame = 8;
    CDataRequest read(10, CFramePointer(wide, frames.data()), 0);
    EXPECT_EQ(0, pull.Read(read));
    EXPECT_EQ(kSocketErrParameter, read.status);
    CDataRequest write(10, CFramePointer(wide, frames.data()), 0);
    EXPECT_EQ(0, push.Write(write));
    EXPECT_EQ(kSocketErrParameter, write.status);
}

TEST(DataBufferTest, AGrowingBufferGrowsAndKeepsTheEntriesOfItsFrames)
{
    const CSidebandEntry initial[] = {EntryAt(2)};
    // The buffer starts with capacity 4 and one entry at position 2; kFlagGrow lets a write of 10
    // frames at 6 extend it to length 16.
    CDataBuffer buffer(Int32Traits(), 4, CDataBuffer::kFlagGrow, initial, 1);
    EXPECT_EQ(1, buffer.GetSideband().GetCount());
    std::vector<int32_t> values = Sequence(50, 10);
    CSidebandList entries;
    entries.Add(EntryAt(5));
    entries.Add(EntryAt(13));
    entries.Add(EntryAt(20));
    // Of the written entries only the one at 13 falls inside 6..15; 5 and 20 are dropped, so the
    // list holds 2 and 13 and its cursor sits at the new end of 16.
    CDataRequest write(10, PointerTo(values), 6, 0, &entries);
    EXPECT_EQ(10, static_cast<CDataPushSocket&>(buffer).Write(write));
    EXPECT_EQ(0, write.status);
    EXPECT_EQ(16, static_cast<CDataPullSocket&>(buffer).GetLength());
    EXPECT_EQ(2, buffer.GetSideband().GetCount());
    EXPECT_EQ(16, buffer.GetSideband().GetCursor());
    EXPECT_EQ(16, buffer.QuerySize(2));
    // QuerySize(1) adds the 16 frames x 4 bytes = 64 of frame memory to the object's own size.
    EXPECT_EQ(static_cast<int64_t>(sizeof(CDataBuffer)) + 64, buffer.QuerySize(1));

    // The gap before the written frames is silence.
    std::vector<int32_t> frames(16, -1);
    CSidebandList delivered;
    // The read of all 16 frames delivers both entries into its own list, in position order.
    CDataRequest read(16, PointerTo(frames), 0, 0, &delivered);
    EXPECT_EQ(16, static_cast<CDataPullSocket&>(buffer).Read(read));
    std::vector<int32_t> expected(6, 0);
    expected.insert(expected.end(), values.begin(), values.end());
    EXPECT_EQ(expected, frames);
    ASSERT_EQ(2, delivered.GetCount());
    EXPECT_EQ(2, delivered.GetAt(0).position);
    EXPECT_EQ(13, delivered.GetAt(1).position);
}

TEST(SoundBufferTest, BothFacesAreTheDataBuffer)
{
    // A CSoundBuffer carries both sound and data traits; mono int32 gives 4 bytes per frame, seen
    // alike from both faces.
    CCountedPtr<CSoundBuffer> buffer(new CSoundBuffer(MonoInt32(), 64));
    EXPECT_TRUE(buffer->GetSoundTraits().SameAs(MonoInt32()));
    EXPECT_EQ(4, buffer->GetDataTraits().bytesPerFrame);
    EXPECT_EQ(4, buffer->AsSoundPull()->bytesPerFrame);
    std::vector<int32_t> values = Sequence(0, 64);
    CDataRequest write(64, PointerTo(values), 0);
    EXPECT_EQ(64, buffer->AsSoundPush()->Write(write));
    EXPECT_EQ(64, buffer->AsSoundPull()->GetLength());
    EXPECT_EQ(64, buffer->AsDataPull()->GetLength());
    std::vector<int32_t> frames(8);
    // The sound face reads 10..17 from position 10 and the data face, given no position, continues
    // at 18: both faces share one position.
    CDataRequest read(8, PointerTo(frames), 10);
    EXPECT_EQ(8, buffer->AsSoundPull()->Read(read));
    EXPECT_EQ(Sequence(10, 8), frames);
    CDataRequest dataRead(8, PointerTo(frames));
    EXPECT_EQ(8, buffer->AsDataPull()->Read(dataRead));
    EXPECT_EQ(Sequence(18, 8), frames);

    // The sound face's CreatePump is the sound version...
    CSoundRecordingPushSocket sink(MonoInt32());
    CCountedPtr<CDataPumpSocket> pump;
    // CreatePump returns 0 on either face, but only the sound face hands back a CSoundPumpSocket.
    EXPECT_EQ(0, buffer->AsSoundPull()->CreatePump(pump, &sink, 16, nullptr, false));
    EXPECT_NE(nullptr, dynamic_cast<CSoundPumpSocket*>(pump.Get()));
    EXPECT_EQ(0, buffer->AsDataPull()->CreatePump(pump, &sink, 16, nullptr, false));
    EXPECT_EQ(nullptr, dynamic_cast<CSoundPumpSocket*>(pump.Get()));
    pump.Release();

    // ...while PumpTo of either face pumps the data buffer directly.
    CDataRequest request(20, CFramePointer(), 30);
    // PumpTo from 30 moves 20 frames into the sink, and afterwards the sink's reference count is
    // back to 1, so no pump keeps hold of it.
    EXPECT_EQ(20, buffer->AsSoundPull()->PumpTo(&sink, request, 0, 16, nullptr, false));
    EXPECT_EQ(Sequence(30, 20), sink.values);
    EXPECT_EQ(1, sink.GetRefCount());

    // A buffer of 0 frames per frame size is a valid, empty store.
    CSoundBuffer none(CSoundTraits(0, 2, 48000), 10);
    EXPECT_EQ(0, none.AsSoundPull()->bytesPerFrame);
}
