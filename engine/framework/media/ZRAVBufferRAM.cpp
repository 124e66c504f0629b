#include "ZRAVBufferRAM.h"

#include "ZRAVManager.h"
#include "ZRAVMemoryPoolRAM.h"

#include <cstring>

ZRAVBufferRAM::ZRAVBufferRAM(const std::string& name, int64_t size)
    : ZRAVBuffer(name), m_nameHash(ZRAVMemoryPoolRAM::HashOf(name))
{
    // An object made ahead of use (negative size) holds no pool: Reacquire
    // takes the pool that is current then.
    if (size >= 0)
        m_pool = ZRAVManager::GetZRAVManager()->GetMemoryPoolRAM();
    Acquire(size);
}

ZRAVBufferRAM::~ZRAVBufferRAM()
{
    ReleaseBlock();
}

void ZRAVBufferRAM::Acquire(int64_t size)
{
    if (!m_pool || size < 0)
        return;
    m_data = m_pool->Alloc(GetName(), m_nameHash, size, true);
    if (m_data)
    {
        m_capacity = size;
        m_dataSize = size;
    }
}

void ZRAVBufferRAM::ReleaseBlock()
{
    if (m_pool && m_data)
        m_pool->Free(m_data);
    // A pool that the manager has replaced goes with its last block: a
    // recycled object does not keep it.
    if (m_pool && m_pool.get() != ZRAVManager::GetZRAVManager()->PeekMemoryPoolRAM())
        m_pool.reset();
    m_data = nullptr;
    m_capacity = 0;
    m_dataSize = 0;
}

bool ZRAVBufferRAM::Reacquire(const std::string& name, int64_t size)
{
    ReleaseBlock();
    if (name != GetName())
    {
        Rename(name);
        m_nameHash = ZRAVMemoryPoolRAM::HashOf(name);
    }
    // The pool pointer is compared without the manager's lock; only a new
    // pool (the manager initialised again) is fetched under it.
    if (m_pool.get() != ZRAVManager::GetZRAVManager()->PeekMemoryPoolRAM())
        m_pool = ZRAVManager::GetZRAVManager()->GetMemoryPoolRAM();
    Acquire(size);
    return m_data != nullptr;
}

bool ZRAVBufferRAM::RenewBlock(const std::string& name, int64_t size)
{
    if (!m_data || !m_pool || size < 0 || m_capacity != size || name != GetName() ||
        m_pool.get() != ZRAVManager::GetZRAVManager()->PeekMemoryPoolRAM())
        return false;
    m_dataSize = size;
    return true;
}

uint8_t* ZRAVBufferRAM::GetData()
{
    return m_data;
}

int64_t ZRAVBufferRAM::GetBufferSize()
{
    return m_capacity;
}

int64_t ZRAVBufferRAM::GetDataSize()
{
    return m_dataSize;
}

void ZRAVBufferRAM::SetDataSize(int64_t size)
{
    m_dataSize = size;
}

void ZRAVBufferRAM::Clear()
{
    if (m_data && m_capacity > 0)
        std::memset(m_data, 0, static_cast<size_t>(m_capacity));
}

void ZRAVBufferRAM::SetData(const void* source, int64_t count)
{
    if (!m_data || count < 0 || count > m_capacity || (!source && count > 0))
        return;
    if (count > 0)
        std::memcpy(m_data, source, static_cast<size_t>(count));
    m_dataSize = count;
}

int64_t ZRAVBufferRAM::GetValidSize()
{
    if (m_dataSize < 0)
        return 0;
    return m_dataSize < m_capacity ? m_dataSize : m_capacity;
}
