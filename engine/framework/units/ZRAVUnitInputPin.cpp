/*
 * Builds input pins and hands each buffer the pin delivers to its owning unit's
 * ProcessInputBuffer, together with the pin itself and its number, so the unit can tell its inputs
 * apart.
 */
#include "ZRAVUnitInputPin.h"

#include "ZRAVUnit.h"

namespace
{
std::string InputPinName(int32_t pinNumber, const std::shared_ptr<ZRAVUnit>& unit)
{
    return (unit ? unit->GetFriendlyName() : std::string("ZRAVUnitInputPin")) + "-In " + std::to_string(pinNumber);
}

std::string InputQueueName(const std::string& pinName, const std::shared_ptr<ZRAVUnit>& unit)
{
    return pinName + " (" + (unit ? unit->GetOwnerName() : std::string("(not owned)")) + ")";
}
} // namespace

// The name helper runs twice because the base needs both strings before the pin exists: unit
// "Mix", pin 2 and owner "Main" give the pin "Mix-In 2" and the queue "Mix-In 2 (Main)".
ZRAVUnitInputPin::ZRAVUnitInputPin(int32_t pinNumber, const std::shared_ptr<ZRAVUnit>& unit, ZRAVPinMode mode)
    : ZRAVUnitPin(InputPinName(pinNumber, unit), InputQueueName(InputPinName(pinNumber, unit), unit), true, pinNumber,
                  unit, mode)
{
}

ZRAVResult ZRAVUnitInputPin::OnMediaBuffer(const std::shared_ptr<ZRAVUnit>&,
                                           const std::shared_ptr<ZRAVMediaBuffer>& buffer)
{
    std::shared_ptr<ZRAVUnit> unit = GetUnit();
    if (!unit)
        return ZRAVResult::ErrNullPointer;
    std::shared_ptr<ZRAVUnitPin> self;
    // The pointer stays empty when no shared pointer owns the pin, and the unit then receives a
    // null pin.
    if (std::shared_ptr<ZRAVObject> object = weak_from_this().lock())
        self = std::static_pointer_cast<ZRAVUnitPin>(object);
    return unit->ProcessInputBuffer(self, GetPinNumber(), buffer);
}
