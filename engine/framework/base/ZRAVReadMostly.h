#pragma once

// A value that audio threads read on every buffer and that changes only
// when a unit is set up or torn down (its pins, a pin's queue, the
// receivers of an output pin). Readers take no lock: they count themselves
// in, read the current copy and count themselves out. A writer puts a new
// copy in place and waits until no reader can still be reading the old one
// before it destroys it.
//
// Any thread may read and write; writers are serialised among themselves.
// A reader must not write the same value from inside its read (the writer
// would wait for itself), and a read should be short: writers spin on it.

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

template <class T>
class ZRAVReadMostly
{
public:
    ZRAVReadMostly() : m_current(new T()) {}
    explicit ZRAVReadMostly(T value) : m_current(new T(std::move(value))) {}
    ~ZRAVReadMostly() { delete m_current.load(std::memory_order_relaxed); }

    ZRAVReadMostly(const ZRAVReadMostly&) = delete;
    ZRAVReadMostly& operator=(const ZRAVReadMostly&) = delete;

    // Runs read on the current copy and returns what it returns.
    template <class Reader>
    auto Read(Reader&& read) const
    {
        m_readers.fetch_add(1, std::memory_order_seq_cst);
        struct Leave
        {
            std::atomic<int32_t>& readers;
            ~Leave() { readers.fetch_sub(1, std::memory_order_release); }
        } leave{m_readers};
        return read(static_cast<const T&>(*m_current.load(std::memory_order_seq_cst)));
    }

    // A copy of the current value.
    T Get() const
    {
        return Read([](const T& value) { return value; });
    }

    void Set(T value)
    {
        std::lock_guard<std::mutex> hold(m_writeMutex);
        T* old = m_current.exchange(new T(std::move(value)), std::memory_order_seq_cst);
        // A reader that may hold the old copy counted itself in before it
        // loaded it; once the count has been seen at 0 no such reader is left.
        while (m_readers.load(std::memory_order_acquire) != 0)
            std::this_thread::yield();
        delete old;
    }

private:
    std::atomic<T*> m_current;
    mutable std::atomic<int32_t> m_readers{0};
    std::mutex m_writeMutex;
};
