#pragma once

// Told by a queue when a buffer of a new format arrives (the first buffer
// included), on the adding thread with the queue's lock held.

#include "ZRAVResult.h"

#include <memory>

class ZRAVMediaBuffer;
class ZRAVUnit;

class ZRAVMediaFormatChangeDelegate
{
public:
    virtual ~ZRAVMediaFormatChangeDelegate() = default;

    // sender is empty when a queue calls; buffer is the first buffer of the
    // new format.
    virtual ZRAVResult OnMediaFormatChanged(const std::shared_ptr<ZRAVUnit>& sender,
                                            const std::shared_ptr<ZRAVMediaBuffer>& buffer) = 0;
};
