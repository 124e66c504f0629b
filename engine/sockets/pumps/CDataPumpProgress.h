#pragma once

// Optional progress object of a pump, called on the thread that runs it.

#include <cstdint>

class CDataPumpProgress
{
public:
    virtual ~CDataPumpProgress() = default;
    // At the start of every cycle.
    virtual void OnCycleBegin() {}
    // After every read or write, with the frames moved.
    virtual void OnFramesMoved(int64_t& frames) { (void)frames; }
};
