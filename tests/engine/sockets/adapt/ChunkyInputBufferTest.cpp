#include "CSoundChunkyInputBuffer.h"
#include "SocketResults.h"

#include "../support/SocketTestSockets.h"

#include <gtest/gtest.h>

#include <vector>

// The sockets of these tests live on the stack: their last release never
// deletes them.
namespace
{
constexpr int64_t kChunk = 480;

// Frame p of the counting source holds the int32 value p.
bool HoldsStream(const CFramePointer& frames, int64_t first, int64_t count)
{
    const int32_t* values = reinterpret_cast<const int32_t*>(frames.data);
    for (int64_t i = 0; i < count; ++i)
    {
        if (values[i] != static_cast<int32_t>(first + i))
        {
            return false;
        }
    }
    return true;
}

bool IsSilent(const CFramePointer& frames, int64_t count)
{
    const int32_t* values = reinterpret_cast<const int32_t*>(frames.data);
    for (int64_t i = 0; i < count; ++i)
    {
        if (values[i] != 0)
        {
            return false;
        }
    }
    return true;
}
} // namespace

TEST(ChunkyInputBufferTest, ShortStreamEndsInSilenceAndClampsChunksOutside)
{
    CSoundCountingPullSocket source(MonoInt32());
    source.length = 1000;
    CCountedPtr<CSoundChunkyInputBuffer> buffer(new CSoundChunkyInputBuffer(&source, 3, kChunk, true));
    EXPECT_TRUE(buffer->IsPrimed());
    EXPECT_EQ(3, buffer->GetChunkCount());
    EXPECT_EQ(1000, buffer->GetLength());
    ASSERT_EQ(1u, source.reads.size());
    EXPECT_EQ(0, source.reads[0].position);

    const CFramePointer last = buffer->GetChunk(2, nullptr);
    ASSERT_NE(nullptr, last.data);
    EXPECT_TRUE(HoldsStream(last, 960, 40));
    EXPECT_TRUE(IsSilent(last.Advanced(40), 440));

    const CFramePointer after1 = buffer->GetChunk(3, nullptr);
    const CFramePointer after2 = buffer->GetChunk(4, nullptr);
    EXPECT_TRUE(IsSilent(after1, kChunk));
    EXPECT_TRUE(IsSilent(after2, kChunk));
    EXPECT_EQ(after2.data, buffer->GetChunk(5, nullptr).data);
    EXPECT_EQ(after2.data, buffer->GetChunk(100, nullptr).data);

    const CFramePointer before1 = buffer->GetChunk(-1, nullptr);
    const CFramePointer before2 = buffer->GetChunk(-2, nullptr);
    EXPECT_TRUE(IsSilent(before1, kChunk));
    EXPECT_TRUE(IsSilent(before2, kChunk));
    EXPECT_EQ(before2.data, buffer->GetChunk(-3, nullptr).data);
    // The silent chunks lie right before chunk 0 in one block.
    EXPECT_EQ(before1.data + kChunk * 4, buffer->GetChunk(0, nullptr).data);
    EXPECT_TRUE(HoldsStream(buffer->GetChunk(0, nullptr), 0, kChunk));
    // Nothing of this was read again.
    EXPECT_EQ(1u, source.reads.size());
}

TEST(ChunkyInputBufferTest, WindowJumpsAndScrollsReadingOnlyMissingChunks)
{
    CSoundCountingPullSocket source(MonoInt32());
    CCountedPtr<CSoundChunkyInputBuffer> buffer(new CSoundChunkyInputBuffer(&source, 3, kChunk, true));
    EXPECT_EQ(CSoundChunkyInputBuffer::kUnknownChunkCount, buffer->GetChunkCount());
    ASSERT_EQ(1u, source.reads.size());

    // The window keeps the chunk before and after the one asked for.
    const CFramePointer ten = buffer->GetChunk(10, nullptr);
    ASSERT_NE(nullptr, ten.data);
    EXPECT_EQ(9, buffer->GetWindowStart());
    ASSERT_EQ(2u, source.reads.size());
    EXPECT_EQ(9 * kChunk, source.reads[1].position);
    EXPECT_EQ(3 * kChunk, source.reads[1].frames);
    EXPECT_TRUE(HoldsStream(ten.Advanced(-kChunk), 9 * kChunk, 3 * kChunk));

    // Forwards by one: chunks 10 and 11 move down, only chunk 12 is read.
    const CFramePointer eleven = buffer->GetChunk(11, nullptr);
    EXPECT_EQ(10, buffer->GetWindowStart());
    ASSERT_EQ(3u, source.reads.size());
    EXPECT_EQ(12 * kChunk, source.reads[2].position);
    EXPECT_EQ(kChunk, source.reads[2].frames);
    EXPECT_TRUE(HoldsStream(eleven.Advanced(-kChunk), 10 * kChunk, 3 * kChunk));

    // Backwards by one: chunks 10 and 11 move up, only chunk 9 is read.
    const CFramePointer back = buffer->GetChunk(10, nullptr);
    EXPECT_EQ(9, buffer->GetWindowStart());
    ASSERT_EQ(4u, source.reads.size());
    EXPECT_EQ(9 * kChunk, source.reads[3].position);
    EXPECT_EQ(kChunk, source.reads[3].frames);
    EXPECT_TRUE(HoldsStream(back.Advanced(-kChunk), 9 * kChunk, 3 * kChunk));
}

TEST(ChunkyInputBufferTest, ReadDeliversInOrderWhateverThePositions)
{
    CSoundCountingPullSocket source(MonoInt32());
    CCountedPtr<CSoundChunkyInputBuffer> buffer(new CSoundChunkyInputBuffer(&source, 3, kChunk, true));
    std::vector<int32_t> frames(100);
    CDataRequest first(100, PointerTo(frames), 5000);
    EXPECT_EQ(100, buffer->Read(first));
    EXPECT_EQ(0, first.status);
    EXPECT_EQ(Sequence(0, 100), frames);
    CDataRequest second(100, PointerTo(frames), 7);
    EXPECT_EQ(100, buffer->Read(second));
    EXPECT_EQ(Sequence(100, 100), frames);

    // A read across chunk borders.
    std::vector<int32_t> many(1000);
    CDataRequest third(1000, PointerTo(many));
    EXPECT_EQ(1000, buffer->Read(third));
    EXPECT_EQ(Sequence(200, 1000), many);
    EXPECT_EQ(1200, buffer->GetReadPosition());
}

TEST(ChunkyInputBufferTest, EndFoundByAShortReadEndsTheStreamWithSilence)
{
    CSoundCountingPullSocket source(MonoInt32());
    source.limit = 1000;
    CCountedPtr<CSoundChunkyInputBuffer> buffer(new CSoundChunkyInputBuffer(&source, 3, kChunk, false));
    EXPECT_FALSE(buffer->IsPrimed());
    EXPECT_EQ(kPositionNone, buffer->GetLength());

    std::vector<int32_t> frames(1200, -1);
    CDataRequest request(1200, PointerTo(frames));
    EXPECT_EQ(1000, buffer->Read(request));
    EXPECT_EQ(kSocketErrEndOfStream, request.status);
    EXPECT_EQ(1000, buffer->GetLength());
    EXPECT_EQ(Sequence(0, 1000), std::vector<int32_t>(frames.begin(), frames.begin() + 1000));
    EXPECT_EQ(-1, frames[1000]);

    // A chunk wholly past the learnt end reads as silence, not stale frames.
    EXPECT_TRUE(IsSilent(buffer->GetChunk(2, nullptr).Advanced(40), 440));
    EXPECT_TRUE(IsSilent(buffer->GetChunk(6, nullptr), kChunk));
}

TEST(ChunkyInputBufferTest, ChunkListsCarryTheEntriesOfTheirChunk)
{
    CSoundCountingPullSocket source(MonoInt32());
    source.tagEveryRead = true;
    CCountedPtr<CSoundChunkyInputBuffer> buffer(new CSoundChunkyInputBuffer(&source, 3, kChunk, true));
    CSidebandList list;
    buffer->GetChunk(0, &list);
    ASSERT_EQ(1, list.GetCount());
    EXPECT_EQ(0, list.GetAt(0).position);
    buffer->GetChunk(1, &list);
    EXPECT_EQ(0, list.GetCount());
    // Chunks 9 to 11 come in one read with one entry, at chunk 9.
    buffer->GetChunk(10, &list);
    EXPECT_EQ(0, list.GetCount());
    buffer->GetChunk(9, &list);
    ASSERT_EQ(1, list.GetCount());
    EXPECT_EQ(9 * kChunk, list.GetAt(0).position);
    // Silence before the stream carries no entries.
    buffer->GetChunk(-1, &list);
    EXPECT_EQ(0, list.GetCount());
}

TEST(ChunkyInputBufferTest, ShortOrFailingReadsAndBadArguments)
{
    CSoundCountingPullSocket source(MonoInt32());
    // A short first window under a finite timeout may be a time-out, not the
    // end: priming fails and is tried again later.
    source.limit = 100;
    CCountedPtr<CSoundChunkyInputBuffer> buffer(new CSoundChunkyInputBuffer(&source, 3, kChunk, false));
    CCountingErrorHandler handler;
    EXPECT_EQ(nullptr, buffer->GetChunk(0, nullptr, 1000, &handler).data);
    EXPECT_FALSE(buffer->IsPrimed());
    source.cursor = 0;
    source.delivered = 0;
    const CFramePointer chunk = buffer->GetChunk(0, nullptr);
    ASSERT_NE(nullptr, chunk.data);
    EXPECT_TRUE(HoldsStream(chunk, 0, 100));
    EXPECT_EQ(100, buffer->GetLength());

    // A failing upstream is raised by the window reads.
    CSoundCountingPullSocket failing(MonoInt32());
    failing.failWith = kSocketErrState;
    CCountedPtr<CSoundChunkyInputBuffer> broken(new CSoundChunkyInputBuffer(&failing, 3, kChunk, false));
    EXPECT_THROW(broken->GetChunk(0, nullptr), int32_t);

    EXPECT_THROW(CSoundChunkyInputBuffer(nullptr, 3, kChunk, false), int32_t);
    try
    {
        CSoundChunkyInputBuffer bad(&source, 0, kChunk, false);
        ADD_FAILURE() << "a window of 0 chunks was accepted";
    }
    catch (int32_t code)
    {
        EXPECT_EQ(kSocketErrParameter, code);
    }
}
