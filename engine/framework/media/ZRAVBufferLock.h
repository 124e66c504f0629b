#pragma once

// Scope guards over a media buffer's memory. ZRAVBufferLock takes a shared
// hold (for code that only reads the bytes), ZRAVRawBufferLock the exclusive
// lock (for code that fills them). A guard whose lock failed releases
// nothing.

#include "ZRAVResult.h"

#include <memory>

class ZRAVBufferRAM;
class ZRAVMediaBuffer;

class ZRAVBufferLock
{
public:
    // out receives the RAM block; result (when given) the lock's result. An
    // empty buffer gives ErrNullPointer.
    ZRAVBufferLock(const std::shared_ptr<ZRAVMediaBuffer>& buffer, std::shared_ptr<ZRAVBufferRAM>& out,
                   ZRAVResult* result = nullptr);
    // The same for a pointer to a class made from ZRAVMediaBuffer: the
    // guard's own reference is made from it directly, without a converted
    // temporary (one count taken and given back instead of two).
    template <class Buffer>
    ZRAVBufferLock(const std::shared_ptr<Buffer>& buffer, std::shared_ptr<ZRAVBufferRAM>& out,
                   ZRAVResult* result = nullptr)
        : m_buffer(buffer), m_held(m_buffer.get())
    {
        Take(out, result);
    }
    // For a buffer that its owner keeps, and does not replace, for the
    // guard's whole life (a buffer member of the caller's): the guard takes
    // no reference of its own.
    ZRAVBufferLock(ZRAVMediaBuffer& buffer, std::shared_ptr<ZRAVBufferRAM>& out, ZRAVResult* result = nullptr);
    // The same with the RAM block as a plain pointer, valid while the guard
    // holds (null when the hold failed): no count of the block either,
    // unless the buffer's memory is not its own RAM block.
    ZRAVBufferLock(ZRAVMediaBuffer& buffer, ZRAVBufferRAM*& out, ZRAVResult* result = nullptr);
    ~ZRAVBufferLock();

    ZRAVBufferLock(const ZRAVBufferLock&) = delete;
    ZRAVBufferLock& operator=(const ZRAVBufferLock&) = delete;

    bool IsLocked() const { return m_locked; }

private:
    void Take(std::shared_ptr<ZRAVBufferRAM>& out, ZRAVResult* result);

    // Empty for a borrowed buffer.
    std::shared_ptr<ZRAVMediaBuffer> m_buffer;
    ZRAVMediaBuffer* m_held = nullptr;
    // What a plain pointer handed out points into, when the buffer's memory
    // is not its own RAM block.
    std::shared_ptr<ZRAVBufferRAM> m_memory;
    bool m_locked = false;
};

class ZRAVRawBufferLock
{
public:
    ZRAVRawBufferLock(const std::shared_ptr<ZRAVMediaBuffer>& buffer, std::shared_ptr<ZRAVBufferRAM>& out,
                      ZRAVResult* result = nullptr);
    // As for ZRAVBufferLock.
    template <class Buffer>
    ZRAVRawBufferLock(const std::shared_ptr<Buffer>& buffer, std::shared_ptr<ZRAVBufferRAM>& out,
                      ZRAVResult* result = nullptr)
        : m_buffer(buffer), m_held(m_buffer.get())
    {
        Take(out, result);
    }
    // As for ZRAVBufferLock: no reference of its own.
    ZRAVRawBufferLock(ZRAVMediaBuffer& buffer, std::shared_ptr<ZRAVBufferRAM>& out, ZRAVResult* result = nullptr);
    ZRAVRawBufferLock(ZRAVMediaBuffer& buffer, ZRAVBufferRAM*& out, ZRAVResult* result = nullptr);
    ~ZRAVRawBufferLock();

    ZRAVRawBufferLock(const ZRAVRawBufferLock&) = delete;
    ZRAVRawBufferLock& operator=(const ZRAVRawBufferLock&) = delete;

    bool IsLocked() const { return m_locked; }

private:
    void Take(std::shared_ptr<ZRAVBufferRAM>& out, ZRAVResult* result);

    // Empty for a borrowed buffer.
    std::shared_ptr<ZRAVMediaBuffer> m_buffer;
    ZRAVMediaBuffer* m_held = nullptr;
    std::shared_ptr<ZRAVBufferRAM> m_memory;
    bool m_locked = false;
};
