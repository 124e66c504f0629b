/*
 * Implements the ring over one new[]'d byte block. Positions run from 0 to capacity-1 and wrap to
 * 0. The atomic fill level counts the unread bytes, so equal read and write positions mean empty
 * or full depending on it. The locked Read and the unlocked consumer path share ReadBytes. Write
 * never refuses bytes: on overrun it moves the read position and reports it, while WriteIfRoom
 * refuses anything that does not fit. A buffer of capacity zero holds no block, so its reads and
 * writes return 0 or false.
 */
#include "CZonRingBuffer.h"

#include "CZonScopeTrace.h"
#include "ZonLog.h"

#include <algorithm>
#include <cstring>
#include <new>

ZON_LOG_CHANNEL("CZonRingBuffer");

CZonRingBuffer::CZonRingBuffer(const char* name)
    : m_data(nullptr), m_capacity(0), m_writePosition(0), m_readPosition(0), m_fillLevel(0), m_name(name ? name : ""),
      m_overflowCount(0)
{
}

CZonRingBuffer::~CZonRingBuffer()
{
    FreeLocked();
}

bool CZonRingBuffer::Create(int32_t size)
{
    ZON_SCOPE_TRACE("CZonRingBuffer::Create");
    CZonThreadMutexLock lock(m_mutex);
    // Freed first, so a failed or negative Create leaves an empty buffer with no block.
    FreeLocked();
    if (size < 0)
        return false;
    if (size > 0)
    {
        // The () zero-fills the bytes; nothrow turns an allocation failure into the false result.
        m_data = new (std::nothrow) uint8_t[static_cast<size_t>(size)]();
        if (!m_data)
            return false;
    }
    m_capacity = size;
    return true;
}

void CZonRingBuffer::FreeLocked()
{
    delete[] m_data;
    m_data = nullptr;
    m_capacity = 0;
    m_writePosition = 0;
    m_readPosition = 0;
    m_fillLevel = 0;
}

void CZonRingBuffer::Free()
{
    CZonThreadMutexLock lock(m_mutex);
    FreeLocked();
}

void CZonRingBuffer::Reset()
{
    CZonThreadMutexLock lock(m_mutex);
    if (m_data)
        std::memset(m_data, 0, static_cast<size_t>(m_capacity));
    m_writePosition = 0;
    m_readPosition = 0;
    m_fillLevel = 0;
}

int CZonRingBuffer::Read(void* destination, int32_t count, bool skip)
{
    // Skip passes a null destination; only a real read needs one.
    if (!destination && !skip)
        return 0;
    CZonThreadMutexLock lock(m_mutex);
    return ReadBytes(destination, count, skip);
}

int CZonRingBuffer::ReadUnlocked(void* destination, int32_t count, bool skip)
{
    if (!destination && !skip)
        return 0;
    return ReadBytes(destination, count, skip);
}

int CZonRingBuffer::ReadBytes(void* destination, int32_t count, bool skip)
{
    if (!m_data)
        return 0;
    // Positions and counts are computed in 64 bits: a count near the
    // 32-bit limit must not overflow a position.
    const int64_t capacity = m_capacity;
    if (m_readPosition > capacity)
    {
        ZON_WRN("CZonRingBuffer::Read", "<%s> Read pointer out of bounds -> buffer size / read pos %5d / %5d",
                m_name.c_str(), m_capacity, m_readPosition);
        // Brings a read position past the end back by one capacity.
        m_readPosition -= m_capacity;
    }
    const int64_t read = m_readPosition;
    // Never more than one buffer of data, whatever the fill level says.
    const int64_t n = std::min(
        {static_cast<int64_t>(count), static_cast<int64_t>(m_fillLevel.load(std::memory_order_acquire)), capacity});
    if (n <= 0)
        return 0;
    uint8_t* out = static_cast<uint8_t*>(destination);
    // Only a copy ending before the end stays straight. A copy ending exactly at the end takes the
    // wrap branch, whose second copy is empty. Example: capacity 8, read 6, n 2: tail 2, and the
    // read position becomes 0.
    if (read + n < capacity)
    {
        if (!skip)
            std::memcpy(out, m_data + read, static_cast<size_t>(n));
        m_readPosition = static_cast<int32_t>(read + n);
    }
    else
    {
        const int64_t tail = capacity - read;
        if (!skip)
        {
            std::memcpy(out, m_data + read, static_cast<size_t>(tail));
            std::memcpy(out + tail, m_data, static_cast<size_t>(n - tail));
        }
        m_readPosition = static_cast<int32_t>(n - tail);
    }
    // Released: the producer reuses the room only after the bytes are read.
    m_fillLevel.fetch_sub(static_cast<int32_t>(n), std::memory_order_acq_rel);
    return static_cast<int>(n);
}

bool CZonRingBuffer::WriteIfRoom(const void* source, int32_t count)
{
    if (!source || !m_data || count < 0)
        return false;
    const int64_t capacity = m_capacity;
    const int64_t n = count;
    // Free room is the capacity minus the unread bytes. With capacity 8 and 5 unread, 3 bytes fit
    // and 4 are refused.
    if (n > capacity - m_fillLevel.load(std::memory_order_acquire))
        return false;
    if (n == 0)
        return true;
    const uint8_t* in = static_cast<const uint8_t*>(source);
    const int64_t write = m_writePosition;
    if (write + n < capacity)
    {
        std::memcpy(m_data + write, in, static_cast<size_t>(n));
        m_writePosition = static_cast<int32_t>(write + n);
    }
    else
    {
        const int64_t first = capacity - write;
        std::memcpy(m_data + write, in, static_cast<size_t>(first));
        std::memcpy(m_data, in + first, static_cast<size_t>(n - first));
        m_writePosition = static_cast<int32_t>(n - first);
    }
    // Released: the consumer reads the bytes only after they are stored.
    m_fillLevel.fetch_add(static_cast<int32_t>(n), std::memory_order_acq_rel);
    return true;
}

int CZonRingBuffer::Skip(int32_t count)
{
    return Read(nullptr, count, true);
}

int CZonRingBuffer::Write(const void* source, int32_t count, bool* overflow, bool discardHalf)
{
    if (!source)
        return 0;
    CZonThreadMutexLock lock(m_mutex);
    if (!m_data)
        return 0;
    // Positions and counts are computed in 64 bits: a count near the
    // 32-bit limit must not take the straight-copy branch.
    const int64_t n = std::max<int64_t>(count, 0);
    const int64_t capacity = m_capacity;
    const uint8_t* in = static_cast<const uint8_t*>(source);
    const int64_t write = m_writePosition;
    const int64_t read = m_readPosition;
    bool overrun = false;
    int64_t stored = 0;
    if (write + n < capacity)
    {
        std::memcpy(m_data + write, in, static_cast<size_t>(n));
        // Overrun when unread data exists and the read position lies in the span just written,
        // [write, write+n). Example: write 2, n 3, read 4 with data unread: overrun.
        overrun = m_fillLevel.load() > 0 && write <= read && read < write + n;
        m_writePosition = static_cast<int32_t>(write + n);
        stored = n;
    }
    else
    {
        // Wraps; of more than a buffer only the last capacity bytes count.
        const int64_t skip = n > capacity ? n - capacity : 0;
        const int64_t first = capacity - write;
        const int64_t second = n - skip - first;
        std::memcpy(m_data + write, in + skip, static_cast<size_t>(first));
        std::memcpy(m_data, in + skip + first, static_cast<size_t>(second));
        // When read is at or after write, the written span runs to the end, so that read position
        // is overrun. When read is before write, it is hit only below second.
        overrun = m_fillLevel.load() > 0 && (write <= read ? read < capacity : read < second);
        m_writePosition = static_cast<int32_t>(second);
        stored = n - skip;
    }
    // The fill level is bounded by the capacity: after an overwrite the
    // buffer counts as full, and later writes cannot make it fuller.
    m_fillLevel.store(static_cast<int32_t>(std::min<int64_t>(m_fillLevel.load() + stored, capacity)));
    if (overrun)
    {
        m_fillLevel.store(m_capacity);
        if (discardHalf)
        {
            // Keeps capacity/2 unread bytes, the newest ones, ending at the write position.
            // Example: capacity 8 and write position 2 give read position 6.
            m_fillLevel.store(m_capacity / 2);
            int64_t resume = static_cast<int64_t>(m_writePosition) + m_capacity / 2;
            if (resume > capacity)
                resume -= capacity;
            m_readPosition = static_cast<int32_t>(resume);
            const int32_t before = m_overflowCount++;
            // Warns on the 1st, 31st, 61st and later overflows in that series, printing the count
            // after the increment.
            if (before % 30 == 0)
                ZON_WRN("CZonRingBuffer::Write", "<%s> WARNING: Discarded half buffer on overflow <LOGCOUNT: %d>",
                        m_name.c_str(), m_overflowCount);
        }
        else
        {
            // Read resumes at the first byte of this write; the fill level stays at the full
            // capacity. Example: write position 2 after storing 4 bytes in capacity 8 gives 6.
            int64_t resume = static_cast<int64_t>(m_writePosition) - stored;
            if (resume < 0)
                resume += capacity;
            m_readPosition = static_cast<int32_t>(resume);
        }
    }
    if (overflow)
        *overflow = overrun;
    // At most the capacity, also for a longer input.
    return static_cast<int>(stored);
}

int32_t CZonRingBuffer::GetCapacity()
{
    CZonThreadMutexLock lock(m_mutex);
    return m_capacity;
}

int32_t CZonRingBuffer::GetFillLevel()
{
    CZonThreadMutexLock lock(m_mutex);
    return m_fillLevel.load();
}

int32_t CZonRingBuffer::GetReadPosition()
{
    CZonThreadMutexLock lock(m_mutex);
    return m_readPosition;
}

int32_t CZonRingBuffer::GetWritePosition()
{
    CZonThreadMutexLock lock(m_mutex);
    return m_writePosition;
}

int32_t CZonRingBuffer::GetOverflowCount()
{
    CZonThreadMutexLock lock(m_mutex);
    return m_overflowCount;
}
