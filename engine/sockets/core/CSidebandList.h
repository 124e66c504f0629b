#pragma once

// Entries that belong to particular frames (above all their time stamps),
// kept beside the frames as a list sorted by stream position. Entries with
// equal positions stay in the order they were added. A list belongs to one
// request or socket and is used by the thread driving that chain.

#include "CBitstreamTag.h"
#include "CCountedObject.h"
#include "CSocketObjectCache.h"
#include "SocketResults.h"

#include <cstdint>

// One entry, copied in and out of lists; the tag is shared, not copied.
struct CSidebandEntry
{
    CCountedPtr<CBitstreamTag> tag;
    int64_t position = kPositionNone;
    // Carried unchanged through every list operation.
    int64_t extra = 0;
};

// A node of a list; kept alive by its predecessor's next (or the head).
class CSidebandListItem : public virtual CCountedObject
{
public:
    MIXORA_SOCKET_OBJECT_CACHE
    CSidebandListItem(const CSidebandEntry& entry) : tag(entry.tag), position(entry.position), extra(entry.extra) {}

    CSidebandEntry GetEntry() const { return CSidebandEntry{tag, position, extra}; }

    CCountedPtr<CBitstreamTag> tag;
    int64_t position;
    int64_t extra;
    CCountedPtr<CSidebandListItem> next;
    CSidebandListItem* previous = nullptr;
};

class CSidebandList
{
public:
    CSidebandList() = default;
    // A list holding the given entries (added in turn, so sorted).
    CSidebandList(const CSidebandEntry* entries, int32_t count);
    ~CSidebandList();
    CSidebandList(CSidebandList&& other) noexcept;
    CSidebandList& operator=(CSidebandList&& other) noexcept;
    CSidebandList(const CSidebandList&) = delete;
    CSidebandList& operator=(const CSidebandList&) = delete;

    // Inserts a copy of the entry at its sorted place, after entries with
    // the same position.
    void Add(const CSidebandEntry& entry);
    // The same, taking over the entry's tag.
    void Add(CSidebandEntry&& entry);
    void AddAll(const CSidebandList& list);
    // The other list's entries with from <= position < to.
    void AddRange(const CSidebandList& list, int64_t from, int64_t to);
    void Clear();
    // Clear and AddAll, unless it is this list.
    void Assign(const CSidebandList& list);

    // The index-th entry from the head; {null, kPositionNone, 0} outside.
    CSidebandEntry GetAt(int32_t index) const;
    // The last entry at or before the position; empty when none.
    CSidebandEntry FindAtOrBefore(int64_t position) const;
    // Copies of the entries with from <= position < to.
    CSidebandList Range(int64_t from, int64_t to) const;
    // Replaces the destination's content by the entries of
    // [position, position + frames); kPositionNone means the cursor (and is
    // replaced by it). The cursor moves to position + frames. Returns frames.
    int64_t CopyRangeTo(CSidebandList& destination, int64_t frames, int64_t& position);
    int64_t CopyRangeTo(CSidebandList& destination, int64_t frames, const int64_t& position = kPositionNone)
    {
        int64_t p = position;
        return CopyRangeTo(destination, frames, p);
    }
    // Drops entries before from and at or after to.
    void Trim(int64_t from, int64_t to);
    // Every position p becomes trunc(p x ratio) + offset. Raises
    // kSocketErrParameter for a negative ratio. Returns the last product
    // computed (1 for an empty list).
    double Rescale(int64_t offset, double ratio);

    int32_t GetCount() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    int64_t GetCursor() const { return m_cursor; }
    void SetCursor(int64_t cursor) { m_cursor = cursor; }
    const CSidebandListItem* GetHead() const { return m_head.Get(); }
    const CSidebandListItem* GetTail() const { return m_tail; }

private:
    // Puts the filled node at its sorted place.
    void Link(CCountedPtr<CSidebandListItem> item);
    void PopHead();
    void PopTail();

    CCountedPtr<CSidebandListItem> m_head;
    // One node that Clear unlinked while nobody else held it, emptied and
    // kept for the next Add: a list filled and cleared once per transfer
    // then makes no node. Stays with this list when the list is moved.
    CCountedPtr<CSidebandListItem> m_spare;
    CSidebandListItem* m_tail = nullptr;
    int32_t m_count = 0;
    int64_t m_cursor = 0;
};
