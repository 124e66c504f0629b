/*
 * Supplies the RAM primitives for the generic pool. Each block is allocated with one extra 64-byte
 * unit in front, holding a header with the owning record and a magic value. AttachRecord writes
 * the record into that header once the pool tracks the block, and RecordOf reads it back, so Free
 * skips the record walk. Untracked blocks keep a null record. SizeMatches sorts sizes into three
 * classes, so a block is reused only by requests of its own class.
 */
#include "ZRAVMemoryPoolRAM.h"

#include "ZRAVThrottledLog.h"
#include "ZonLog.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>

ZON_LOG_CHANNEL("ZRAVLogging");

namespace
{
// What precedes every block: the record that tracks it, null for an
// untracked block. One alignment unit, so the block stays aligned.
struct BlockHeader
{
    void* record;
    uint64_t magic;
};
constexpr uint64_t kMagic = 0x5A52415650304F4Cull;
static_assert(sizeof(BlockHeader) <= ZRAVMemoryPoolRAM::kAlignment, "the header fits before the block");

BlockHeader* HeaderOf(uint8_t* block)
{
    // The header sits one full alignment unit before the block, so this is also the pointer
    // posix_memalign returned and the one std::free must get.
    return reinterpret_cast<BlockHeader*>(block - ZRAVMemoryPoolRAM::kAlignment);
}
} // namespace

ZRAVMemoryPoolRAM::ZRAVMemoryPoolRAM(const std::string& name, int32_t maxBlocks, uint64_t secondSize)
    : ZRAVMemoryPool<uint8_t*, int64_t>(name, maxBlocks, secondSize),
      m_dumpLog(new ZRAVThrottledLog(ZRAVDuration::OneMinute(), ZON_LOG_INF))
{
}

ZRAVMemoryPoolRAM::~ZRAVMemoryPoolRAM()
{
    ReleaseAll();
}

int64_t ZRAVMemoryPoolRAM::GetTotalSizeMB()
{
    CZonThreadMutexLock lock(m_mutex);
    int64_t total = 0;
    for (Record* record : m_records)
        total += record->size;
    // Truncates, e.g. records of 3 MiB and 1.5 MiB give 4718592 bytes, which is 4.
    return total / 1048576;
}

void ZRAVMemoryPoolRAM::Dump()
{
    // The whole table is skipped whenever the throttled log does not print its heading.
    if (!m_dumpLog->Print("ZRAVMemoryPoolRAM::Dump", "Memory Pool:\n"))
        return;
    static const char kRule[] = "====================================================================";
    ZON_INF("ZRAVMemoryPoolRAM::Dump", "%s", kRule);
    {
        CZonThreadMutexLock lock(m_mutex);
        int index = 0;
        for (Record* record : m_records)
        {
            ZON_INF("ZRAVMemoryPoolRAM::Dump", "%03d <%60s>, Created: %s, In use: %d, Size: %lld\n", index,
                    record->userName.c_str(), ZRAVDuration(record->created).ToStringSeconds().c_str(),
                    record->InUse() ? 1 : 0, static_cast<long long>(record->size));
            ++index;
        }
    }
    ZON_INF("ZRAVMemoryPoolRAM::Dump", "%s", kRule);
}

uint8_t* ZRAVMemoryPoolRAM::AllocateMemory(int64_t size)
{
    if (size < 0)
        return nullptr;
    void* base = nullptr;
    // One extra unit carries the header, e.g. size 1000 asks for 1064 bytes; the block starts at
    // base + 64 and so keeps the 64-byte alignment.
    if (posix_memalign(&base, kAlignment, static_cast<size_t>(size) + kAlignment) != 0)
        return nullptr;
    auto* block = static_cast<uint8_t*>(base) + kAlignment;
    BlockHeader* header = HeaderOf(block);
    header->record = nullptr;
    header->magic = kMagic;
    return block;
}

uint8_t* ZRAVMemoryPoolRAM::ReallocateMemory(uint8_t* block, int64_t size)
{
    uint8_t* resized = AllocateMemory(size);
    if (block)
    {
        if (resized)
        {
            // The old block's usable bytes are its allocation minus the header; only the smaller
            // of these and the new size is copied.
            const size_t usable = malloc_usable_size(HeaderOf(block)) - kAlignment;
            std::memcpy(resized, block, usable < static_cast<size_t>(size) ? usable : static_cast<size_t>(size));
        }
        // The old block is released whether or not the new one could be had.
        FreeMemory(block);
    }
    return resized;
}

void ZRAVMemoryPoolRAM::FreeMemory(uint8_t* block)
{
    if (block)
        std::free(HeaderOf(block));
}

ZRAVMemoryPoolRAM::Record* ZRAVMemoryPoolRAM::RecordOf(uint8_t* block)
{
    const BlockHeader* header = HeaderOf(block);
    // A block without the magic value counts as untracked, as does one whose record was never
    // attached.
    return header->magic == kMagic ? static_cast<Record*>(header->record) : nullptr;
}

void ZRAVMemoryPoolRAM::AttachRecord(uint8_t* block, Record* record)
{
    HeaderOf(block)->record = record;
}

int ZRAVMemoryPoolRAM::SizeClass(int64_t size)
{
    if (size < kSmallClassEnd)
        return 0;
    if (size < kMediumClassEnd)
        return 1;
    return 2;
}

bool ZRAVMemoryPoolRAM::SizeMatches(int64_t blockSize, int64_t requestedSize)
{
    // E.g. a 2 MiB block serves a 1.5 MiB request (both class 1), but not a 512 KiB request (class
    // 0).
    return SizeClass(blockSize) == SizeClass(requestedSize) && blockSize >= requestedSize;
}
