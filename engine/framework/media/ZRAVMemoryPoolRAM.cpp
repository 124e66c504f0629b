#include "ZRAVMemoryPoolRAM.h"

#include "ZRAVThrottledLog.h"
#include "ZonLog.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>

ZON_LOG_CHANNEL("ZRAVLogging");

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
    for (auto& record : m_records)
        total += record->size;
    return total / 1048576;
}

void ZRAVMemoryPoolRAM::Dump()
{
    if (!m_dumpLog->Print("ZRAVMemoryPoolRAM::Dump", "Memory Pool:\n"))
        return;
    static const char kRule[] = "====================================================================";
    ZON_INF("ZRAVMemoryPoolRAM::Dump", "%s", kRule);
    {
        CZonThreadMutexLock lock(m_mutex);
        int index = 0;
        for (auto& record : m_records)
        {
            ZON_INF("ZRAVMemoryPoolRAM::Dump", "%03d <%60s>, Created: %s, In use: %d, Size: %lld\n", index,
                    record->userName.c_str(), ZRAVDuration(record->created).ToStringSeconds().c_str(),
                    record->inUse ? 1 : 0, static_cast<long long>(record->size));
            ++index;
        }
    }
    ZON_INF("ZRAVMemoryPoolRAM::Dump", "%s", kRule);
}

uint8_t* ZRAVMemoryPoolRAM::AllocateMemory(int64_t size)
{
    if (size < 0)
        return nullptr;
    void* block = nullptr;
    // posix_memalign wants a non-zero size to hand out a distinct block.
    const size_t bytes = size == 0 ? 1 : static_cast<size_t>(size);
    if (posix_memalign(&block, kAlignment, bytes) != 0)
        return nullptr;
    return static_cast<uint8_t*>(block);
}

uint8_t* ZRAVMemoryPoolRAM::ReallocateMemory(uint8_t* block, int64_t size)
{
    uint8_t* resized = AllocateMemory(size);
    if (block)
    {
        if (resized)
        {
            const size_t kept = malloc_usable_size(block);
            std::memcpy(resized, block, kept < static_cast<size_t>(size) ? kept : static_cast<size_t>(size));
        }
        FreeMemory(block);
    }
    return resized;
}

void ZRAVMemoryPoolRAM::FreeMemory(uint8_t* block)
{
    std::free(block);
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
    return SizeClass(blockSize) == SizeClass(requestedSize) && blockSize >= requestedSize;
}
