#pragma once

// Puts a unit back into a saved state when the scope ends, if the unit
// still exists. The result of that state change is dropped.

#include <memory>

#include "ZRAVUnit.h"

class ZRAVUnitStateRestorer
{
public:
    ZRAVUnitStateRestorer(const std::shared_ptr<ZRAVUnit>& unit, ZRAVUnitState state) : m_unit(unit), m_state(state) {}
    ~ZRAVUnitStateRestorer()
    {
        if (std::shared_ptr<ZRAVUnit> unit = m_unit.lock())
            unit->SetUnitState(m_state);
    }
    ZRAVUnitStateRestorer(const ZRAVUnitStateRestorer&) = delete;
    ZRAVUnitStateRestorer& operator=(const ZRAVUnitStateRestorer&) = delete;

private:
    std::weak_ptr<ZRAVUnit> m_unit;
    ZRAVUnitState m_state;
};
