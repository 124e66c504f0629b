#pragma once

// Units that other units hand buffers to.

#include <memory>

#include "ZRAVResult.h"

class ZRAVMediaBuffer;

class ZRAVUnitPushInterface
{
public:
    virtual bool AcceptsVideo() = 0;
    virtual bool AcceptsAudio() = 0;
    virtual ZRAVResult PushBuffer(const std::shared_ptr<ZRAVMediaBuffer>& buffer) = 0;

protected:
    ~ZRAVUnitPushInterface() = default;
};
