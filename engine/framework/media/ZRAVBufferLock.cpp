/*
 * Implements the two guards over a media buffer's memory: a shared hold and an exclusive lock.
 * Each constructor records the buffer in m_held, taking a reference only when given a shared
 * pointer. It then locks through Take or the buffer's own-RAM path. The destructor unlocks only
 * after a successful lock, then drops the reference.
 */
#include "ZRAVBufferLock.h"

#include "ZRAVBufferRAM.h"
#include "ZRAVMediaBuffer.h"

// m_held is read from m_buffer, which is declared first and so already set; an empty pointer
// leaves m_held null, and Take reports ErrNullPointer.
ZRAVBufferLock::ZRAVBufferLock(const std::shared_ptr<ZRAVMediaBuffer>& buffer, std::shared_ptr<ZRAVBufferRAM>& out,
                               ZRAVResult* result)
    : m_buffer(buffer), m_held(m_buffer.get())
{
    Take(out, result);
}

ZRAVBufferLock::ZRAVBufferLock(ZRAVMediaBuffer& buffer, std::shared_ptr<ZRAVBufferRAM>& out, ZRAVResult* result)
    : m_held(&buffer)
{
    Take(out, result);
}

ZRAVBufferLock::ZRAVBufferLock(ZRAVMediaBuffer& buffer, ZRAVBufferRAM*& out, ZRAVResult* result) : m_held(&buffer)
{
    if (buffer.LockOwnRAM(out))
    {
        m_locked = true;
        if (result)
            *result = ZRAVResult(ZRAVResult::Ok);
        return;
    }
    // The memory is not the buffer's own RAM block: m_memory keeps its count so the plain pointer
    // stays valid; a failed hold leaves it null.
    Take(m_memory, result);
    out = m_memory.get();
}

void ZRAVBufferLock::Take(std::shared_ptr<ZRAVBufferRAM>& out, ZRAVResult* result)
{
    ZRAVResult locked = m_held ? m_held->LockBufferRAM(out) : ZRAVResult(ZRAVResult::ErrNullPointer);
    m_locked = locked.Succeeded();
    if (result)
        *result = locked;
}

ZRAVBufferLock::~ZRAVBufferLock()
{
    // Unlock before the reset below, since m_held may live only through m_buffer.
    if (m_locked)
        m_held->UnlockBuffer();
    m_buffer.reset();
}

ZRAVRawBufferLock::ZRAVRawBufferLock(const std::shared_ptr<ZRAVMediaBuffer>& buffer,
                                     std::shared_ptr<ZRAVBufferRAM>& out, ZRAVResult* result)
    : m_buffer(buffer), m_held(m_buffer.get())
{
    Take(out, result);
}

ZRAVRawBufferLock::ZRAVRawBufferLock(ZRAVMediaBuffer& buffer, std::shared_ptr<ZRAVBufferRAM>& out, ZRAVResult* result)
    : m_held(&buffer)
{
    Take(out, result);
}

ZRAVRawBufferLock::ZRAVRawBufferLock(ZRAVMediaBuffer& buffer, ZRAVBufferRAM*& out, ZRAVResult* result) : m_held(&buffer)
{
    if (buffer.LockOwnRawRAM(out))
    {
        m_locked = true;
        if (result)
            *result = ZRAVResult(ZRAVResult::Ok);
        return;
    }
    Take(m_memory, result);
    out = m_memory.get();
}

void ZRAVRawBufferLock::Take(std::shared_ptr<ZRAVBufferRAM>& out, ZRAVResult* result)
{
    ZRAVResult locked = m_held ? m_held->LockRawBufferRAM(out) : ZRAVResult(ZRAVResult::ErrNullPointer);
    m_locked = locked.Succeeded();
    if (result)
        *result = locked;
}

ZRAVRawBufferLock::~ZRAVRawBufferLock()
{
    if (m_locked)
        m_held->UnlockRawBuffer();
    m_buffer.reset();
}
