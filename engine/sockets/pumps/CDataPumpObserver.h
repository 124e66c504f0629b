#pragma once

// Optional observer of one run of a pump's loop (DoRun). Run passes none.

#include <cstdint>

class CDataRequest;

class CDataPumpObserver
{
public:
    virtual ~CDataPumpObserver() = default;
    // Before the cycle's read; a failure recorded in the sub-request stops
    // the pump.
    virtual void BeforeRead(CDataRequest& readRequest) = 0;
    virtual void AfterRead(CDataRequest& readRequest) = 0;
    // Before the chunk is written; a failure recorded in the write
    // sub-request stops the pump.
    virtual void ProcessChunk(int64_t& frames, CDataRequest& writeRequest) = 0;
    virtual void EndCycle(CDataRequest& readRequest, int64_t frames) = 0;
};
