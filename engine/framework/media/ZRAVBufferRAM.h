#pragma once

// A RAM block of a media buffer, taken from the engine's RAM pool and given
// back to the same pool when the block object dies. The block keeps that pool
// alive, so a new pool created meanwhile never frees it from under it.
//
// The buffer's hold discipline (ZRAVBufferLock, ZRAVRawBufferLock) guards
// the contents; the object itself takes no lock. A media buffer that is
// made again from its recycled object gives the block back when it dies and
// takes a new one with Reacquire, so the object itself is made only once.

#include "ZRAVBuffer.h"

#include <cstdint>
#include <memory>
#include <string>

class ZRAVMemoryPoolRAM;

class ZRAVBufferRAM : public ZRAVBuffer
{
public:
    // Capacity and data size both become size. The data stays null when no
    // pool exists or no memory could be had (a negative size takes none);
    // callers test GetData.
    ZRAVBufferRAM(const std::string& name, int64_t size);
    ~ZRAVBufferRAM() override;

    // 64-byte aligned; null when the block could not be had.
    virtual uint8_t* GetData();
    virtual int64_t GetBufferSize();
    // The number of valid bytes as last set. Readers use GetValidSize.
    virtual int64_t GetDataSize();
    // Sets the number of valid bytes as given.
    virtual void SetDataSize(int64_t size);
    // Zeroes the whole capacity; the data size is unchanged.
    virtual void Clear();
    // Copies count bytes to the start of the block and makes them the valid
    // bytes when they fit; otherwise does nothing.
    virtual void SetData(const void* source, int64_t count);

    // The data size bounded to 0 ... capacity: the number of bytes that may
    // be read from GetData.
    int64_t GetValidSize();

    // Gives the block back to the pool (the object has no data then).
    void ReleaseBlock();
    // As a new object of that name and size: a block from the engine's
    // current pool, capacity and data size both size. False (and no data)
    // when no block could be had.
    bool Reacquire(const std::string& name, int64_t size);
    // Keeps the block as that of a new object of that name and size when
    // Reacquire would give it one of the same kind: it has a block of
    // exactly size bytes under that name from the engine's current pool.
    // Then the data size is size again; false (and nothing changed)
    // otherwise.
    bool RenewBlock(const std::string& name, int64_t size);

private:
    void Acquire(int64_t size);

    std::shared_ptr<ZRAVMemoryPoolRAM> m_pool;
    // The pool's hash of the name, made again only when the name changes.
    size_t m_nameHash = 0;
    uint8_t* m_data = nullptr;
    int64_t m_capacity = 0;
    int64_t m_dataSize = 0;
};
