/*
 * Manages the single child unit a slot holds. Create releases any previous unit and asks the
 * engine manager for a new sink or filter owned by the calling unit. Release pauses and dismantles
 * the held unit, and Get hands out a shared reference to it. All three methods take the slot's
 * mutex.
 */
#include "ZRAVChildUnitSlot.h"

#include "ZRAVFilterConfiguration.h"
#include "ZRAVManager.h"
#include "ZRAVSinkConfiguration.h"
#include "ZRAVUnit.h"

ZRAVChildUnitSlot::~ZRAVChildUnitSlot() = default;

ZRAVResult ZRAVChildUnitSlot::Create(int32_t kind, int32_t type, const std::shared_ptr<ZRAVUnit>& owner,
                                     const std::shared_ptr<ZRAVMediaBufferDelegate>& receiver, bool init)
{
    CZonThreadMutexLock hold(m_mutex);
    // The old unit is released before the new one is asked for, so a failed creation leaves the
    // slot empty rather than still holding the previous unit.
    Release(owner.get());
    std::shared_ptr<ZRAVUnit> unit;
    ZRAVResult result;
    if (kind == kKindSink)
    {
        ZRAVSinkConfiguration configuration;
        configuration.sinkType = type;
        result = ZRAVManager::GetZRAVManager()->CreateSink(configuration, unit, owner, init);
    }
    else if (kind == kKindFilter)
    {
        ZRAVFilterConfiguration configuration;
        configuration.filterType = type;
        // Child filters are asked for with non-blocking input.
        configuration.blockingInput = false;
        result = ZRAVManager::GetZRAVManager()->CreateFilter(configuration, unit, owner, init);
    }
    else
    {
        return ZRAVResult(ZRAVResult::ErrInvalidParameter, "unit kind %d is neither sink (2) nor filter (3)",
                          static_cast<int>(kind));
    }
    // A success that delivers no unit leaves the slot empty and still returns that success.
    if (result.Succeeded() && unit)
    {
        m_unit = unit;
        // When a receiver is given, the connection result replaces the creation result, so a
        // failed connection fails Create even though the unit stays in the slot.
        if (receiver)
            result = m_unit->AddOutputPinReceiver(0, receiver);
    }
    return result;
}

ZRAVResult ZRAVChildUnitSlot::Release(const ZRAVUnit* owner)
{
    CZonThreadMutexLock hold(m_mutex);
    if (m_unit)
    {
        // Pausing comes first, so the unit is no longer running while it is removed and
        // de-initialised.
        m_unit->SetUnitState(ZRAVUnitState::Paused);
        // Only a unit this owner owns is removed from the manager; with a null owner, or another
        // owner, the unit is only de-initialised.
        if (owner != nullptr && owner->IsOwnerOf(*m_unit))
            ZRAVManager::GetZRAVManager()->RemoveUnit(m_unit);
        m_unit->Deinit();
        m_unit.reset();
    }
    return ZRAVResult::Ok;
}

std::shared_ptr<ZRAVUnit> ZRAVChildUnitSlot::Get() const
{
    CZonThreadMutexLock hold(m_mutex);
    return m_unit;
}
