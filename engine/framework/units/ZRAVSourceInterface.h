#pragma once

// The interface of every source: the pull operations first, then the
// source's own.

#include <cstdint>

#include "ZRAVPinMode.h"
#include "ZRAVResult.h"
#include "ZRAVUnitPullInterface.h"

// The source type and usage a source is constructed with.
struct ZRAVSourceKind
{
    int32_t sourceType = 0;
    int32_t sourceUsage = 0;
};

class ZRAVSourceInterface : public ZRAVUnitPullInterface
{
public:
    virtual ZRAVResult InitSource(ZRAVPinMode outputMode) = 0;
    virtual int32_t GetSourceType() const = 0;
    virtual int32_t GetSourceUsage() const = 0;
    // True: the ring-buffer output is output pin 1 instead of pin 0.
    virtual bool HasSeparateRingBufferOutput() const = 0;
    // True: InitSource switches the ring-buffer output pin to PullRingBuffer.
    virtual bool WantsRingBufferOutput() const = 0;

protected:
    ~ZRAVSourceInterface() = default;
};
