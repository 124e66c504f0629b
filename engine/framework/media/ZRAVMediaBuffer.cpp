#include "ZRAVMediaBuffer.h"

#include "ZRAVAudioFormat.h"
#include "ZRAVBufferRAM.h"
#include "ZRAVMediaFormat.h"

#include <new>

ZRAVMediaBuffer::ZRAVMediaBuffer(const std::string& name) : m_name(name) {}

ZRAVMediaBuffer::~ZRAVMediaBuffer() = default;

bool ZRAVMediaBuffer::IsMediaFormat(const std::shared_ptr<ZRAVMediaFormat>& other)
{
    if (!m_format)
        return false;
    return m_format->IsMediaFormat(other);
}

std::shared_ptr<ZRAVMediaFormat> ZRAVMediaBuffer::GetFormat()
{
    return m_format;
}

ZRAVResult ZRAVMediaBuffer::CopyFormat(std::shared_ptr<ZRAVMediaFormat>& out)
{
    if (!m_format)
        return ZRAVResult::ErrNullPointer;
    out = std::make_shared<ZRAVMediaFormat>(*m_format);
    return ZRAVResult::Ok;
}

ZRAVResult ZRAVMediaBuffer::SetFormat(const std::shared_ptr<ZRAVMediaFormat>& format)
{
    if (!format)
        return ZRAVResult::ErrNullPointer;
    // A full copy: an audio format stays an audio format.
    if (auto audio = std::dynamic_pointer_cast<ZRAVAudioFormat>(format))
        m_format = std::make_shared<ZRAVAudioFormat>(*audio);
    else
        m_format = std::make_shared<ZRAVMediaFormat>(*format);
    return ZRAVResult::Ok;
}

ZRAVResult ZRAVMediaBuffer::LockBuffer(std::shared_ptr<ZRAVBuffer>& out)
{
    if (!m_memory)
        return ZRAVResult::ErrNotInitialized;
    m_bufferLock.LockShared();
    out = m_memory;
    return ZRAVResult::Ok;
}

void ZRAVMediaBuffer::UnlockBuffer()
{
    m_bufferLock.UnlockShared();
}

ZRAVResult ZRAVMediaBuffer::LockBufferRAM(std::shared_ptr<ZRAVBufferRAM>& out)
{
    std::shared_ptr<ZRAVBuffer> memory;
    ZRAVResult result = LockBuffer(memory);
    if (result.Failed())
        return result;
    out = std::dynamic_pointer_cast<ZRAVBufferRAM>(memory);
    if (!out)
    {
        UnlockBuffer();
        return ZRAVResult::ErrInvalidCast;
    }
    return ZRAVResult::Ok;
}

ZRAVResult ZRAVMediaBuffer::LockRawBufferRAM(std::shared_ptr<ZRAVBufferRAM>& out)
{
    if (!m_memory)
        return ZRAVResult::ErrNotInitialized;
    m_bufferLock.LockExclusive();
    out = std::dynamic_pointer_cast<ZRAVBufferRAM>(m_memory);
    if (!out)
    {
        m_bufferLock.UnlockExclusive();
        return ZRAVResult::ErrInvalidCast;
    }
    return ZRAVResult::Ok;
}

void ZRAVMediaBuffer::UnlockRawBuffer()
{
    m_bufferLock.UnlockExclusive();
}

int64_t ZRAVMediaBuffer::GetDataSize() const
{
    return m_ram ? m_ram->GetDataSize() : 0;
}

int64_t ZRAVMediaBuffer::GetBufferSize() const
{
    return m_ram ? m_ram->GetBufferSize() : 0;
}

ZRAVResult ZRAVMediaBuffer::AllocateRAM(uint32_t size, const void* data, int64_t dataSize)
{
    std::shared_ptr<ZRAVBufferRAM> block;
    try
    {
        block = std::make_shared<ZRAVBufferRAM>(m_name, size);
    }
    catch (const std::bad_alloc&)
    {
        return ZRAVResult::ErrInsufficientMemory;
    }
    if (!block->GetData())
        return ZRAVResult::ErrInsufficientMemory;
    if (data && dataSize > 0)
        block->SetData(data, dataSize);
    m_ram = block.get();
    m_memory = std::move(block);
    return ZRAVResult::Ok;
}

void ZRAVMediaBuffer::SetTimestamp(const ZRAVTimestamp& timestamp)
{
    m_timestamp.store(timestamp.GetUSeconds(), std::memory_order_relaxed);
}

void ZRAVMediaBuffer::SetDuration(const ZRAVDuration& duration)
{
    m_duration.store(duration.GetUSeconds(), std::memory_order_relaxed);
}
