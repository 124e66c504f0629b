/*
 * Maps a pin mode onto the queue behind a pin in two steps. CreateQueue builds the queue, and
 * InitQueue later configures that same object, recovering its concrete type by dynamic cast. Both
 * refuse threaded modes on output pins through IsModeAllowed. PullRingBuffer gets a ring buffer;
 * other modes get a threaded buffer queue whose option bits come from ThreadedOptions.
 */
#include "ZRAVPinQueueFactory.h"

#include "ZRAVRingBuffer.h"
#include "ZRAVThreadedBufferQueue.h"

namespace
{
// The threaded buffer queue's options for a mode, 0 when the mode has none.
int ThreadedOptions(ZRAVPinMode mode)
{
    switch (mode)
    {
    case ZRAVPinMode::Passthrough:
        return ZRAVThreadedBufferQueue::kPassthrough;
    case ZRAVPinMode::Threaded:
        return ZRAVThreadedBufferQueue::kThreaded;
    case ZRAVPinMode::ThreadedBlocking:
        return ZRAVThreadedBufferQueue::kThreaded | ZRAVThreadedBufferQueue::kBlocking;
    case ZRAVPinMode::Pull:
        return ZRAVThreadedBufferQueue::kPull;
    case ZRAVPinMode::PullBlocking:
        return ZRAVThreadedBufferQueue::kPull | ZRAVThreadedBufferQueue::kBlocking;
    default:
        // None and unknown values give 0, which CreateQueue takes as no queue.
        return 0;
    }
}
} // namespace

bool ZRAVPinQueueFactory::IsModeAllowed(ZRAVPinMode mode, bool outputPin)
{
    if (!outputPin)
        return true;
    // Input pins accept every mode; output pins refuse only the two threaded ones.
    return mode != ZRAVPinMode::Threaded && mode != ZRAVPinMode::ThreadedBlocking;
}

ZRAVResult ZRAVPinQueueFactory::CreateQueue(ZRAVPinMode mode, bool outputPin, const std::string& name,
                                            std::shared_ptr<ZRAVQueueInterface>& out)
{
    // Cleared first, so a refusal or a mode without a queue leaves out empty.
    out.reset();
    if (!IsModeAllowed(mode, outputPin))
        return ZRAVResult(ZRAVResult::ErrNotSupported, "pin mode %s is not supported on an output pin",
                          ZRAVPinMode_GetName(mode));
    if (mode == ZRAVPinMode::PullRingBuffer)
    {
        out = std::make_shared<ZRAVRingBuffer>(name);
        return ZRAVResult::Ok;
    }
    const int options = ThreadedOptions(mode);
    if (options != 0)
        out = std::make_shared<ZRAVThreadedBufferQueue>(name, options, kCreatedMaxBuffers, kCreatedByteCapacity);
    return ZRAVResult::Ok;
}

ZRAVResult ZRAVPinQueueFactory::InitQueue(ZRAVPinMode mode, bool outputPin,
                                          const std::shared_ptr<ZRAVQueueInterface>& queue,
                                          const std::shared_ptr<ZRAVMediaBufferDelegate>& delegate)
{
    // None returns before the null check, so a pin without a queue still initialises.
    if (mode == ZRAVPinMode::None)
        return ZRAVResult::Ok;
    if (!IsModeAllowed(mode, outputPin))
        return ZRAVResult(ZRAVResult::ErrNotSupported, "pin mode %s is not supported on an output pin",
                          ZRAVPinMode_GetName(mode));
    if (!queue)
        return ZRAVResult::ErrNullPointer;
    if (mode == ZRAVPinMode::PullRingBuffer)
    {
        auto ring = std::dynamic_pointer_cast<ZRAVRingBuffer>(queue);
        if (!ring)
            return ZRAVResult::ErrInvalidCast;
        // The ring is sized before it starts, and Start's result is the caller's.
        ring->EnsureSize(ZRAVRingBuffer::kDefaultSize);
        return ring->Start();
    }
    auto threaded = std::dynamic_pointer_cast<ZRAVThreadedBufferQueue>(queue);
    if (!threaded)
        return ZRAVResult::ErrInvalidCast;
    // Narrows the created maximum of 120 to 30 before Init receives the delegate.
    threaded->SetMaxBuffers(kPinMaxBuffers);
    return threaded->Init(delegate);
}
