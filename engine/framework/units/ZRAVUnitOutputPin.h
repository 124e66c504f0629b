#pragma once

// An output pin: a buffer sent to it reaches every receiver at once
// (Passthrough) or waits in the pin's queue until a downstream unit pulls
// it. Receivers are held weakly; one that is gone is skipped.

#include <list>
#include <vector>

#include "ZRAVReadMostly.h"
#include "ZRAVUnitPin.h"
#include "ZonThreadMutex.h"

class ZRAVUnitOutputPin : public ZRAVUnitPin
{
public:
    // Named "<unit name>-Out <number>" ("ZRAVUnitOutputPin-Out <number>"
    // without a unit).
    ZRAVUnitOutputPin(int32_t pinNumber, const std::shared_ptr<ZRAVUnit>& unit, ZRAVPinMode mode);
    ~ZRAVUnitOutputPin() override;

    // Passthrough: every live receiver in list order gets the buffer (an
    // input pin through its AddBuffer); the last failure is the result.
    // Other modes: the buffer goes into this pin's queue. A change of the
    // receivers waits until the deliveries under way are done: a receiver
    // must not change this pin's receivers from inside its delivery.
    ZRAVResult OnMediaBuffer(const std::shared_ptr<ZRAVUnit>& sender,
                             const std::shared_ptr<ZRAVMediaBuffer>& buffer) override;

    // Appends the receiver (duplicates allowed); Ok.
    ZRAVResult AddReceiver(const std::shared_ptr<ZRAVMediaBufferDelegate>& receiver);
    // Removes every entry of the receiver and every entry whose receiver is
    // gone; Ok.
    ZRAVResult RemoveReceiver(const std::shared_ptr<ZRAVMediaBufferDelegate>& receiver);
    // A copy of the list, taken under the receiver lock.
    std::list<std::weak_ptr<ZRAVMediaBufferDelegate>> GetReceivers();

private:
    // Guards the list for its writers.
    CZonThreadMutex m_receiverLock;
    std::list<std::weak_ptr<ZRAVMediaBufferDelegate>> m_receivers;
    // The list as the deliveries read it, without a lock: a change waits
    // until the deliveries under way are done, as the lock did.
    ZRAVReadMostly<std::vector<std::weak_ptr<ZRAVMediaBufferDelegate>>> m_receiverView;
};
