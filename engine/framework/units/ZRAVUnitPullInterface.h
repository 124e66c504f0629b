#pragma once

// Units from which a consumer fetches audio on demand. Output pin index -1
// means the unit's own choice.

#include <cstdint>
#include <memory>

#include "ZRAVDuration.h"
#include "ZRAVResult.h"
#include "ZRAVTimestamp.h"

class ZRAVAudioBuffer;

class ZRAVUnitPullInterface
{
public:
    // Drops what lies before (timestamp - duration) on the pin's queue.
    virtual ZRAVResult RequestAudioFrame(const ZRAVTimestamp& timestamp, const ZRAVDuration& duration,
                                         int32_t outputPin) = 0;
    // Exactly frameCount frames.
    virtual ZRAVResult PullAudioFrame(const ZRAVTimestamp& timestamp, std::shared_ptr<ZRAVAudioBuffer>* out,
                                      int64_t frameCount, int32_t outputPin) = 0;
    // Audio of the given duration.
    virtual ZRAVResult PullAudioFrameForDuration(const ZRAVTimestamp& timestamp,
                                                 std::shared_ptr<ZRAVAudioBuffer>* out, const ZRAVDuration& duration,
                                                 int32_t outputPin) = 0;

protected:
    ~ZRAVUnitPullInterface() = default;
};
