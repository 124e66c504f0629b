#pragma once

// The time-stamped unit of data that travels through pins and queues: a RAM
// block with its format, time stamp, duration and name. Always owned through
// shared pointers; several units may hold one buffer at once.
//
// Buffers are made again and again at the packet rate, so a buffer's
// objects are recycled: when the last holder lets go, the memory block goes
// back to the pool and the buffer object, with its memory object and format
// object, waits to be made into a new buffer (ZRAVAudioBuffer). A recycled
// buffer is indistinguishable from a new one.
//
// The producer writes format, time stamp and duration before it hands the
// buffer on; afterwards only a queue rewrites the time stamp, under its own
// lock. The contents are guarded by shared holds (LockBuffer, any number at
// once, from any threads) and the exclusive lock (LockRawBufferRAM,
// recursive for its owner).

#include "ZRAVDuration.h"
#include "ZRAVReadWriteLock.h"
#include "ZRAVResult.h"
#include "ZRAVTimestamp.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class ZRAVBuffer;
class ZRAVBufferRAM;
class ZRAVMediaFormat;

class ZRAVMediaBuffer : public std::enable_shared_from_this<ZRAVMediaBuffer>
{
public:
    virtual ~ZRAVMediaBuffer();

    ZRAVMediaBuffer(const ZRAVMediaBuffer&) = delete;
    ZRAVMediaBuffer& operator=(const ZRAVMediaBuffer&) = delete;

    // 1 for audio.
    virtual int GetMediaType() = 0;
    // False without a format; otherwise the own format's test against other.
    virtual bool IsMediaFormat(const std::shared_ptr<ZRAVMediaFormat>& other);
    // The buffer's own format object; empty when none.
    virtual std::shared_ptr<ZRAVMediaFormat> GetFormat();
    // A new copy of the format into out; ErrNullPointer without a format.
    virtual ZRAVResult CopyFormat(std::shared_ptr<ZRAVMediaFormat>& out);
    // Replaces the format with a full copy of format; ErrNullPointer for an
    // empty argument.
    virtual ZRAVResult SetFormat(const std::shared_ptr<ZRAVMediaFormat>& format);
    // Takes a shared hold and hands out the memory; ErrNotInitialized
    // without memory. End it with UnlockBuffer (any thread).
    virtual ZRAVResult LockBuffer(std::shared_ptr<ZRAVBuffer>& out);
    virtual void UnlockBuffer();

    // LockBuffer with the memory as a RAM block; ErrInvalidCast (hold
    // undone) when it is not one.
    ZRAVResult LockBufferRAM(std::shared_ptr<ZRAVBufferRAM>& out);
    // Takes the exclusive lock, waiting for all shared holds to end;
    // ErrNotInitialized without memory, ErrInvalidCast (lock undone) when
    // the memory is not a RAM block. End it with UnlockRawBuffer on the same
    // thread.
    ZRAVResult LockRawBufferRAM(std::shared_ptr<ZRAVBufferRAM>& out);
    void UnlockRawBuffer();
    // LockBufferRAM and LockRawBufferRAM for a caller that keeps the buffer
    // for the whole hold: out points at the buffer's own RAM block, without
    // a count. False, with nothing held, when the buffer has no RAM block of
    // its own (the calls above then say why).
    bool LockOwnRAM(ZRAVBufferRAM*& out);
    bool LockOwnRawRAM(ZRAVBufferRAM*& out);
    // The buffer's own RAM block without a lock, for the holder of the only
    // reference to the buffer (bufferUseCount is its use count) while
    // nobody else holds the block either, as after a renewal: no other
    // thread can reach either, so there is nothing to lock against. False,
    // and nothing handed out, when that is not so (lock the buffer then).
    bool UnsharedRAM(long bufferUseCount, ZRAVBufferRAM*& out);

    // Valid bytes and capacity of the memory, read without a lock; 0
    // without memory.
    int64_t GetDataSize() const;
    int64_t GetBufferSize() const;

    // A new RAM block of size bytes named like the buffer becomes the
    // memory; data is copied in when it is given, dataSize is positive and
    // it fits. ErrInsufficientMemory when no block could be had.
    ZRAVResult AllocateRAM(uint32_t size, const void* data, int64_t dataSize);

    ZRAVTimestamp GetTimestamp() const { return ZRAVTimestamp(m_timestamp.load(std::memory_order_relaxed)); }
    void SetTimestamp(const ZRAVTimestamp& timestamp);
    ZRAVDuration GetDuration() const { return ZRAVDuration(m_duration.load(std::memory_order_relaxed)); }
    void SetDuration(const ZRAVDuration& duration);
    const std::string& GetName() const { return m_name; }

protected:
    explicit ZRAVMediaBuffer(const std::string& name);

    // The recycled object as a new buffer of that name: no time stamp,
    // duration 0. The memory and format objects stay for AllocateRAM and the
    // factory to reuse.
    void Renew(const std::string& name);
    // Renew and AllocateRAM(size, nullptr, 0) in one, keeping the block,
    // for a buffer whose only holder makes it new again: done when nobody
    // else holds the memory object and its block is one that AllocateRAM
    // would take again (same name and size, the current pool). False (and
    // nothing changed) otherwise.
    bool RenewKeepingBlock(const std::string& name, uint32_t size);
    // No time stamp, duration 0: the stamps of a new buffer.
    void ClearStamps();
    // The last holder let go: the memory block goes back to the pool.
    // Objects that someone else still holds are dropped instead of kept.
    void Retire();
    // Whether this buffer holds the only reference to the object (and may
    // use it again for its next life).
    static bool HeldHereOnly(long useCount);
    // Makes the memory object, without a block, for an object that is made
    // ahead of its first life (its name then needs no memory of its own
    // later).
    void PrepareMemoryObject();

    std::shared_ptr<ZRAVMediaFormat> m_format;

private:
    // Time values are kept as atomics: a queue may rewrite the time stamp
    // of a buffer that another holder reads.
    std::atomic<int64_t> m_timestamp{-1};
    std::atomic<int64_t> m_duration{0};
    std::string m_name;
    std::shared_ptr<ZRAVBuffer> m_memory;
    // The memory as a RAM block, for the lock-free size reads.
    ZRAVBufferRAM* m_ram = nullptr;
    ZRAVReadWriteLock m_bufferLock;
};
