#pragma once

// An input pin: a buffer that reaches it goes, by its mode, to the unit's
// ProcessInputBuffer (on the pushing thread or the queue's worker) or waits
// in its queue until the unit pulls it.

#include "ZRAVUnitPin.h"

class ZRAVUnitInputPin : public ZRAVUnitPin
{
public:
    // Named "<unit name>-In <number>".
    ZRAVUnitInputPin(int32_t pinNumber, const std::shared_ptr<ZRAVUnit>& unit, ZRAVPinMode mode);

    // Hands the buffer to the unit's ProcessInputBuffer; ErrNullPointer when
    // the unit is gone. The sender is not used.
    ZRAVResult OnMediaBuffer(const std::shared_ptr<ZRAVUnit>& sender,
                             const std::shared_ptr<ZRAVMediaBuffer>& buffer) override;
};
