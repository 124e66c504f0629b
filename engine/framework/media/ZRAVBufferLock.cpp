#include "ZRAVBufferLock.h"

#include "ZRAVBufferRAM.h"
#include "ZRAVMediaBuffer.h"

ZRAVBufferLock::ZRAVBufferLock(const std::shared_ptr<ZRAVMediaBuffer>& buffer, std::shared_ptr<ZRAVBufferRAM>& out,
                               ZRAVResult* result)
    : m_buffer(buffer)
{
    Take(out, result);
}

void ZRAVBufferLock::Take(std::shared_ptr<ZRAVBufferRAM>& out, ZRAVResult* result)
{
    ZRAVResult locked = m_buffer ? m_buffer->LockBufferRAM(out) : ZRAVResult(ZRAVResult::ErrNullPointer);
    m_locked = locked.Succeeded();
    if (result)
        *result = locked;
}

ZRAVBufferLock::~ZRAVBufferLock()
{
    if (m_locked)
        m_buffer->UnlockBuffer();
    m_buffer.reset();
}

ZRAVRawBufferLock::ZRAVRawBufferLock(const std::shared_ptr<ZRAVMediaBuffer>& buffer,
                                     std::shared_ptr<ZRAVBufferRAM>& out, ZRAVResult* result)
    : m_buffer(buffer)
{
    Take(out, result);
}

void ZRAVRawBufferLock::Take(std::shared_ptr<ZRAVBufferRAM>& out, ZRAVResult* result)
{
    ZRAVResult locked = m_buffer ? m_buffer->LockRawBufferRAM(out) : ZRAVResult(ZRAVResult::ErrNullPointer);
    m_locked = locked.Succeeded();
    if (result)
        *result = locked;
}

ZRAVRawBufferLock::~ZRAVRawBufferLock()
{
    if (m_locked)
        m_buffer->UnlockRawBuffer();
    m_buffer.reset();
}
