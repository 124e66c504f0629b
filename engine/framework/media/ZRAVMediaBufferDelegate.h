#pragma once

// The receiver of media buffers: pins, and units that take buffers back
// from the filters they own.

#include "ZRAVResult.h"

#include <memory>
#include <string>

class ZRAVMediaBuffer;
class ZRAVUnit;

class ZRAVMediaBufferDelegate
{
public:
    virtual ~ZRAVMediaBufferDelegate() = default;

    // sender is the unit that hands the buffer on; it may be empty.
    virtual ZRAVResult OnMediaBuffer(const std::shared_ptr<ZRAVUnit>& sender,
                                     const std::shared_ptr<ZRAVMediaBuffer>& buffer) = 0;
    virtual std::string GetDelegateName() = 0;
};
