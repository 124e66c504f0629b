/*
 * Registers and inspects the calling thread in the shared trace cache for tests. It also splits
 * captured debugger output into lines.
 */
#include "BNDebugTestInit.h"

#include "BNWideFormat.h"

#include "SimSystem.h"
#include "WinSync.h"

#include <sstream>

bool BNDebugTestInitThread(const BNDebugTestConfig& config)
{
    // The lock is held so that both lookups and the field writes happen as one step.
    CBNDebugCacheLock lock;
    const DWORD processId = GetCurrentProcessId();
    BNDEBUG_ProcessRecord* process = BNDEBUG_GetProcInfoPtr(processId, false, true);
    BNDEBUG_ThreadRecord* thread = BNDEBUG_GetThreadInfoPtr(processId, GetCurrentThreadId(), false, true);
    if (process == nullptr || thread == nullptr)
        return false;
    // Both records count this thread as a user, so termination must release one reference on each.
    ++process->referenceCount;
    ++thread->referenceCount;
    thread->sinkFlags = config.sinkFlags;
    thread->prefixMode = config.prefixMode;
    thread->categoryMask = config.categoryMask;
    thread->levelLimit = config.levelLimit;
    // The copy is bounded by kBNDebugPathUnits, the capacity of the record's path field.
    BNWideCopy(thread->logFilePath, kBNDebugPathUnits, config.logFilePath);
    return true;
}

void BNDebugTestTerminateThread()
{
    TraceTerminateThread(true, true);
}

BNDEBUG_ThreadRecord* BNDebugTestThreadRecord()
{
    // The last argument is false here, unlike in the init function, so this lookup does not claim
    // a new record.
    return BNDEBUG_GetThreadInfoPtr(GetCurrentProcessId(), GetCurrentThreadId(), false, false);
}

BNDEBUG_ProcessRecord* BNDebugTestProcessRecord()
{
    return BNDEBUG_GetProcInfoPtr(GetCurrentProcessId(), false, false);
}

std::vector<std::string> BNDebugTestTakeDebuggerLines()
{
    std::vector<std::string> lines;
    // std::getline drops the newline, and a final line without a newline is still kept.
    std::istringstream text(mixora::sim::TakeDebugOutput());
    std::string line;
    while (std::getline(text, line))
        lines.push_back(line);
    return lines;
}
