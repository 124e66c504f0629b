/*
 * Drives CDataCachingBuffer over a counting pull source and checks how fills read ahead, grow the
 * window, learn or enforce the stream end, seek, shorten, shrink and keep timestamp tags. Each
 * case builds a fresh source and cache, fills through a helper that fixes the argument order, then
 * inspects the source's read log and the cache's head, tail, available and capacity figures. The
 * counting source's frames hold their own position as an int32, as frame 199 reading 199 shows. So
 * a window read back through Window can be compared with Sequence of the expected positions.
 */
#include "CDataCachingBuffer.h"
#include "SocketResults.h"

#include "../support/SocketTestSockets.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Reads count frames starting at window offset from, one int32 each; an offset with no address
// yields -999, so a gap stands out in a failed comparison.
std::vector<int32_t> Window(const CDataCachingBuffer& cache, int64_t from, int64_t count)
{
    std::vector<int32_t> values;
    for (int64_t i = from; i < from + count; ++i)
    {
        const uint8_t* address = cache.GetFrameAddress(i);
        values.push_back(address != nullptr ? *reinterpret_cast<const int32_t*>(address) : -999);
    }
    return values;
}

// Puts grow and exact before the timeout and handler, which default to no timeout and no handler,
// so most calls name only the two flags.
int64_t FillEx(CDataCachingBuffer& cache, int64_t frames, bool grow, bool exact,
               int64_t timeout = CDataRequest::kNoTimeout, CDataErrorHandler* handler = nullptr)
{
    return cache.FillEx(frames, timeout, handler, grow, exact);
}
} // namespace

// Case rows: a non-exact fill of 300 reads 768 frames, three times the 256 given to the
// constructor; an exact fill reads only the 300 asked for; a timeout of 1000 also limits the read
// to 300. In every row a second fill for 200 frames, fewer than held, leaves the read log at one
// entry.
TEST(CachingBufferTest, FillReadsWholeGranulesAheadUnlessExact)
{
    struct Case
    {
        bool exact;
        int64_t timeout;
        int64_t expectedRead;
    };
    const Case cases[] = {
        {false, CDataRequest::kNoTimeout, 768},
        {true, CDataRequest::kNoTimeout, 300},
        {false, 1000, 300},
    };
    for (const Case& c : cases)
    {
        CCountingPullSocket source(4);
        CDataCachingBuffer cache(&source, 1000, 256, 4, 0, 0);
        // Before any read has found an end, the remaining count is this fixed maximum.
        EXPECT_EQ(0x7FFFFFFF, cache.GetRemaining());
        EXPECT_EQ(300, FillEx(cache, 300, false, c.exact, c.timeout));
        ASSERT_EQ(1u, source.reads.size());
        EXPECT_EQ(c.expectedRead, source.reads[0].frames);
        EXPECT_EQ(0, source.reads[0].position);
        EXPECT_EQ(c.expectedRead, cache.GetAvailable());
        EXPECT_EQ(Sequence(0, 4), Window(cache, 0, 4));
        // Asking for what is held reads nothing more.
        EXPECT_EQ(200, FillEx(cache, 200, false, c.exact));
        EXPECT_EQ(1u, source.reads.size());
    }
}

TEST(CachingBufferTest, GrowingDoublesTheCapacityAndMovesTheHeldFramesDown)
{
    CCountingPullSocket source(4);
    CDataCachingBuffer cache(&source, 1000, 100, 0, 0, 0);
    EXPECT_EQ(900, FillEx(cache, 900, false, true));
    cache.Advance(100);
    ASSERT_EQ(100, cache.GetHeadPosition());
    ASSERT_EQ(800, cache.GetAvailable());

    // Traced: 900 frames were filled and Advance(100) left head 100 with 800 held. A grow fill of
    // 1500 exceeds the capacity of 1000, so the capacity doubles to 2000. The 800 held frames move
    // down to offset 0 while the head stays at 100, and the fill brings the available count to
    // 1500.
    EXPECT_EQ(1500, FillEx(cache, 1500, true, true));
    EXPECT_EQ(2000, cache.GetCapacity());
    EXPECT_EQ(1500, cache.GetAvailable());
    EXPECT_EQ(100, cache.GetHeadPosition());
    // The 800 held frames now sit at offsets 0..799, the new ones follow.
    EXPECT_EQ(Sequence(100, 1500), Window(cache, 0, 1500));

    // Without grow a request beyond the capacity is cut to it.
    CCountingPullSocket other(4);
    // The same 1500-frame exact request on a cache without grow returns 1000, the capacity, and
    // the capacity stays put.
    CDataCachingBuffer fixed(&other, 1000, 100, 0, 0, 0);
    EXPECT_EQ(1000, FillEx(fixed, 1500, false, true));
    EXPECT_EQ(1000, fixed.GetCapacity());
}

TEST(CachingBufferTest, AShortReadFindsTheEnd)
{
    CCountingPullSocket source(4);
    // limit makes the source stop after 200 frames, so a request for 300 comes back short and the
    // cache records 200 as the end; remaining and available then both equal 200.
    source.limit = 200;
    CDataCachingBuffer cache(&source, 1000, 256, 4, 8, 8);
    EXPECT_EQ(kPositionNone, cache.GetEnd());
    EXPECT_EQ(200, FillEx(cache, 300, false, true));
    EXPECT_EQ(200, cache.GetEnd());
    EXPECT_EQ(200, cache.GetRemaining());
    EXPECT_EQ(200, cache.GetAvailable());
    // Look-ahead past the end reads silence; past the window gives nothing.
    const int32_t* last = reinterpret_cast<const int32_t*>(cache.GetFrameAddress(199));
    ASSERT_NE(nullptr, last);
    EXPECT_EQ(199, last[0]);
    // The frame just past the last valid one is reachable through frame 199's address and holds
    // zero, while GetFrames and GetFrameAddress at position 200 give null.
    EXPECT_EQ(0, last[1]);
    EXPECT_EQ(nullptr, cache.GetFrames(200).data);
    EXPECT_EQ(nullptr, cache.GetFrameAddress(200));

    // At the end nothing more is read.
    EXPECT_EQ(200, FillEx(cache, 500, false, false));
    EXPECT_EQ(1u, source.reads.size());
}

TEST(CachingBufferTest, AnEndThatMovesIsRaised)
{
    CCountingPullSocket source(4);
    // A source that reports a length of 500 gives the cache its end at construction; lowering
    // limit afterwards makes the next read stop short of that end, and the fill throws an int32
    // code instead of moving the end.
    source.length = 500;
    CDataCachingBuffer cache(&source, 1000, 100, 0, 0, 0);
    EXPECT_EQ(500, cache.GetEnd());
    source.limit = 100;
    try
    {
        FillEx(cache, 300, false, true);
        FAIL() << "no exception";
    }
    catch (int32_t code)
    {
        EXPECT_EQ(-39, code);
    }

    // With an error handler the end is not learnt from a short read.
    CCountingPullSocket open(4);
    open.limit = 50;
    CDataCachingBuffer handled(&open, 1000, 100, 0, 0, 0);
    CCountingErrorHandler handler;
    // With a handler the 50-frame short read is returned as it is, and the end stays unknown.
    EXPECT_EQ(50, FillEx(handled, 100, false, true, CDataRequest::kNoTimeout, &handler));
    EXPECT_EQ(kPositionNone, handled.GetEnd());

    // An upstream failure is raised (the read asks for it with 0xF).
    CCountingPullSocket failing(4);
    // failWith makes the source report kSocketErrParameter; with no handler the fill throws it as
    // int32.
    failing.failWith = kSocketErrParameter;
    CDataCachingBuffer broken(&failing, 1000, 100, 0, 0, 0);
    EXPECT_THROW(FillEx(broken, 100, false, true), int32_t);
}

TEST(CachingBufferTest, SeekWithinAndOutsideTheWindow)
{
    CCountingPullSocket source(4);
    // Length 5000 bounds forward seeks; the first fill below holds positions 0..499 in the window.
    source.length = 5000;
    CDataCachingBuffer cache(&source, 1000, 100, 0, 0, 0);
    FillEx(cache, 500, false, true);
    struct Case
    {
        int64_t to;
        int64_t clamped;
        int64_t head;
        int64_t available;
    };
    // Each row seeks to 'to' and expects the clamped target both as result and written back.
    // Inside the window the head moves and the frames before it drop: 100 leaves 400 of 500,
    // repeating it changes nothing, 450 leaves 50. Rows run in order, so the window then starts at
    // 450; -20 clamps to 0 and 6000 to the length 5000, and both land outside it and empty it.
    const Case cases[] = {
        {100, 100, 100, 400}, {100, 100, 100, 400}, {450, 450, 450, 50},
        {-20, 0, 0, 0},       {6000, 5000, 5000, 0},
    };
    for (const Case& c : cases)
    {
        int64_t position = c.to;
        EXPECT_EQ(c.clamped, cache.Seek(position));
        EXPECT_EQ(c.clamped, position);
        EXPECT_EQ(c.head, cache.GetHeadPosition());
        EXPECT_EQ(c.available, cache.GetAvailable()) << c.to;
    }
    // At position 5000, the known length, nothing remains.
    EXPECT_EQ(0, cache.GetRemaining());

    // Advance inside the window drops frames; beyond it seeks.
    int64_t start = 0;
    cache.Seek(start);
    FillEx(cache, 300, false, true);
    // Advance returns the new head: 0 + 50 gives 50 with 250 of 300 left; 950 more reaches 1000,
    // past the tail at 300, so the window empties and the next fill reads from 1000.
    EXPECT_EQ(50, cache.Advance(50));
    EXPECT_EQ(250, cache.GetAvailable());
    EXPECT_EQ(1000, cache.Advance(950));
    EXPECT_EQ(0, cache.GetAvailable());
    FillEx(cache, 10, false, true);
    EXPECT_EQ(Sequence(1000, 10), Window(cache, 0, 10));
}

TEST(CachingBufferTest, ShortenEndAndShrink)
{
    CCountingPullSocket open(4);
    // The source reports no length, so the end is unknown and ShortenEnd throws.
    CDataCachingBuffer unknown(&open, 100, 10, 0, 0, 0);
    int64_t frames = 10;
    EXPECT_THROW(unknown.ShortenEnd(frames), int32_t);

    CCountingPullSocket source(4);
    source.length = 1000;
    CDataCachingBuffer cache(&source, 1000, 100, 0, 4, 4);
    FillEx(cache, 600, false, true);
    cache.Advance(100);
    frames = 450;
    // After filling 600 and advancing 100, the count is taken from the head: 450 frames set the
    // end and the tail to 100 + 450 = 550, cutting available from 500 to 450.
    EXPECT_EQ(550, cache.ShortenEnd(frames));
    EXPECT_EQ(550, cache.GetEnd());
    EXPECT_EQ(550, cache.GetTailPosition());
    EXPECT_EQ(450, cache.GetAvailable());
    frames = 5000;
    // A count reaching past the current end shortens nothing: the call returns 0, writes 550 back
    // into frames and leaves no frames available.
    EXPECT_EQ(0, cache.ShortenEnd(frames));
    EXPECT_EQ(550, frames);
    EXPECT_EQ(0, cache.GetAvailable());

    CCountingPullSocket second(4);
    CDataCachingBuffer shrinking(&second, 1000, 100, 0, 4, 4);
    FillEx(shrinking, 800, false, true);
    shrinking.Advance(200);
    // Shrink leaves the capacity at 1000 for 0 and for 2000, which exceeds it; 500 keeps the
    // frames from the head at 200 up to 700 and drops the 100 held beyond, since 600 were held.
    EXPECT_EQ(1000, shrinking.Shrink(0));
    EXPECT_EQ(1000, shrinking.Shrink(2000));
    EXPECT_EQ(500, shrinking.Shrink(500));
    EXPECT_EQ(500, shrinking.GetCapacity());
    EXPECT_EQ(500, shrinking.GetAvailable());
    EXPECT_EQ(200, shrinking.GetHeadPosition());
    EXPECT_EQ(700, shrinking.GetTailPosition());
    EXPECT_EQ(Sequence(200, 500), Window(shrinking, 0, 500));
    // The pre area before the window is silence.
    EXPECT_EQ(0, *reinterpret_cast<const int32_t*>(shrinking.GetFrames(-1).data));
}

TEST(CachingBufferTest, TimeStampsFollowTheWindow)
{
    CCountingPullSocket source(4);
    // tagEveryRead makes the source attach a PTS tag to each read, so the two fills, 0..99 and
    // 100..199, leave two tags, and FindTag(150) expects the second read's tag at 100.
    source.tagEveryRead = true;
    CDataCachingBuffer cache(&source, 1000, 100, 0, 0, 0);
    FillEx(cache, 100, false, true);
    FillEx(cache, 200, false, true);
    EXPECT_EQ(2, cache.GetSideband().GetCount());
    const CSidebandEntry tag = cache.FindTag(150);
    EXPECT_EQ(100, tag.position);
    ASSERT_NE(nullptr, tag.tag.Get());
    EXPECT_EQ(1000, dynamic_cast<CBitstreamTagPTS*>(tag.tag.Get())->GetPTS());

    CSidebandList out;
    // Copying the sideband for 50 frames from 100 yields the one entry at 100, and the call is
    // expected to return 100.
    EXPECT_EQ(100, cache.CopySidebandTo(out, 100, 50));
    ASSERT_EQ(1, out.GetCount());
    EXPECT_EQ(100, out.GetAt(0).position);

    int64_t position = 120;
    // Seeking to 120 stays inside the window and keeps both tags; 5000 lies outside it and clears
    // them.
    cache.Seek(position);
    EXPECT_EQ(2, cache.GetSideband().GetCount());
    position = 5000;
    cache.Seek(position);
    EXPECT_EQ(0, cache.GetSideband().GetCount());
}
