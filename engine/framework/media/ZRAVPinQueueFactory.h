#pragma once

// Chooses and prepares the queue behind a pin from its pin mode. The pins'
// InitPin and ChangePinType go through here, so a mode that a pin cannot
// run is refused in one place.

#include "ZRAVPinMode.h"
#include "ZRAVResult.h"

#include <memory>
#include <string>

class ZRAVMediaBufferDelegate;
class ZRAVQueueInterface;

class ZRAVPinQueueFactory
{
public:
    // The threaded buffer queue is created with these and the pin narrows the
    // maximum when it initialises.
    static constexpr int kCreatedMaxBuffers = 120;
    static constexpr int kCreatedByteCapacity = 1073741824;
    static constexpr int kPinMaxBuffers = 30;

    // Whether a pin of this direction can run the mode. A threaded mode on
    // an output pin would hand every buffer back to the pin, which queues it
    // again, for ever.
    static bool IsModeAllowed(ZRAVPinMode mode, bool outputPin);

    // The queue for mode, named name, into out: a threaded buffer queue for
    // Passthrough to PullBlocking, a ring buffer for PullRingBuffer, none
    // (Ok, out empty) for None and unknown values. ErrNotSupported (out
    // empty) for a mode the pin cannot run.
    static ZRAVResult CreateQueue(ZRAVPinMode mode, bool outputPin, const std::string& name,
                                  std::shared_ptr<ZRAVQueueInterface>& out);

    // Prepares a created queue when the pin initialises: the threaded buffer
    // queue gets its maximum and its delegate (a threaded one starts its
    // worker), the ring buffer its size and start. None: Ok. ErrNotSupported
    // for a mode the pin cannot run, ErrNullPointer without a queue,
    // ErrInvalidCast for a queue of the wrong kind.
    static ZRAVResult InitQueue(ZRAVPinMode mode, bool outputPin, const std::shared_ptr<ZRAVQueueInterface>& queue,
                                const std::shared_ptr<ZRAVMediaBufferDelegate>& delegate);
};
