#pragma once

// Waitable kernel objects (internal).

#include "PlatformHandles.h"

namespace mixora::platform
{

class WaitableObject : public HandleObject
{
public:
    using HandleObject::HandleObject;
    // A descriptor that polls readable while the object is signalled, or -1.
    virtual int Fd() const = 0;
    // Takes the signal: resets an auto-reset event, owns a mutex. False when
    // another waiter took it first.
    virtual bool TryAcquire() = 0;
    // Gives back what TryAcquire took (used when a wait for all fails).
    virtual void Undo() {}
    // WAIT_OBJECT_0, WAIT_ABANDONED, WAIT_TIMEOUT or WAIT_FAILED.
    virtual uint32_t Wait(uint32_t milliseconds);
};

} // namespace mixora::platform
