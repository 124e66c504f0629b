#pragma once

// Holds at most one unit that a unit owns and created through the manager
// (its internal filters and sinks). Create and Release run under the
// slot's mutex.

#include <cstdint>
#include <memory>

#include "ZRAVResult.h"
#include "ZonThreadMutex.h"

class ZRAVMediaBufferDelegate;
class ZRAVUnit;

class ZRAVChildUnitSlot
{
public:
    // Unit kinds a slot can ask the manager for.
    static constexpr int32_t kKindSink = 2;
    static constexpr int32_t kKindFilter = 3;

    ZRAVChildUnitSlot() = default;
    ~ZRAVChildUnitSlot();
    ZRAVChildUnitSlot(const ZRAVChildUnitSlot&) = delete;
    ZRAVChildUnitSlot& operator=(const ZRAVChildUnitSlot&) = delete;

    // Releases what the slot held, then has the manager create a sink (kind
    // 2) or a filter (kind 3) of that type owned by owner; other kinds:
    // ErrInvalidParameter. A given receiver is connected to the new unit's
    // output pin 0, which decides the result.
    ZRAVResult Create(int32_t kind, int32_t type, const std::shared_ptr<ZRAVUnit>& owner,
                      const std::shared_ptr<ZRAVMediaBufferDelegate>& receiver, bool init);
    // Pauses the held unit, removes it from the manager when owner owns it,
    // de-initialises it and empties the slot. Always Ok. owner may be null
    // or an owner that is being destroyed.
    ZRAVResult Release(const ZRAVUnit* owner);

    // The held unit; empty when none.
    std::shared_ptr<ZRAVUnit> Get() const;

private:
    mutable CZonThreadMutex m_mutex;
    std::shared_ptr<ZRAVUnit> m_unit;
};
