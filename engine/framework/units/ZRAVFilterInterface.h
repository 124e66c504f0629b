#pragma once

// The interface every filter carries besides the unit interface.

#include <cstdint>

#include "ZRAVPinMode.h"
#include "ZRAVResult.h"

class ZRAVFilterInterface
{
public:
    virtual int32_t GetFilterType() const = 0;
    // Creates the pins in the given modes; does not mark the unit
    // initialised.
    virtual ZRAVResult InitFilter(ZRAVPinMode inputMode, ZRAVPinMode outputMode) = 0;

protected:
    ~ZRAVFilterInterface() = default;
};
