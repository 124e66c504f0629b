#pragma once

// The process-wide service point of the pipeline framework. Created by the
// first GetZRAVManager call and never destroyed. It owns the RAM pool from
// which media buffers take their memory.
//
// GetZRAVManager and GetMemoryPoolRAM may be called from any thread; Init
// from the thread that initialises the engine.

#include "ZRAVResult.h"

#include <atomic>
#include <memory>
#include <mutex>

class ZRAVMemoryPoolRAM;

class ZRAVManager
{
public:
    // The pool's parameters: name, tracked blocks, second size parameter.
    static constexpr const char* kMemoryPoolName = "MEMPOOL RAM";
    static constexpr int32_t kMemoryPoolMaxBlocks = 240;
    static constexpr uint64_t kMemoryPoolSecondSize = 4096;

    // The instance, created on the first call (safe against concurrent
    // first calls).
    static ZRAVManager* GetZRAVManager();

    // Creates a new RAM pool (a previous one is released; buffers that still
    // hold its blocks keep it alive until they go) and marks the manager
    // initialised. Does not test the initialised flag: callers do.
    ZRAVResult Init();
    bool IsInitialized() const { return m_initialized.load(); }

    // The current RAM pool; empty before Init.
    std::shared_ptr<ZRAVMemoryPoolRAM> GetMemoryPoolRAM() const;

    virtual ~ZRAVManager();

protected:
    ZRAVManager();
    ZRAVManager(const ZRAVManager&) = delete;
    ZRAVManager& operator=(const ZRAVManager&) = delete;

private:
    std::atomic<bool> m_initialized{false};
    // Guards the pool pointer only: buffers read it on media threads.
    mutable std::mutex m_poolMutex;
    std::shared_ptr<ZRAVMemoryPoolRAM> m_memoryPoolRAM;
};
