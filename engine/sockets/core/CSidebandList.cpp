/*
 * Keeps sideband entries in a doubly linked list sorted by position. Each node is owned by its
 * predecessor's counted next pointer, and the head node by m_head; previous and m_tail are plain
 * pointers into that chain. Every insertion goes through Add, which fills a node (the spare left
 * by Clear, else a new one) and hands it to Link to splice it in after any equal positions. Range,
 * AddRange and AddAll copy entries out by walking from the head. When a list copies from itself,
 * it takes a Range snapshot first.
 */
#include "CSidebandList.h"

#include "ZonResult.h"

#include <cmath>
#include <limits>

CSidebandList::CSidebandList(const CSidebandEntry* entries, int32_t count)
{
    // A null array adds nothing whatever the count; a count of 0 or less adds nothing either.
    for (int32_t i = 0; entries != nullptr && i < count; ++i)
    {
        Add(entries[i]);
    }
}

CSidebandList::~CSidebandList()
{
    Clear();
}

CSidebandList::CSidebandList(CSidebandList&& other) noexcept
    : m_head(std::move(other.m_head)), m_tail(other.m_tail), m_count(other.m_count), m_cursor(other.m_cursor)
{
    // The head is taken over by the move; the tail and count are reset here so the other list
    // reads as empty, while it keeps its spare.
    other.m_tail = nullptr;
    other.m_count = 0;
}

CSidebandList& CSidebandList::operator=(CSidebandList&& other) noexcept
{
    if (this != &other)
    {
        // This list's old nodes go first (one may become its spare); the other list's spare is not
        // taken over.
        Clear();
        m_head = std::move(other.m_head);
        m_tail = other.m_tail;
        m_count = other.m_count;
        m_cursor = other.m_cursor;
        other.m_tail = nullptr;
        other.m_count = 0;
    }
    return *this;
}

void CSidebandList::Add(const CSidebandEntry& entry)
{
    CCountedPtr<CSidebandListItem> item;
    if (m_spare)
    {
        // Emptied by Clear: no next, no previous, no tag.
        item = std::move(m_spare);
        item->tag = entry.tag;
        item->position = entry.position;
        item->extra = entry.extra;
    }
    else
    {
        item = new CSidebandListItem(entry);
    }
    Link(std::move(item));
}

void CSidebandList::Add(CSidebandEntry&& entry)
{
    CCountedPtr<CSidebandListItem> item;
    if (m_spare)
    {
        // The tag is taken over: no count of it is taken and given back.
        item = std::move(m_spare);
        item->tag = std::move(entry.tag);
        item->position = entry.position;
        item->extra = entry.extra;
    }
    else
    {
        // The constructor takes a const entry, so here the tag is copied, not taken over.
        item = new CSidebandListItem(entry);
    }
    Link(std::move(item));
}

void CSidebandList::Link(CCountedPtr<CSidebandListItem> item)
{
    // The node is handed on, not copied, into its place.
    if (!m_head)
    {
        // First node: it is both head and tail.
        m_tail = item.Get();
        m_head = std::move(item);
    }
    else if (item->position < m_head->position)
    {
        // Only a position strictly below the head's goes in front, so an equal position falls
        // through and lands after the head's equals.
        m_head->previous = item.Get();
        item->next = std::move(m_head);
        m_head = std::move(item);
    }
    else
    {
        // Appending in order is the common case: walk from the tail.
        CSidebandListItem* after = m_tail;
        // Stops at the last node whose position is not greater, which keeps insertion order among
        // equals: with 10,20,20,30, adding 20 steps back from 30 to the second 20 and goes after
        // it. It cannot pass the head, whose position is not above the item's.
        while (after->position > item->position)
        {
            after = after->previous;
        }
        item->previous = after;
        if (after->next)
        {
            after->next->previous = item.Get();
        }
        else
        {
            m_tail = item.Get();
        }
        // The raw pointers to the node are taken above, before these two moves hand its ownership
        // to after->next.
        item->next = std::move(after->next);
        after->next = std::move(item);
    }
    ++m_count;
}

void CSidebandList::AddAll(const CSidebandList& list)
{
    // Walking this list while adding to it would keep meeting the nodes just added, so a snapshot
    // is added instead.
    if (&list == this)
    {
        CSidebandList copy = Range(std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
        AddAll(copy);
        return;
    }
    for (const CSidebandListItem* item = list.m_head.Get(); item != nullptr; item = item->next.Get())
    {
        Add(item->GetEntry());
    }
}

void CSidebandList::AddRange(const CSidebandList& list, int64_t from, int64_t to)
{
    if (&list == this)
    {
        CSidebandList copy = Range(from, to);
        AddAll(copy);
        return;
    }
    for (const CSidebandListItem* item = list.m_head.Get(); item != nullptr; item = item->next.Get())
    {
        // The source is sorted, so the first position at or past to ends the walk: from 5 to 10
        // over 3,5,9,10 adds 5 and 9.
        if (item->position >= to)
        {
            break;
        }
        if (item->position >= from)
        {
            Add(item->GetEntry());
        }
    }
}

void CSidebandList::Clear()
{
    // Unlink one item at a time: releasing the head of a long chain in one go
    // would recurse once per item.
    CCountedPtr<CSidebandListItem> item = std::move(m_head);
    while (item)
    {
        CCountedPtr<CSidebandListItem> next = std::move(item->next);
        // Only one node is kept, and only if nobody else references it, since refilling a shared
        // node would change what its other holders see; the rest are released when item is
        // reassigned.
        if (!m_spare && item->GetRefCount() == 1)
        {
            // Its tag goes now, as it would with the node.
            item->tag.Release();
            item->previous = nullptr;
            m_spare = std::move(item);
        }
        item = std::move(next);
    }
    m_tail = nullptr;
    m_count = 0;
}

void CSidebandList::Assign(const CSidebandList& list)
{
    if (&list != this)
    {
        Clear();
        AddAll(list);
    }
}

CSidebandEntry CSidebandList::GetAt(int32_t index) const
{
    if (index < 0 || index >= m_count)
    {
        return CSidebandEntry{};
    }
    const CSidebandListItem* item = m_head.Get();
    // Walks from the head, so the cost grows with the index.
    for (int32_t i = 0; i < index && item != nullptr; ++i)
    {
        item = item->next.Get();
    }
    return item != nullptr ? item->GetEntry() : CSidebandEntry{};
}

CSidebandEntry CSidebandList::FindAtOrBefore(int64_t position) const
{
    // Walking from the tail returns the latest added of equal positions: over 10,20,30, position
    // 25 gives 20, and 5 gives an empty entry.
    for (const CSidebandListItem* item = m_tail; item != nullptr; item = item->previous)
    {
        if (item->position <= position)
        {
            return item->GetEntry();
        }
    }
    return CSidebandEntry{};
}

CSidebandList CSidebandList::Range(int64_t from, int64_t to) const
{
    CSidebandList range;
    for (const CSidebandListItem* item = m_head.Get(); item != nullptr; item = item->next.Get())
    {
        if (item->position >= to)
        {
            break;
        }
        if (item->position >= from)
        {
            range.Add(item->GetEntry());
        }
    }
    return range;
}

int64_t CSidebandList::CopyRangeTo(CSidebandList& destination, int64_t frames, int64_t& position)
{
    if (position == kPositionNone)
    {
        position = m_cursor;
    }
    const int64_t end = position + frames;
    if (&destination != this)
    {
        // The destination is emptied first, so it ends with only this range.
        destination.Clear();
        destination.AddRange(*this, position, end);
    }
    else
    {
        // The range is copied out before Clear, which would otherwise drop the source of the copy.
        CSidebandList range = Range(position, end);
        Clear();
        AddAll(range);
    }
    // The cursor moves by frames however many entries were found: cursor 100 and 50 frames copy
    // [100,150) and leave the cursor at 150.
    m_cursor = end;
    return frames;
}

void CSidebandList::PopHead()
{
    // Callers keep the list non-empty; old holds the node until return, after its next was moved
    // into the head.
    CCountedPtr<CSidebandListItem> old = std::move(m_head);
    m_head = std::move(old->next);
    if (m_head)
    {
        m_head->previous = nullptr;
    }
    else
    {
        m_tail = nullptr;
    }
    --m_count;
}

void CSidebandList::PopTail()
{
    CSidebandListItem* before = m_tail->previous;
    if (before == nullptr)
    {
        // The only node is owned by m_head, not by a predecessor.
        PopHead();
        return;
    }
    m_tail = before;
    // before->next owned the tail node, so releasing it destroys that node.
    before->next.Release();
    --m_count;
}

void CSidebandList::Trim(int64_t from, int64_t to)
{
    // Over 3,5,9,12, Trim(5,10) leaves 5 and 9.
    while (m_head && m_head->position < from)
    {
        PopHead();
    }
    while (m_tail != nullptr && m_tail->position >= to)
    {
        PopTail();
    }
}

double CSidebandList::Rescale(int64_t offset, double ratio)
{
    if (ratio < 0.0)
    {
        ZonResult_ThrowIfFailed(kSocketErrParameter);
        return 1.0;
    }
    double product = 1.0;
    auto rescale = [&](CSidebandListItem* item)
    {
        // product lives outside the lambda so the return value is the last product computed.
        product = static_cast<double>(item->position) * ratio;
        // Out-of-range products saturate instead of overflowing.
        double whole = std::trunc(product);
        // The negated test also sends NaN to the lower bound; both bounds lie inside the int64
        // range.
        if (!(whole > -9.2e18))
        {
            whole = -9.2e18;
        }
        else if (whole > 9.2e18)
        {
            whole = 9.2e18;
        }
        item->position = static_cast<int64_t>(whole) + offset;
    };
    // Walk against the direction positions move, so none passes its
    // neighbours during the walk.
    if (ratio > 1.0 || (ratio == 1.0 && offset > 0))
    {
        for (CSidebandListItem* item = m_tail; item != nullptr; item = item->previous)
        {
            rescale(item);
        }
    }
    else
    {
        // With ratio 0.5 and offset 0, 10,20,30 become 5,10,15, and 15 is returned.
        for (CSidebandListItem* item = m_head.Get(); item != nullptr; item = item->next.Get())
        {
            rescale(item);
        }
    }
    return product;
}
