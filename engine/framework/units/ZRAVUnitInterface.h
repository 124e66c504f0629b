#pragma once

// The second interface of every pipeline unit: initialisation, state and
// buffer entry. Units are always held through shared pointers to the unit;
// this interface is never the owning pointer.

#include <cstdint>
#include <memory>

#include "ZRAVPinMode.h"
#include "ZRAVResult.h"
#include "ZRAVUnitState.h"

class ZRAVMediaBuffer;
class ZRAVMediaBufferDelegate;

class ZRAVUnitInterface
{
public:
    // A concrete unit creates its pins, does its own set-up and ends with
    // SetInitialized(true), or calls Deinit when something failed.
    virtual ZRAVResult Init() = 0;
    // Creates the pins in the given modes; sets no state.
    virtual ZRAVResult InitPins(ZRAVPinMode inputMode, ZRAVPinMode outputMode) = 0;
    // Uninitialized at once, pins stopped and dropped, children released.
    virtual void Deinit() = 0;
    // Stores Paused (true) or Uninitialized (false); nothing else.
    virtual void SetInitialized(bool initialized) = 0;
    virtual bool IsInitialized() const = 0;
    virtual ZRAVUnitState GetUnitState() const = 0;
    // Moves the children, then the unit, to the target state.
    virtual ZRAVResult SetUnitState(ZRAVUnitState target) = 0;
    virtual ZRAVResult PushBuffer(int32_t pin, const std::shared_ptr<ZRAVMediaBuffer>& buffer) = 0;
    // Input pin 0.
    virtual ZRAVResult PushBuffer(const std::shared_ptr<ZRAVMediaBuffer>& buffer) = 0;
    virtual ZRAVResult AddOutputPinReceiver(int32_t pin, const std::shared_ptr<ZRAVMediaBufferDelegate>& receiver) = 0;
    virtual ZRAVResult RemoveOutputPinReceiver(int32_t pin,
                                               const std::shared_ptr<ZRAVMediaBufferDelegate>& receiver) = 0;

protected:
    ~ZRAVUnitInterface() = default;
};
