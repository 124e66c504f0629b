#pragma once

// A push socket that accepts every frame and discards it.

#include "CSoundSocket.h"

class CSoundTossSocket : public CSoundPushSocket
{
public:
    explicit CSoundTossSocket(const CSoundTraits& traits);
    ~CSoundTossSocket() override;

    // Every requested frame counts as written; never fails.
    int64_t DoWrite(CDataRequest& request) override;
    int32_t DoFlush(void* argument) override;
};
