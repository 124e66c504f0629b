#pragma once

// A lock-free stack of indices 0 .. capacity-1 (a Treiber stack over an
// array of links). The head carries a counter that every change moves on,
// so a pop that raced with a pop and a push of the same index cannot take a
// stale link. Each index is on the stack at most once: the caller pushes an
// index only after it popped it or made it.
//
// Any thread may push and pop; nothing waits and nothing allocates after
// construction.

#include <atomic>
#include <cstdint>
#include <memory>

class ZRAVLockFreeStack
{
public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    explicit ZRAVLockFreeStack(uint32_t capacity) : m_capacity(capacity), m_links(new std::atomic<uint32_t>[capacity])
    {
        for (uint32_t i = 0; i < capacity; ++i)
            m_links[i].store(kNone, std::memory_order_relaxed);
    }

    ZRAVLockFreeStack(const ZRAVLockFreeStack&) = delete;
    ZRAVLockFreeStack& operator=(const ZRAVLockFreeStack&) = delete;

    uint32_t GetCapacity() const { return m_capacity; }

    void Push(uint32_t index)
    {
        uint64_t head = m_head.load(std::memory_order_relaxed);
        for (;;)
        {
            m_links[index].store(IndexOf(head), std::memory_order_relaxed);
            const uint64_t next = Make(index, CountOf(head) + 1);
            if (m_head.compare_exchange_weak(head, next, std::memory_order_release, std::memory_order_relaxed))
                return;
        }
    }

    // False when the stack is empty.
    bool Pop(uint32_t& index)
    {
        uint64_t head = m_head.load(std::memory_order_acquire);
        for (;;)
        {
            const uint32_t top = IndexOf(head);
            if (top == kNone)
                return false;
            // The link may be stale when another thread took the top
            // meanwhile; the counter then makes the exchange fail.
            const uint32_t below = m_links[top].load(std::memory_order_relaxed);
            const uint64_t next = Make(below, CountOf(head) + 1);
            if (m_head.compare_exchange_weak(head, next, std::memory_order_acquire, std::memory_order_acquire))
            {
                index = top;
                return true;
            }
        }
    }

    // Empties the stack; only while nobody else pushes or pops.
    void Clear() { m_head.store(Make(kNone, 0), std::memory_order_release); }

    bool IsEmpty() const { return IndexOf(m_head.load(std::memory_order_acquire)) == kNone; }

private:
    static uint32_t IndexOf(uint64_t head) { return static_cast<uint32_t>(head); }
    static uint32_t CountOf(uint64_t head) { return static_cast<uint32_t>(head >> 32); }
    static uint64_t Make(uint32_t index, uint32_t count) { return (static_cast<uint64_t>(count) << 32) | index; }

    const uint32_t m_capacity;
    std::unique_ptr<std::atomic<uint32_t>[]> m_links;
    std::atomic<uint64_t> m_head{Make(kNone, 0)};
};
