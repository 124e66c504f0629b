#include "ZRAVBufferRAM.h"

#include "ZRAVManager.h"
#include "ZRAVMemoryPoolRAM.h"

#include <cstring>

ZRAVBufferRAM::ZRAVBufferRAM(const std::string& name, int64_t size)
    : ZRAVBuffer(name), m_pool(ZRAVManager::GetZRAVManager()->GetMemoryPoolRAM())
{
    if (!m_pool || size < 0)
        return;
    m_data = m_pool->Alloc(name, size, true);
    if (m_data)
    {
        m_capacity = size;
        m_dataSize = size;
    }
}

ZRAVBufferRAM::~ZRAVBufferRAM()
{
    if (m_pool && m_data)
        m_pool->Free(m_data);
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
