#pragma once

// A test-only stand-in for the trace library's initialisation (which this
// engine does not contain): it registers the calling thread in the shared
// trace cache with a chosen configuration, so that trace lines can be
// checked, and ends the registration again.

#include "BNDebug.h"

#include <cstdint>
#include <string>
#include <vector>

struct BNDebugTestConfig
{
    uint32_t sinkFlags = kBNDebugSinkDebugger;
    uint32_t prefixMode = 1;
    uint32_t categoryMask = 0xFFFFFFFFu;
    int32_t levelLimit = 9;
    std::u16string logFilePath;
};

// Claims the process's and the thread's records and counts one reference on
// each, as the initialisation does. False when the cache has no room.
bool BNDebugTestInitThread(const BNDebugTestConfig& config);
// Ends the calling thread's registration quietly, with reset.
void BNDebugTestTerminateThread();
// The calling thread's record (null when it has none).
BNDEBUG_ThreadRecord* BNDebugTestThreadRecord();
BNDEBUG_ProcessRecord* BNDebugTestProcessRecord();

// What the debugger received since the last call, as lines (UTF-8).
std::vector<std::string> BNDebugTestTakeDebuggerLines();
