#pragma once

// The engine's pool of 64-byte aligned RAM blocks for media buffers. The
// manager owns one; each ZRAVBufferRAM takes its block from it and keeps the
// pool alive until the block is given back.

#include "ZRAVMemoryPool.h"

#include <cstdint>
#include <memory>
#include <string>

class ZRAVThrottledLog;

class ZRAVMemoryPoolRAM : public ZRAVMemoryPool<uint8_t*, int64_t>
{
public:
    static constexpr int64_t kAlignment = 64;
    // Upper bounds of the first two size classes.
    static constexpr int64_t kSmallClassEnd = 1048576;
    static constexpr int64_t kMediumClassEnd = 10485760;

    ZRAVMemoryPoolRAM(const std::string& name, int32_t maxBlocks, uint64_t secondSize);
    // Frees every tracked block, including blocks still marked in use.
    ~ZRAVMemoryPoolRAM() override;

    // Sum of the sizes of all tracked blocks in MiB, truncated.
    int64_t GetTotalSizeMB() override;
    // Writes the record table to the log, at most once a minute.
    void Dump() override;

    // A new 64-byte aligned block of size bytes; null for a negative size or
    // when memory is exhausted. The 64 bytes before the block name its
    // record, so that Free finds it without walking the records.
    uint8_t* AllocateMemory(int64_t size) override;
    // The block resized, keeping the bytes both sizes share. On failure the
    // old block is released and the result is null. A null block is
    // allocated afresh.
    uint8_t* ReallocateMemory(uint8_t* block, int64_t size) override;
    void FreeMemory(uint8_t* block) override;
    // True when both sizes fall in the same class (below 1 MiB, below
    // 10 MiB, 10 MiB and more) and the block is large enough.
    bool SizeMatches(int64_t blockSize, int64_t requestedSize) override;

    static int SizeClass(int64_t size);

protected:
    Record* RecordOf(uint8_t* block) override;
    void AttachRecord(uint8_t* block, Record* record) override;

private:
    std::unique_ptr<ZRAVThrottledLog> m_dumpLog;
};
