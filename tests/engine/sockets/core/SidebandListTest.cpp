/*
 * Checks CSidebandList, a position-sorted list of CSidebandEntry values (tag, position, extra)
 * linked forwards through next and backwards through previous, and the CBitstreamTagPTS time-stamp
 * tag such entries carry. The helpers build entries and read positions in both directions, so a
 * list whose two directions disagree fails the equality checks. The list tests cover sorted
 * insertion that keeps equal positions in order, lookups outside the list, copying from the
 * cursor, ranges, trimming, rescaling, tag reference counts across copies and clears, and release
 * of a long list. The tag tests cover Shift, Reset and the text Dump writes.
 */
#include "CBitstreamTag.h"
#include "CSidebandList.h"
#include "SocketResults.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace
{
// The tag is read back through tag.Get(), so the entry holds it as a counted pointer. The
// reference counts checked below rely on this returned temporary being gone once Add has taken its
// copy.
CSidebandEntry EntryAt(int64_t position, int64_t extra = 0, CBitstreamTag* tag = nullptr)
{
    CSidebandEntry entry;
    entry.tag = tag;
    entry.position = position;
    entry.extra = extra;
    return entry;
}

std::vector<int64_t> Positions(const CSidebandList& list)
{
    std::vector<int64_t> positions;
    // Follows next from the head until it reaches null; previous links are not used here.
    for (const CSidebandListItem* item = list.GetHead(); item != nullptr; item = item->next.Get())
    {
        positions.push_back(item->position);
    }
    return positions;
}

// Walks backwards too, so broken previous links show.
std::vector<int64_t> PositionsFromTail(const CSidebandList& list)
{
    std::vector<int64_t> positions;
    for (const CSidebandListItem* item = list.GetTail(); item != nullptr; item = item->previous)
    {
        // Inserting at the front turns the tail-to-head walk back into head-to-tail order, so the
        // result compares directly with Positions.
        positions.insert(positions.begin(), item->position);
    }
    return positions;
}

std::string DumpOf(const CBitstreamTag& tag)
{
    TTextBuilder<16> text;
    // The dumped text lists the tag's time stamps, scale, flags and position, so comparing two
    // dumps compares all of those at once.
    tag.Dump(text);
    return text.GetText();
}

using Positions_t = std::vector<int64_t>;
} // namespace

// Adds 5, 3, 5, 7, 1, 6 with extras 1 to 6. The result is 1, 3, 5, 5, 6, 7, and the two 5s stay in
// insertion order: extra 1 is at index 2, before extra 3 at index 3.
TEST(SidebandListTest, EntriesAreSortedAndEqualPositionsKeepTheirOrder)
{
    CSidebandList list;
    list.Add(EntryAt(5, 1));
    list.Add(EntryAt(3, 2));
    list.Add(EntryAt(5, 3));
    list.Add(EntryAt(7, 4));
    list.Add(EntryAt(1, 5));
    list.Add(EntryAt(6, 6));
    EXPECT_EQ((Positions_t{1, 3, 5, 5, 6, 7}), Positions(list));
    EXPECT_EQ(Positions(list), PositionsFromTail(list));
    EXPECT_EQ(6, list.GetCount());
    EXPECT_EQ(1, list.GetAt(2).extra);
    EXPECT_EQ(3, list.GetAt(3).extra);

    // An index past the end or below zero returns an empty entry, with position kPositionNone and
    // no tag, instead of throwing.
    EXPECT_EQ(kPositionNone, list.GetAt(6).position);
    EXPECT_EQ(kPositionNone, list.GetAt(-1).position);
    EXPECT_EQ(nullptr, list.GetAt(6).tag.Get());
    // Among equal positions FindAtOrBefore returns the last one (extra 3). A position before the
    // first entry gives kPositionNone.
    EXPECT_EQ(3, list.FindAtOrBefore(5).extra);
    EXPECT_EQ(6, list.FindAtOrBefore(6).position);
    EXPECT_EQ(kPositionNone, list.FindAtOrBefore(0).position);
}

TEST(SidebandListTest, CopyRangeToContinuesAtTheCursor)
{
    CSidebandList list;
    // Nine entries, from 0 to 1920 in steps of 240.
    for (int64_t p = 0; p < 2000; p += 240)
    {
        list.Add(EntryAt(p));
    }
    list.SetCursor(480);
    CSidebandList destination;
    destination.Add(EntryAt(99999));
    int64_t position = kPositionNone;
    // With the cursor at 480 and a length of 480, the copy takes the entries in [480, 960), which
    // are 480 and 720. It reports the start in position and returns the length. The destination's
    // earlier 99999 entry does not survive, so the copy replaces rather than appends, and the
    // cursor moves on to 960.
    EXPECT_EQ(480, list.CopyRangeTo(destination, 480, position));
    EXPECT_EQ(480, position);
    EXPECT_EQ((Positions_t{480, 720}), Positions(destination));
    EXPECT_EQ(960, list.GetCursor());
    // The source keeps its entries.
    EXPECT_EQ(9, list.GetCount());
}

TEST(SidebandListTest, RangeAddRangeAndAssign)
{
    CSidebandList list;
    for (int64_t p : {10, 20, 30, 40})
    {
        list.Add(EntryAt(p));
    }
    // Range is half-open, so 40 is left out and the result is 20 and 30. AddRange from 15 to 35
    // picks the same two.
    EXPECT_EQ((Positions_t{20, 30}), Positions(list.Range(20, 40)));
    CSidebandList other;
    other.AddRange(list, 15, 35);
    // Adding a list to itself copies each entry once, giving 20, 20, 30, 30, so AddAll must not go
    // on to read the entries it has just added. Assigning a list to itself keeps its four entries.
    other.AddAll(other);
    EXPECT_EQ((Positions_t{20, 20, 30, 30}), Positions(other));
    other.Assign(other);
    EXPECT_EQ(4, other.GetCount());
    other.Assign(list);
    EXPECT_EQ(Positions(list), Positions(other));

    const CSidebandEntry initial[] = {EntryAt(9), EntryAt(2)};
    // The array constructor sorts as Add does: 9, 2 becomes 2, 9.
    CSidebandList built(initial, 2);
    EXPECT_EQ((Positions_t{2, 9}), Positions(built));
}

TEST(SidebandListTest, TrimDropsBothEnds)
{
    CSidebandList list;
    for (int64_t p : {50, 100, 150, 200})
    {
        list.Add(EntryAt(p));
    }
    // Trim keeps [100, 200): 50 goes from the front and 200 from the back, and the backward walk
    // shows the previous links still match.
    list.Trim(100, 200);
    EXPECT_EQ((Positions_t{100, 150}), Positions(list));
    EXPECT_EQ(Positions(list), PositionsFromTail(list));
    // A range past every entry empties the list and clears the tail as well as the head.
    list.Trim(500, 600);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(nullptr, list.GetTail());
}

TEST(SidebandListTest, RescaleTruncatesAndAddsTheOffset)
{
    struct Case
    {
        int64_t offset;
        double ratio;
        Positions_t before;
        Positions_t after;
    };
    // Each position becomes offset + p × ratio, truncated. So 3 × 0.5 = 1.5 gives 1, 3 × 2.0 + 10
    // gives 16, 3 × 2.5 = 7.5 gives 7, and offset -3 takes 3 to 0.
    const Case cases[] = {
        {0, 0.5, {2, 3}, {1, 1}},  {10, 2.0, {2, 3}, {14, 16}}, {5, 1.0, {0, 7}, {5, 12}},
        {-3, 1.0, {3, 4}, {0, 1}}, {0, 2.5, {1, 3}, {2, 7}},
    };
    for (const Case& c : cases)
    {
        CSidebandList list;
        for (int64_t p : c.before)
        {
            list.Add(EntryAt(p));
        }
        list.Rescale(c.offset, c.ratio);
        EXPECT_EQ(c.after, Positions(list)) << c.ratio;
    }
    CSidebandList empty;
    // On an empty list Rescale returns 1.0, whatever the ratio.
    EXPECT_EQ(1.0, empty.Rescale(4, 3.0));

    CSidebandList list;
    list.Add(EntryAt(4));
    try
    {
        // A negative ratio throws the int32_t status kSocketErrParameter.
        list.Rescale(0, -1.0);
        FAIL() << "no exception";
    }
    catch (int32_t code)
    {
        EXPECT_EQ(kSocketErrParameter, code);
    }
}

TEST(SidebandListTest, TagsAreSharedAndReleasedWithTheirItems)
{
    // The local pointer holds 1 reference and each list item carrying the tag adds 1, so two lists
    // give 3. Clear drops first's reference, and leaving the block drops second's.
    CCountedPtr<CBitstreamTagPTS> tag(new CBitstreamTagPTS(1000, 1000));
    {
        CSidebandList first;
        CSidebandList second;
        first.Add(EntryAt(0, 0, tag.Get()));
        second.AddAll(first);
        EXPECT_EQ(3, tag->GetRefCount());
        EXPECT_EQ(tag.Get(), second.GetAt(0).tag.Get());
        first.Clear();
        EXPECT_EQ(2, tag->GetRefCount());
    }
    EXPECT_EQ(1, tag->GetRefCount());
}

// A list filled and cleared again and again (as a pull's list is) keeps
// sorting, linking and counting its entries, and lets go of every tag when
// it is cleared, whatever it kept for the next fill. Entries are added as
// copies and as values handed over, in turn: a copy leaves the caller's
// entry as it was, both put the entry's tag in the list.
TEST(SidebandListTest, ClearedAndFilledAgainTheListHoldsOnlyTheNewEntries)
{
    CCountedPtr<CBitstreamTagPTS> earlier(new CBitstreamTagPTS(1, 1));
    CCountedPtr<CBitstreamTagPTS> later(new CBitstreamTagPTS(2, 2));
    CSidebandList list;
    const struct
    {
        Positions_t added;
        Positions_t sorted;
    } rounds[] = {
        {{5}, {5}}, {{9, 3}, {3, 9}}, {{4}, {4}}, {{8, 8, 1}, {1, 8, 8}}, {{}, {}}, {{6}, {6}},
    };
    // Rounds add up to three positions, including a duplicate 8 and an empty round that clears an
    // already empty list. Odd positions carry earlier and even ones carry later. Extra is position
    // × 10, so the checks after sorting show that each entry's fields moved together with its
    // position.
    for (const auto& round : rounds)
    {
        for (size_t i = 0; i < round.added.size(); ++i)
        {
            const int64_t position = round.added[i];
            CSidebandEntry entry = EntryAt(position, position * 10, position % 2 ? earlier.Get() : later.Get());
            // Even indexes add a copy and then check that the caller's entry still holds its tag;
            // odd indexes hand the entry over with std::move.
            if (i % 2 == 0)
            {
                list.Add(entry);
                EXPECT_EQ(position % 2 ? earlier.Get() : later.Get(), entry.tag.Get());
            }
            else
            {
                list.Add(std::move(entry));
            }
        }
        EXPECT_EQ(round.sorted, Positions(list));
        EXPECT_EQ(round.sorted, PositionsFromTail(list));
        EXPECT_EQ(static_cast<int32_t>(round.sorted.size()), list.GetCount());
        for (int32_t i = 0; i < list.GetCount(); ++i)
        {
            const CSidebandEntry entry = list.GetAt(i);
            EXPECT_EQ(entry.position * 10, entry.extra);
            EXPECT_EQ(entry.position % 2 ? earlier.Get() : later.Get(), entry.tag.Get());
        }
        list.Clear();
        EXPECT_TRUE(list.IsEmpty());
        EXPECT_EQ(nullptr, list.GetHead());
        EXPECT_EQ(nullptr, list.GetTail());
        // After Clear only the local pointers remain, so no item or storage kept for the next fill
        // still holds a tag.
        EXPECT_EQ(1, earlier->GetRefCount());
        EXPECT_EQ(1, later->GetRefCount());
    }
    // A list moved away after a clear leaves an empty list that fills as new.
    list.Add(EntryAt(2));
    CSidebandList moved(std::move(list));
    moved.Clear();
    list.Add(EntryAt(7));
    moved.Add(EntryAt(3));
    EXPECT_EQ(Positions_t{7}, Positions(list));
    EXPECT_EQ(Positions_t{3}, Positions(moved));
}

TEST(SidebandListTest, ALongListIsReleasedWithoutDeepRecursion)
{
    CSidebandList list;
    // A hundred thousand items: if releasing them took one nested call per item, this many would
    // be likely to exhaust the stack.
    for (int64_t p = 0; p < 100000; ++p)
    {
        list.Add(EntryAt(p));
    }
    EXPECT_EQ(100000, list.GetCount());
    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
}

TEST(BitstreamTagTest, ShiftMovesPresentTimeStampsOrRefuses)
{
    CBitstreamTagPTS early(5, 5);
    // Shifting 5 by -10 would go below zero, so Shift refuses with false and leaves the PTS, the
    // computed value and the synthesized flag as they were.
    EXPECT_FALSE(early.Shift(-10));
    EXPECT_EQ(5, early.GetPTS());
    EXPECT_EQ(5, early.GetComputed());
    EXPECT_FALSE(early.IsSynthesized());

    CBitstreamTagPTS tag(20, 20);
    // Shifting 20 by -10 moves the PTS, computed and adjusted values to 10. It leaves the absent
    // DTS at -1 and marks the tag synthesized.
    EXPECT_TRUE(tag.Shift(-10));
    EXPECT_EQ(10, tag.GetPTS());
    EXPECT_EQ(10, tag.GetComputed());
    EXPECT_EQ(10, tag.GetAdjusted());
    EXPECT_EQ(-1, tag.GetDTS());
    EXPECT_TRUE(tag.IsSynthesized());

    CBitstreamTagPTS unchanged(7, 7);
    // A zero shift succeeds without marking the tag synthesized.
    EXPECT_TRUE(unchanged.Shift(0));
    EXPECT_FALSE(unchanged.IsSynthesized());

    CBitstreamTagPTS absent(-1, -1);
    // An absent PTS of -1 stays absent, and the call still succeeds.
    EXPECT_TRUE(absent.Shift(-100));
    EXPECT_EQ(-1, absent.GetPTS());

    CBitstreamTagPTS late(INT64_MAX - 1, INT64_MAX - 1);
    // Adding 5 to INT64_MAX - 1 would overflow, so the shift is refused and the PTS is kept.
    EXPECT_FALSE(late.Shift(5));
    EXPECT_EQ(INT64_MAX - 1, late.GetPTS());
}

// A tag reset with a time stamp is the tag a constructor makes with it,
// whatever was done to it before.
TEST(BitstreamTagTest, AResetTagEqualsANewOne)
{
    const struct
    {
        const char* what;
        void (*change)(CBitstreamTagPTS&);
    } changes[] = {
        {"nothing", [](CBitstreamTagPTS&) {}},
        {"PTS set", [](CBitstreamTagPTS& tag) { tag.SetPTS(48000); }},
        {"DTS and position set",
         [](CBitstreamTagPTS& tag)
         {
             tag.SetDTS(47000);
             tag.SetPosition(480);
         }},
        {"marked final", [](CBitstreamTagPTS& tag) { tag.MarkFinal(); }},
        {"shifted (synthesized)", [](CBitstreamTagPTS& tag) { tag.Shift(25); }},
        {"adjusted apart", [](CBitstreamTagPTS& tag) { tag.SetAdjusted(3); }},
    };
    // The stamps include -1 and INT64_MAX to cover the absent and the largest value. Each change
    // is applied to a tag built from 777 and 778 before the reset, and the capture-free lambdas
    // convert to the plain function pointer in the table.
    for (const int64_t stamp : {int64_t{-1}, int64_t{0}, int64_t{10000}, INT64_MAX})
    {
        for (const auto& change : changes)
        {
            CBitstreamTagPTS tag(777, 778);
            change.change(tag);
            tag.Reset(stamp, stamp);
            CBitstreamTagPTS fresh(stamp, stamp);
            EXPECT_EQ(DumpOf(fresh), DumpOf(tag)) << change.what << ", " << stamp;
            EXPECT_EQ(fresh.IsFinal(), tag.IsFinal()) << change.what;
            EXPECT_EQ(fresh.IsSynthesized(), tag.IsSynthesized()) << change.what;
            EXPECT_EQ(fresh.GetScale(), tag.GetScale()) << change.what;
        }
    }
}

TEST(BitstreamTagTest, DumpTexts)
{
    CBitstreamTagPTS tag(1000, 1000);
    // A new tag shows DTS -1, an adjusted value equal to the computed one, scale 90000, position
    // 0, QTS -1 and seed 0. Fin and Synth appear only once they are set.
    EXPECT_EQ("[PTS:1000 DTS:-1 Comp:1000 Adj:1000 Scale:90000 Pos:0 QTS:-1 Seed:0]", DumpOf(tag));

    tag.SetPTS(48000);
    tag.SetDTS(47000);
    tag.SetPosition(480);
    tag.MarkFinal();
    tag.Shift(1);
    // After the shift by 1, both present stamps move: 48000 becomes 48001 and 47000 becomes 47001.
    // Fin and Synth now appear between Scale and Pos.
    EXPECT_EQ("[PTS:48001 DTS:47001 Comp:48001 Adj:48001 Scale:90000 Fin Synth Pos:480 QTS:-1 Seed:0]", DumpOf(tag));

    CTSPlayerComputedPTS computed(-1, 1000000);
    computed.SetAdjusted(12);
    // The computed-only tag dumps just its computed value, its adjustment and its scale, with the
    // second constructor argument showing as Scale.
    EXPECT_EQ("[Comp:-1 Adj:12 Scale:1000000]", DumpOf(computed));

    CBitstreamTag plain;
    // A plain tag has no time-stamp fields, so Dump prints its class name and a 16-digit
    // upper-case hex address, and QueryKind gives 0.
    EXPECT_TRUE(std::regex_match(DumpOf(plain), std::regex(R"(\[Tag:CBitstreamTag@0x[0-9A-F]{16}\])")))
        << DumpOf(plain);
    EXPECT_EQ(0, plain.QueryKind());
}
