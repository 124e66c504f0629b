#pragma once

// The BNDEBUG trace library of the legacy device code. Its configuration and
// per-thread state live in named shared memory that every process using the
// library opens: 32 process records, each with 96 thread records carrying the
// thread's level limit, category mask, sinks, line prefix mode, log file path
// and call-nesting indentation. A trace call looks up the calling thread's
// record and writes one line when the record enables its level and category.
//
// Records are created and configured by an initialisation that is not part
// of this engine; here the library only looks records up, writes lines and
// ends thread registrations. Without a record for the calling process every
// trace call writes nothing.
//
// The shared block may be written by any process of the user, so every
// length read from it is bounded by its field's size.
//
// Thread-safe: every operation holds the named mutex (re-entrant for its
// owning thread) for its whole work; all threads of all processes that use
// the library are serialised by it.

#include "WinTypes.h"

#include <cstddef>
#include <cstdint>

constexpr int kBNDebugLayoutVersion = 7;
constexpr int kBNDebugMaxProcesses = 32;
constexpr int kBNDebugMaxThreads = 96;
constexpr size_t kBNDebugIndentUnits = 4096;
constexpr size_t kBNDebugPendingUnits = 51200;
constexpr size_t kBNDebugPathUnits = 258;
constexpr size_t kBNDebugLineUnits = 4096;
constexpr size_t kBNDebugTextUnits = 4095;
constexpr uint32_t kBNDebugThreadMarker = 0xDEADBEEFu;

// Sink flags of a thread record.
constexpr uint32_t kBNDebugSinkDebugger = 1;
constexpr uint32_t kBNDebugSinkStdout = 2;
constexpr uint32_t kBNDebugSinkFile = 4;

struct BNDEBUG_ThreadRecord
{
    uint32_t marker;
    uint32_t threadId; // 0: free
    int64_t workingSetKB;
    WCHAR indentation[kBNDebugIndentUnits];
    uint32_t sinkFlags;
    uint32_t prefixMode; // 1 none, 2 time and "0x???", other: time, memory, ids; 0 off
    uint32_t categoryMask;
    int32_t levelLimit;
    uint8_t referenceCount;
    uint8_t reserved[3];
    WCHAR logFilePath[kBNDebugPathUnits];
};

struct BNDEBUG_ProcessRecord
{
    int16_t referenceCount; // 0 or less: not initialised
    uint8_t reserved1[6];
    uint32_t processId; // 0: free
    uint8_t reserved2[4];
    BNDEBUG_ThreadRecord threads[kBNDebugMaxThreads];
    WCHAR pendingFileText[kBNDebugPendingUnits];
    uint32_t pendingWriterThreadId;
    uint8_t reserved3[4];
    uint64_t waitableHandle; // owned by the initialisation; 0 when none
    uint8_t running;
    uint8_t stopRequest;
    uint8_t reserved4[6];
};

static_assert(sizeof(BNDEBUG_ThreadRecord) == 8744, "thread record layout");
static_assert(offsetof(BNDEBUG_ThreadRecord, sinkFlags) == 8208, "thread record layout");
static_assert(offsetof(BNDEBUG_ThreadRecord, referenceCount) == 8224, "thread record layout");
static_assert(offsetof(BNDEBUG_ThreadRecord, logFilePath) == 8228, "thread record layout");
static_assert(sizeof(BNDEBUG_ProcessRecord) == 941864, "process record layout");
static_assert(offsetof(BNDEBUG_ProcessRecord, threads) == 16, "process record layout");
static_assert(offsetof(BNDEBUG_ProcessRecord, pendingFileText) == 839440, "process record layout");
static_assert(offsetof(BNDEBUG_ProcessRecord, pendingWriterThreadId) == 941840, "process record layout");
static_assert(offsetof(BNDEBUG_ProcessRecord, waitableHandle) == 941848, "process record layout");
static_assert(offsetof(BNDEBUG_ProcessRecord, running) == 941856, "process record layout");

constexpr size_t kBNDebugCacheBytes = sizeof(BNDEBUG_ProcessRecord) * kBNDebugMaxProcesses;
static_assert(kBNDebugCacheBytes == 30139648, "trace cache size");

// Holds the library's named mutex (and the process's own lock in front of
// it) for a scope. Re-entrant on one thread.
class CBNDebugCacheLock
{
public:
    CBNDebugCacheLock();
    ~CBNDebugCacheLock();
    CBNDebugCacheLock(const CBNDebugCacheLock&) = delete;
    CBNDebugCacheLock& operator=(const CBNDebugCacheLock&) = delete;

private:
    bool m_named = false;
};

// The mapped trace cache (32 process records); maps it on first use. Null
// when the mapping or its view cannot be made (reported to the debugger).
BNDEBUG_ProcessRecord* BNDEBUG_GM_GetProcessCachePtr();
// The process's record; with create a free record is claimed when none
// exists. With requireInitialised a record whose reference count is 0 or
// less is reported and null returned.
BNDEBUG_ProcessRecord* BNDEBUG_GetProcInfoPtr(DWORD processId, bool requireInitialised, bool create);
// The thread's record in its process's record, claimed (and configured like
// the process's first thread record) with create.
BNDEBUG_ThreadRecord* BNDEBUG_GetThreadInfoPtr(DWORD processId, DWORD threadId, bool requireInitialised, bool create);
bool BNDEBUG_IsTraceEnabled(DWORD processId, DWORD threadId, int level, DWORD category,
                            BNDEBUG_ThreadRecord* record);
// Writes one line to the sinks of the thread's record (prefix, level tag,
// text, line feed).
void BNDEBUG_TraceOutput(DWORD processId, DWORD threadId, int level, DWORD category, const WCHAR* text);

// Trace calls of the calling thread; formats as the wide C runtime's.
void BNDEBUG_TraceMessage(int level, DWORD category, const WCHAR* format, ...);
void BNDEBUG_TraceEnter(int level, DWORD category, const WCHAR* format, ...);
void BNDEBUG_TraceLeave(int level, DWORD category, const WCHAR* format, ...);

// Ends the calling thread's (or the given thread's) registration.
void TraceTerminateThread(bool reset, bool quiet);
void TraceTerminateThreadById(DWORD threadId, bool reset, bool quiet);
// Thread records in use; -1 without a process record.
int BNDEBUG_CountThreads(DWORD processId);
// "Error 0x%08X: <system text>" (or with "\n\t" after the colon when
// multiLine) into output; 1 when the system has no text (output then holds
// "Error 0x%08X"), 0 otherwise, E_FAIL without an output buffer.
HRESULT BNDEBUG_GetErrorText(DWORD errorCode, WCHAR* output, size_t outputUnits, bool multiLine);
// Unmaps the view and closes the mapping.
void BNDEBUG_FreeProcessCache();

// File sink: keeps text for the log file, and writes it out.
void BNDEBUG_AppendFileText(const WCHAR* text);
void BNDEBUG_FlushFileText();
// A report of the library itself, to the debugger only.
void BNDEBUG_ReportError(const WCHAR* format, ...);
