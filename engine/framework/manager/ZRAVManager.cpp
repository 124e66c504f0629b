#include "ZRAVManager.h"

#include "CZonScopeTrace.h"
#include "WinSync.h"
#include "ZRAVMemoryPoolRAM.h"
#include "ZonLog.h"

#include <new>

ZON_LOG_CHANNEL("ZRAVManager");

ZRAVManager* ZRAVManager::GetZRAVManager()
{
    // Never destroyed: buffers and units may outlive every static object.
    static ZRAVManager* const s_instance = new ZRAVManager();
    return s_instance;
}

ZRAVManager::ZRAVManager()
{
    ZON_SCOPE_TRACE("ZRAVManager::ZRAVManager");
}

ZRAVManager::~ZRAVManager()
{
    ZON_SCOPE_TRACE("ZRAVManager::~ZRAVManager");
    Deinit();
    DestroyPlatformSpecific();
}

ZRAVResult ZRAVManager::Init()
{
    ZON_SCOPE_TRACE("ZRAVManager::Init");
    // Held for the life of the process: the manager is never de-initialised.
    timeBeginPeriod(1);
    ZRAVResult result = ZRAVResult::ErrUnknown;

    std::shared_ptr<ZRAVMemoryPoolRAM> pool(
        new (std::nothrow) ZRAVMemoryPoolRAM(kMemoryPoolName, kMemoryPoolMaxBlocks, kMemoryPoolSecondSize));
    if (!pool)
        return ZRAVResult::ErrInsufficientMemory;
    std::shared_ptr<ZRAVMemoryPoolRAM> previous;
    {
        std::lock_guard<std::mutex> lock(m_poolMutex);
        previous.swap(m_memoryPoolRAM);
        m_memoryPoolRAM = pool;
        m_memoryPoolPeek.store(pool.get(), std::memory_order_release);
    }
    // The previous pool goes with its last buffer, outside the lock.
    previous.reset();

    m_deviceChangeHandler.Init();
    m_initialized = true;
    result = InitManagerPlatformSpecific();
    return result;
}

std::shared_ptr<ZRAVMemoryPoolRAM> ZRAVManager::GetMemoryPoolRAM() const
{
    std::lock_guard<std::mutex> lock(m_poolMutex);
    return m_memoryPoolRAM;
}
