#include "ZRAVMediaBuffer.h"

#include "ZRAVAudioFormat.h"
#include "ZRAVBlockPool.h"
#include "ZRAVBuffer.h"
#include "ZRAVBufferRAM.h"
#include "ZRAVMediaFormat.h"

#include <atomic>
#include <new>

namespace
{
// Thread-sanitizer builds make new memory and format objects for every
// buffer: the check that nobody else holds one reads its count without the
// ordering that the sanitizer can follow.
#if defined(__SANITIZE_THREAD__)
constexpr bool kReuseObjects = false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kReuseObjects = false;
#else
constexpr bool kReuseObjects = true;
#endif
#else
constexpr bool kReuseObjects = true;
#endif
} // namespace

bool ZRAVMediaBuffer::HeldHereOnly(long useCount)
{
    if (!kReuseObjects || useCount != 1)
        return false;
#if !defined(__SANITIZE_THREAD__)
    // The other holders are gone; what they did with the object comes
    // before what follows.
    std::atomic_thread_fence(std::memory_order_acquire);
#endif
    return true;
}

ZRAVMediaBuffer::ZRAVMediaBuffer(const std::string& name) : m_name(name)
{
    // Room for the names of the later buffers made from this object.
    m_name.reserve(ZRAVBuffer::kNameCapacity);
}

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
    // The memory is the RAM block that m_ram points to whenever m_ram is
    // set: handed out as that, without a second count and a type check.
    if (m_ram && m_memory)
    {
        m_bufferLock.LockShared();
        out = std::shared_ptr<ZRAVBufferRAM>(m_memory, m_ram);
        return ZRAVResult::Ok;
    }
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
    if (m_ram)
    {
        out = std::shared_ptr<ZRAVBufferRAM>(m_memory, m_ram);
        return ZRAVResult::Ok;
    }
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

bool ZRAVMediaBuffer::LockOwnRAM(ZRAVBufferRAM*& out)
{
    // As LockBufferRAM: m_ram is the block that m_memory holds.
    if (!m_ram || !m_memory)
        return false;
    m_bufferLock.LockShared();
    out = m_ram;
    return true;
}

bool ZRAVMediaBuffer::UnsharedRAM(long bufferUseCount, ZRAVBufferRAM*& out)
{
    if (!m_ram || !m_memory || !HeldHereOnly(bufferUseCount) || !HeldHereOnly(m_memory.use_count()))
        return false;
    out = m_ram;
    return true;
}

bool ZRAVMediaBuffer::LockOwnRawRAM(ZRAVBufferRAM*& out)
{
    if (!m_ram || !m_memory)
        return false;
    m_bufferLock.LockExclusive();
    out = m_ram;
    return true;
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
    // The memory object of an earlier life is used again when nobody else
    // holds it; its block is replaced either way.
    if (m_ram && HeldHereOnly(m_memory.use_count()))
    {
        if (!m_ram->Reacquire(m_name, size))
            return ZRAVResult::ErrInsufficientMemory;
    }
    else
    {
        std::shared_ptr<ZRAVBufferRAM> block;
        try
        {
            block = std::allocate_shared<ZRAVBufferRAM>(ZRAVPoolAllocator<ZRAVBufferRAM>(), m_name, size);
        }
        catch (const std::bad_alloc&)
        {
            return ZRAVResult::ErrInsufficientMemory;
        }
        if (!block->GetData())
            return ZRAVResult::ErrInsufficientMemory;
        m_ram = block.get();
        m_memory = std::move(block);
    }
    if (data && dataSize > 0)
        m_ram->SetData(data, dataSize);
    return ZRAVResult::Ok;
}

void ZRAVMediaBuffer::PrepareMemoryObject()
{
    if (m_memory)
        return;
    try
    {
        // A negative size takes no block; AllocateRAM takes one later.
        std::shared_ptr<ZRAVBufferRAM> block =
            std::allocate_shared<ZRAVBufferRAM>(ZRAVPoolAllocator<ZRAVBufferRAM>(), m_name, -1);
        m_ram = block.get();
        m_memory = std::move(block);
    }
    catch (const std::bad_alloc&)
    {
        // The first AllocateRAM makes it then.
    }
}

void ZRAVMediaBuffer::Renew(const std::string& name)
{
    if (m_name != name)
        m_name = name;
    ClearStamps();
}

void ZRAVMediaBuffer::ClearStamps()
{
    m_timestamp.store(-1, std::memory_order_relaxed);
    m_duration.store(0, std::memory_order_relaxed);
}

bool ZRAVMediaBuffer::RenewKeepingBlock(const std::string& name, uint32_t size)
{
    if (!m_ram || name != m_name || !HeldHereOnly(m_memory.use_count()) || !m_ram->RenewBlock(name, size))
        return false;
    // Renew without comparing the name again: it is the same.
    ClearStamps();
    return true;
}

void ZRAVMediaBuffer::Retire()
{
    if (m_ram && HeldHereOnly(m_memory.use_count()))
    {
        m_ram->ReleaseBlock();
    }
    else
    {
        m_memory.reset();
        m_ram = nullptr;
    }
    if (m_format && !HeldHereOnly(m_format.use_count()))
        m_format.reset();
}

void ZRAVMediaBuffer::SetTimestamp(const ZRAVTimestamp& timestamp)
{
    m_timestamp.store(timestamp.GetUSeconds(), std::memory_order_relaxed);
}

void ZRAVMediaBuffer::SetDuration(const ZRAVDuration& duration)
{
    m_duration.store(duration.GetUSeconds(), std::memory_order_relaxed);
}
