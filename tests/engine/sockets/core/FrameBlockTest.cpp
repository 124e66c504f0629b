/*
 * Covers the default frame operations and the types built on them. These include 64-byte-aligned
 * allocation with the alignment distance kept just below the data, and size in bytes by unit. They
 * also include zeroing and overlapping copies that return the position after the last frame, with
 * frames outside host memory left alone. CFrameBlock cases check resizing that keeps what still
 * fits, an unchanged address when nothing changes, out-of-memory handling, and moving memory
 * between blocks. TTextBuilder cases check how its text is padded, measured, grown and cut.
 */
#include "CFrameBlock.h"
#include "CFrameOps.h"
#include "CTextBuilder.h"
#include "SocketResults.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <malloc.h>
#include <string>

namespace
{
// Traits with only the frame size set, all sharing the default frame operations.
CDataTraits TraitsOf(int32_t bytesPerFrame)
{
    CDataTraits traits;
    traits.bytesPerFrame = bytesPerFrame;
    traits.ops = &GetDefaultFrameOps();
    return traits;
}

void FillWithIndex(CFrameBlock& block)
{
    // Writes 1, 2, 3 and so on, so a kept frame can be told from a zeroed one.
    int32_t* values = reinterpret_cast<int32_t*>(block.data);
    for (int64_t i = 0; i < block.frames; ++i)
    {
        values[i] = static_cast<int32_t>(i + 1);
    }
}
} // namespace

TEST(FrameOpsTest, AllocationIsAlignedWithTheDistanceStoredBelowIt)
{
    const CFrameOps& ops = GetDefaultFrameOps();
    // 32 rounds let the heap return blocks at varying alignments, so the stored distance is seen
    // across several cases.
    for (int round = 0; round < 32; ++round)
    {
        CFramePointer pointer;
        ops.Allocate(pointer, TraitsOf(4), 3, true);
        ASSERT_NE(nullptr, pointer.data);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(pointer.data) % 64);
        // The byte just below the aligned data holds how far back the heap block starts, from 1 to
        // 64.
        const int distance = pointer.data[-1];
        EXPECT_GE(distance, 1);
        EXPECT_LE(distance, 64);
        // The heap block starts at the stored distance and holds 3 x 4 + 64 bytes.
        EXPECT_GE(malloc_usable_size(pointer.data - distance), 3u * 4u + 64u);
        for (int i = 0; i < 12; ++i)
        {
            EXPECT_EQ(0, pointer.data[i]);
        }
        ops.Free(pointer);
    }
}

TEST(FrameOpsTest, ZeroFramesNeverAllocateAndNeverFail)
{
    CFramePointer pointer;
    // Zero frames leave the data null yet still record 4 bytes per frame, and a block allocated
    // with zero frames neither throws nor gets memory.
    GetDefaultFrameOps().Allocate(pointer, TraitsOf(4), 0, true);
    EXPECT_EQ(nullptr, pointer.data);
    EXPECT_EQ(4, pointer.bytesPerFrame);

    CFrameBlockHolder holder;
    EXPECT_NO_THROW(holder.block.Allocate(TraitsOf(4), 0, false));
    EXPECT_EQ(nullptr, holder.block.data);
    EXPECT_EQ(0, holder.block.frames);
}

TEST(FrameOpsTest, SizeInBytesByUnit)
{
    const CFrameOps& ops = GetDefaultFrameOps();
    EXPECT_EQ(40, ops.SizeInBytes(TraitsOf(4), 10, CFrameOps::kUnitFrames));
    EXPECT_EQ(10, ops.SizeInBytes(TraitsOf(4), 10, CFrameOps::kUnitBytes));
    // An unknown unit such as 3 gives 0.
    EXPECT_EQ(0, ops.SizeInBytes(TraitsOf(4), 10, 3));
}

TEST(FrameOpsTest, ZeroAndCopyAdvanceAndHandleOverlapAndForeignMemory)
{
    const CFrameOps& ops = GetDefaultFrameOps();
    int32_t values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const CFramePointer base(TraitsOf(4), values);

    // Overlapping move of frames 0..4 to 2..6.
    const CFramePointer end = ops.Copy(base.Advanced(2), base, 5);
    // Copy returns the destination advanced past the frames copied, 2 + 5 = frame 7, and the
    // result shows frames 0..4 landing intact on 2..6 despite the overlap.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(values + 7), end.data);
    const int32_t moved[8] = {1, 2, 1, 2, 3, 4, 5, 8};
    EXPECT_EQ(0, std::memcmp(moved, values, sizeof values));

    // Zero likewise returns the position after its frames, 6 + 2 = 8.
    const CFramePointer afterZero = ops.Zero(base.Advanced(6), 2);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(values + 8), afterZero.data);
    EXPECT_EQ(0, values[6]);
    EXPECT_EQ(0, values[7]);

    // Frames that are not in host memory are never touched.
    CFramePointer foreign = base;
    foreign.hostMemory = 0;
    // With hostMemory 0 neither Zero nor Copy changes the values.
    ops.Zero(foreign, 8);
    ops.Copy(foreign, base.Advanced(1), 4);
    EXPECT_EQ(1, values[0]);
    ops.Free(foreign);
}

TEST(FrameBlockTest, ResizeKeepsTheFramesThatStillFit)
{
    CFrameBlockHolder holder;
    CFrameBlock& block = holder.block;
    block.Allocate(TraitsOf(4), 100, false);
    FillWithIndex(block);

    // Shrinking to 50 keeps values 1..50.
    ASSERT_EQ(0, block.Resize(50, true, nullptr, false));
    EXPECT_EQ(50, block.frames);
    const int32_t* values = reinterpret_cast<const int32_t*>(block.data);
    for (int i = 0; i < 50; ++i)
    {
        ASSERT_EQ(i + 1, values[i]);
    }

    // Growing back to 100 with the last argument true keeps frames 0..49, zeroes 50..99 and keeps
    // 64-byte alignment.
    ASSERT_EQ(0, block.Resize(100, true, nullptr, true));
    EXPECT_EQ(100, block.frames);
    values = reinterpret_cast<const int32_t*>(block.data);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block.data) % 64);
    for (int i = 0; i < 100; ++i)
    {
        ASSERT_EQ(i < 50 ? i + 1 : 0, values[i]) << i;
    }
}

TEST(FrameBlockTest, ResizeToTheSameSizeKeepsTheAddress)
{
    CFrameBlockHolder holder;
    holder.block.Allocate(TraitsOf(8), 16, false);
    uint8_t* before = holder.block.data;
    const CDataTraits same = TraitsOf(8);
    // The same size with no traits, or with equal traits, returns 0 and keeps the same memory.
    EXPECT_EQ(0, holder.block.Resize(16, true, nullptr, false));
    EXPECT_EQ(0, holder.block.Resize(16, true, &same, false));
    EXPECT_EQ(before, holder.block.data);

    // Other traits of another frame size need new memory.
    const CDataTraits wider = TraitsOf(16);
    // 16-byte traits need new memory, and the block takes on the new frame size.
    EXPECT_EQ(0, holder.block.Resize(16, true, &wider, false));
    EXPECT_EQ(16, holder.block.bytesPerFrame);
}

TEST(FrameBlockTest, OutOfMemoryIsRaisedOrReportedAndKeepsTheBlock)
{
    CFrameBlockHolder holder;
    holder.block.Allocate(TraitsOf(4), 10, true);
    uint8_t* before = holder.block.data;
    const int64_t huge = std::numeric_limits<int64_t>::max() / 2;
    // Half the int64 maximum cannot be allocated: Resize returns E_OUTOFMEMORY and keeps its 10
    // frames at the old address.
    EXPECT_EQ(E_OUTOFMEMORY, holder.block.Resize(huge, true, nullptr, false));
    EXPECT_EQ(before, holder.block.data);
    EXPECT_EQ(10, holder.block.frames);

    CFrameBlockHolder other;
    try
    {
        // Allocate instead throws the same code as an int32 and leaves the block without data.
        other.block.Allocate(TraitsOf(4), huge, false);
        FAIL() << "no exception";
    }
    catch (int32_t code)
    {
        EXPECT_EQ(E_OUTOFMEMORY, code);
    }
    EXPECT_EQ(nullptr, other.block.data);
}

TEST(FrameBlockTest, TakeFromMovesTheMemory)
{
    CFrameBlockHolder a;
    CFrameBlockHolder b;
    a.block.Allocate(TraitsOf(4), 4, true);
    b.block.Allocate(TraitsOf(2), 8, true);
    uint8_t* memory = b.block.data;
    // TakeFrom moves b's memory, frame count and 2-byte frame size into a; b is left empty but
    // keeps its frame size of 2.
    a.block.TakeFrom(b.block);
    EXPECT_EQ(memory, a.block.data);
    EXPECT_EQ(8, a.block.frames);
    EXPECT_EQ(2, a.block.bytesPerFrame);
    EXPECT_EQ(nullptr, b.block.data);
    EXPECT_EQ(0, b.block.frames);
    EXPECT_EQ(2, b.block.bytesPerFrame);
}

TEST(TextBuilderTest, AppendMeasuresOrPadsAndGrowsByDoubling)
{
    TTextBuilder<10> text;
    EXPECT_EQ(10, text.GetCapacity());
    // A null text with a count pads that many spaces; -1 measures the text; a count of 0, or null
    // with a negative count, appends nothing.
    EXPECT_EQ(3, text.Append(nullptr, 3));
    EXPECT_EQ(3, text.Append("abc", -1));
    EXPECT_STREQ("   abc", text.GetText());
    EXPECT_EQ(0, text.Append("x", 0));
    EXPECT_EQ(0, text.Append(nullptr, -4));
    EXPECT_EQ(2, text.Append("de", 2));
    EXPECT_EQ(8, text.GetLength());
    // 8 + 5 = 13 characters exceed the capacity of 10, which doubles to 20.
    EXPECT_EQ(5, text.Append("fghij", 5));
    EXPECT_EQ(20, text.GetCapacity());
    EXPECT_STREQ("   abcdefghij", text.GetText());
}

TEST(TextBuilderTest, AppendFormatMakesRoomForTheHintAndCutsLongerTexts)
{
    TTextBuilder<4> text;
    // The hint of 8 exceeds the capacity of 4, so room is made first and the capacity becomes 9,
    // one more than the hint; 12345 fits and is kept whole.
    EXPECT_EQ(5, text.AppendFormat(8, "%d", 12345));
    EXPECT_STREQ("12345", text.GetText());
    EXPECT_EQ(9, text.GetCapacity());

    TTextBuilder<8> small;
    const std::string longText(100, 'y');
    // The formatted text is far longer than both the hint of 3 and the capacity of 8.
    const int32_t appended = small.AppendFormat(3, "%s", longText.c_str());
    // Room was made for the hint only; the rest is cut, never overrun.
    EXPECT_GT(appended, 0);
    EXPECT_LT(appended, 100);
    EXPECT_EQ(appended, small.GetLength());
    EXPECT_EQ(std::string(static_cast<size_t>(appended), 'y'), small.GetText());
}
