#pragma once

// Tear-down shared by the units that bridge a capture endpoint to a renderer
// (external inputs and render-device outputs). Engine-internal.

#include "ZRAVUnit.h"

#include <memory>

// Pauses, de-initialises and releases one unit of a bridge; nothing when the
// unit is absent. Called without the bridge's lock held.
template <typename Unit>
void ZRMXReleaseBridgeUnit(std::shared_ptr<Unit>& unit)
{
    if (!unit)
        return;
    unit->SetUnitState(ZRAVUnitState::Paused);
    unit->Deinit();
    unit.reset();
}
