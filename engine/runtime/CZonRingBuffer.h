#pragma once

// A named, fixed-capacity circular byte store with its own lock, written by
// a producer and drained by a consumer. It never blocks and never grows: a
// write that reaches unread data is accepted, and the oldest data is given up
// by the policy the writer picks per call. Every operation holds the
// buffer's mutex, so producer and consumer may run on different threads.
//
// The producer's WriteIfRoom and the consumer's ReadUnlocked take no lock:
// one producer and one consumer may use them at the same time, each on its
// own side of the store (the fill level is the only value both change, and
// it changes atomically). The caller keeps them apart from every other
// operation, which may move both sides.

#include "ZonThreadMutex.h"

#include <atomic>
#include <cstdint>
#include <string>

class CZonRingBuffer
{
public:
    explicit CZonRingBuffer(const char* name);
    virtual ~CZonRingBuffer();
    CZonRingBuffer(const CZonRingBuffer&) = delete;
    CZonRingBuffer& operator=(const CZonRingBuffer&) = delete;

    // Replaces any data by size zeroed bytes. False when size is negative or
    // the bytes cannot be allocated; the buffer is then empty.
    bool Create(int32_t size);
    void Free();
    // Zeroes the data and empties the buffer; the overflow count stays.
    void Reset();

    // Copies up to count unread bytes into destination, or with skip set
    // only consumes them. Returns the number of bytes taken.
    int Read(void* destination, int32_t count, bool skip = false);
    int Skip(int32_t count);
    // Stores the bytes (of more than the capacity, only the last capacity
    // bytes) and returns how many were stored. overflow (when given) tells
    // whether unread data was overrun. On overrun, discardHalf keeps half a
    // buffer of the newest data; otherwise reading resumes at the first byte
    // just written.
    int Write(const void* source, int32_t count, bool* overflow, bool discardHalf);

    // The producer side: stores the bytes only when they fit in the free
    // room, without reaching unread data; false (nothing stored) otherwise.
    bool WriteIfRoom(const void* source, int32_t count);
    // The consumer side: Read (or Skip) without the mutex.
    int ReadUnlocked(void* destination, int32_t count, bool skip);
    // Read without the mutex (either side).
    int32_t GetFillLevelUnlocked() const { return m_fillLevel.load(std::memory_order_acquire); }
    int32_t GetCapacityUnlocked() const { return m_capacity; }

    int32_t GetCapacity();
    int32_t GetFillLevel();
    int32_t GetReadPosition();
    int32_t GetWritePosition();
    int32_t GetOverflowCount();
    const std::string& GetName() const { return m_name; }

private:
    void FreeLocked();
    int ReadBytes(void* destination, int32_t count, bool skip);

    CZonThreadMutex m_mutex;
    uint8_t* m_data;
    int32_t m_capacity;
    int32_t m_writePosition;
    int32_t m_readPosition;
    std::atomic<int32_t> m_fillLevel;
    std::string m_name;
    int32_t m_overflowCount;
};
