/*
 * Keeps per-process and per-thread trace settings in a named shared-memory block. Every process
 * that maps the same name sees one table of process records, each with a fixed set of thread
 * records. Each access takes CBNDebugCacheLock, which holds a process-local recursive mutex and
 * then a named mutex shared across processes; the recursion lets functions that hold the lock call
 * one another. A trace call finds the calling thread's record, checks level, category and sinks,
 * builds a prefixed line and sends it to the debugger, stdout or the pending file text.
 * BNDEBUG_FlushFileText appends that pending text to the log file, and TraceTerminateThreadById
 * drops references and tears the block down with the last one.
 */
#include "BNDebug.h"

#include "BNWideFormat.h"
#include "ZonString.h"

#include "WinFormatMessage.h"
#include "WinSharedMemory.h"
#include "WinSync.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unistd.h>

namespace
{
// The process's own state: the mapping, its view and the mutex handle,
// shared by all threads. The recursive lock sits in front of the named
// mutex so that no thread uses a handle another thread is closing.
struct ProcessState
{
    std::recursive_mutex lock;
    HANDLE mapping = nullptr;
    BNDEBUG_ProcessRecord* view = nullptr;
    HANDLE mutex = nullptr;
};

ProcessState& State()
{
    // Allocated once and never deleted, so it stays usable while other static objects are
    // destroyed at exit.
    static ProcessState* const s_state = new ProcessState();
    return *s_state;
}

std::u16string CacheName()
{
    // The layout version is part of the name, so processes built with another record layout map a
    // separate block.
    return BNFormatWide(64, u"BNDEBUG_PROCESS_CACHE_VERSION_X64_%02d", kBNDebugLayoutVersion);
}

std::u16string TimeText()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return BNFormatWide(32, u"%02d:%02d:%02d.%03d", now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
}

// A text field of the shared block, never read past its size.
std::u16string ReadField(const WCHAR* field, size_t units)
{
    // The count is bounded by units, so a field with no terminator yields at most that many
    // characters.
    return std::u16string(field, BNWideLength(field, units));
}

// After the reset the sinks and category mask are 0, so BNDEBUG_IsTraceEnabled refuses the record
// until they are set.
void ResetThreadRecord(BNDEBUG_ThreadRecord& record)
{
    std::memset(&record, 0, sizeof record);
    record.marker = kBNDebugThreadMarker;
    record.prefixMode = 3;
    record.levelLimit = 3;
}

const char16_t* LevelTag(int level)
{
    switch (level)
    {
    case 1:
        return u"MSG ";
    case 2:
        return u"ERR ";
    case 3:
        return u"WRN ";
    case 4:
        return u"USR ";
    default:
        return u"    ";
    }
}

void ReportLine(const std::u16string& message)
{
    const std::u16string time = TimeText() + u" ";
    OutputDebugStringW(time.c_str());
    // The line is capped at 511 units before the newline is added, so at most 512 units reach the
    // debugger.
    std::u16string line = BNFormatWide(kBNDebugLineUnits, u"%-6s ", u"ES: ") + message;
    if (line.size() > 511)
        line.resize(511);
    if (line.empty() || line.back() != u'\n')
        line.push_back(u'\n');
    OutputDebugStringW(line.c_str());
}

// "hh:mm:ss.mmm                     PPPP-TTTT: " of the calling thread.
std::u16string PlainPrefix(DWORD processId, DWORD threadId)
{
    return BNFormatWide(kBNDebugLineUnits, u"%s                     %04X-%04X: ", TimeText().c_str(), processId,
                        threadId);
}

void TraceWithDecoration(int level, DWORD category, int kind, const WCHAR* format, va_list arguments)
{
    CBNDebugCacheLock lock;
    const DWORD processId = GetCurrentProcessId();
    const DWORD threadId = GetCurrentThreadId();
    BNDEBUG_ThreadRecord* record = BNDEBUG_GetThreadInfoPtr(processId, threadId, true, false);
    if (record == nullptr || !BNDEBUG_IsTraceEnabled(processId, threadId, level, category, record))
        return;
    const std::u16string text = BNFormatWideV(format, arguments, kBNDebugTextUnits);
    std::u16string indentation = ReadField(record->indentation, kBNDebugIndentUnits - 1);
    std::u16string line;
    if (kind == 0)
    {
        line = indentation + u" " + text;
    }
    else if (kind == 1)
    {
        line = indentation + u"\\ " + text;
        indentation.push_back(u'|');
        BNWideCopy(record->indentation, kBNDebugIndentUnits, indentation);
    }
    else
    {
        if (!indentation.empty())
            indentation.pop_back();
        BNWideCopy(record->indentation, kBNDebugIndentUnits, indentation);
        line = indentation + u"/ " + text;
    }
    if (line.size() > kBNDebugTextUnits)
        line.resize(kBNDebugTextUnits);
    BNDEBUG_TraceOutput(processId, threadId, level, category, line.c_str());
}
} // namespace

// The process lock is taken first and held for the object's life. The named mutex is created on
// first use and waited on without a timeout. WAIT_ABANDONED counts as owned, since Windows grants
// ownership then too. If no mutex can be created, only the process lock is held.
CBNDebugCacheLock::CBNDebugCacheLock()
{
    ProcessState& state = State();
    state.lock.lock();
    if (state.mutex == nullptr)
    {
        const std::u16string name = CacheName() + u"_Mutex";
        state.mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    }
    if (state.mutex != nullptr)
    {
        const DWORD wait = WaitForSingleObject(state.mutex, INFINITE);
        m_named = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    }
}

CBNDebugCacheLock::~CBNDebugCacheLock()
{
    // Releases in reverse order, and the named mutex only if this object acquired it.
    ProcessState& state = State();
    if (m_named && state.mutex != nullptr)
        ReleaseMutex(state.mutex);
    state.lock.unlock();
}

// The first call creates the named mapping, or opens it if another process made it, and maps it;
// later calls reuse the cached view. On failure nothing is cached, so the next call tries again.
BNDEBUG_ProcessRecord* BNDEBUG_GM_GetProcessCachePtr()
{
    CBNDebugCacheLock lock;
    ProcessState& state = State();
    if (state.view != nullptr)
        return state.view;
    if (state.mapping == nullptr)
    {
        const std::u16string name = CacheName();
        state.mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                           static_cast<DWORD>(kBNDebugCacheBytes), name.c_str());
        if (state.mapping == nullptr)
        {
            OutputDebugStringW(u"BNDEBUG_GM_GetProcessCachePtr(): ERROR: Could not create file mapping object.\n");
            return nullptr;
        }
    }
    void* view = MapViewOfFile(state.mapping, FILE_MAP_ALL_ACCESS, 0, 0, kBNDebugCacheBytes);
    if (view == nullptr)
    {
        OutputDebugStringW(u"BNDEBUG_GM_GetProcessCachePtr(): ERROR: Could not map view of file.\n");
        // The mapping is closed as well, so the next call starts from nothing.
        CloseHandle(state.mapping);
        state.mapping = nullptr;
        return nullptr;
    }
    state.view = static_cast<BNDEBUG_ProcessRecord*>(view);
    return state.view;
}

// Searches all kBNDebugMaxProcesses slots for the id; with create, it takes the first slot whose
// id is 0 and resets its threads. Process id 0 is refused because 0 marks a free slot. With
// requireInitialised, a record whose count is not positive is reported and null is returned, even
// one just created.
BNDEBUG_ProcessRecord* BNDEBUG_GetProcInfoPtr(DWORD processId, bool requireInitialised, bool create)
{
    CBNDebugCacheLock lock;
    BNDEBUG_ProcessRecord* cache = BNDEBUG_GM_GetProcessCachePtr();
    if (cache == nullptr || processId == 0)
        return nullptr;
    BNDEBUG_ProcessRecord* found = nullptr;
    for (int i = 0; i < kBNDebugMaxProcesses && found == nullptr; ++i)
    {
        if (cache[i].processId == processId)
            found = &cache[i];
    }
    if (found == nullptr && create)
    {
        for (int i = 0; i < kBNDebugMaxProcesses && found == nullptr; ++i)
        {
            if (cache[i].processId != 0)
                continue;
            found = &cache[i];
            found->processId = processId;
            found->referenceCount = 0;
            for (BNDEBUG_ThreadRecord& thread : found->threads)
                ResetThreadRecord(thread);
        }
    }
    if (found != nullptr && requireInitialised && found->referenceCount <= 0)
    {
        BNDEBUG_ReportError(u"%s %s() - ERROR function called before TraceInitInternal()",
                            PlainPrefix(processId, GetCurrentThreadId()).c_str(), u"BNDEBUG_GetProcInfoPtr");
        return nullptr;
    }
    return found;
}

// With create, the first free slot is taken. Unless it is slot 0 or slot 0 is free, it copies slot
// 0's settings and log path, so new threads inherit those of the first thread. A full table gives
// null.
BNDEBUG_ThreadRecord* BNDEBUG_GetThreadInfoPtr(DWORD processId, DWORD threadId, bool requireInitialised, bool create)
{
    CBNDebugCacheLock lock;
    BNDEBUG_ProcessRecord* process = BNDEBUG_GetProcInfoPtr(processId, requireInitialised, create);
    if (process == nullptr || threadId == 0)
        return nullptr;
    for (BNDEBUG_ThreadRecord& thread : process->threads)
    {
        if (thread.threadId == threadId)
            return &thread;
    }
    if (!create)
        return nullptr;
    for (BNDEBUG_ThreadRecord& thread : process->threads)
    {
        if (thread.threadId != 0)
            continue;
        ResetThreadRecord(thread);
        thread.threadId = threadId;
        const BNDEBUG_ThreadRecord& first = process->threads[0];
        if (&thread != &first && first.threadId != 0)
        {
            thread.sinkFlags = first.sinkFlags;
            thread.prefixMode = first.prefixMode;
            thread.categoryMask = first.categoryMask;
            thread.levelLimit = first.levelLimit;
            thread.workingSetKB = first.workingSetKB;
            BNWideCopy(thread.logFilePath, kBNDebugPathUnits, ReadField(first.logFilePath, kBNDebugPathUnits - 1));
        }
        return &thread;
    }
    return nullptr;
}

// Example: with limit 3 and mask 0x4, level 2 in category 0x6 is traced, while level 4 or category
// 0x2 is not. Level 0 never is.
bool BNDEBUG_IsTraceEnabled(DWORD processId, DWORD threadId, int level, DWORD category, BNDEBUG_ThreadRecord* record)
{
    if (level == 0)
        return false;
    CBNDebugCacheLock lock;
    if (record == nullptr)
        record = BNDEBUG_GetThreadInfoPtr(processId, threadId, true, false);
    if (record == nullptr)
        return false;
    return level <= record->levelLimit && (category & record->categoryMask) != 0 && record->sinkFlags != 0 &&
           record->prefixMode != 0;
}

void BNDEBUG_TraceOutput(DWORD processId, DWORD threadId, int level, DWORD category, const WCHAR* text)
{
    CBNDebugCacheLock lock;
    BNDEBUG_ThreadRecord* record = BNDEBUG_GetThreadInfoPtr(processId, threadId, true, false);
    if (record == nullptr || !BNDEBUG_IsTraceEnabled(processId, threadId, level, category, record))
        return;
    std::u16string line;
    if (record->prefixMode != 1)
    {
        const std::u16string time = TimeText();
        bool measured = false;
        int64_t change = 0;
        int64_t workingSetKB = 0;
        if (HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId))
        {
            PROCESS_MEMORY_COUNTERS counters{};
            counters.cb = sizeof counters;
            if (GetProcessMemoryInfo(process, &counters, sizeof counters))
            {
                // Example: 52,428,800 bytes give 51200 K; with 51000 K stored before, the change
                // is +200.
                workingSetKB = static_cast<int64_t>(counters.WorkingSetSize / 1024);
                change = workingSetKB - record->workingSetKB;
                record->workingSetKB = workingSetKB;
                measured = true;
            }
            CloseHandle(process);
        }
        if (record->prefixMode == 2)
            line = BNFormatWide(kBNDebugLineUnits, u"%s 0x???: ", time.c_str());
        else if (measured && change != 0)
            line = BNFormatWide(kBNDebugLineUnits, u"%s %7dK(%+9d) %04X-%04X: ", time.c_str(),
                                static_cast<int>(workingSetKB), static_cast<int>(change), processId, threadId);
        else
            line = PlainPrefix(processId, threadId);
    }
    line += LevelTag(level);
    line += std::u16string(text != nullptr ? text : u"", BNWideLength(text, kBNDebugLineUnits));
    // Capped one unit below the line size. A line already at the cap has its last unit replaced by
    // the newline, so the result never exceeds kBNDebugLineUnits - 1 units.
    if (line.size() > kBNDebugLineUnits - 1)
        line.resize(kBNDebugLineUnits - 1);
    if (line.empty() || line.back() != u'\n')
    {
        if (line.size() == kBNDebugLineUnits - 1)
            line.back() = u'\n';
        else
            line.push_back(u'\n');
    }
    // Sinks combine freely. Stdout gets UTF-8, and the file sink only adds to the pending text,
    // which reaches disk in BNDEBUG_FlushFileText.
    const uint32_t sinks = record->sinkFlags;
    if ((sinks & kBNDebugSinkDebugger) != 0)
        OutputDebugStringW(line.c_str());
    if ((sinks & kBNDebugSinkStdout) != 0)
    {
        std::printf("%s", ZonString_Utf16ToUtf8(line).c_str());
        std::fflush(stdout);
    }
    if ((sinks & kBNDebugSinkFile) != 0)
        BNDEBUG_AppendFileText(line.c_str());
}

void BNDEBUG_TraceMessage(int level, DWORD category, const WCHAR* format, ...)
{
    va_list args;
    va_start(args, format);
    TraceWithDecoration(level, category, 0, format, args);
    va_end(args);
}

void BNDEBUG_TraceEnter(int level, DWORD category, const WCHAR* format, ...)
{
    va_list args;
    va_start(args, format);
    // The stored indentation stays one level deeper until a BNDEBUG_TraceLeave on the same thread.
    TraceWithDecoration(level, category, 1, format, args);
    va_end(args);
}

void BNDEBUG_TraceLeave(int level, DWORD category, const WCHAR* format, ...)
{
    va_list args;
    va_start(args, format);
    TraceWithDecoration(level, category, 2, format, args);
    va_end(args);
}

// Needs no initialised process, only an existing record. It records the calling thread as the last
// pending writer and appends to the text shared by all threads of the process.
void BNDEBUG_AppendFileText(const WCHAR* text)
{
    CBNDebugCacheLock lock;
    BNDEBUG_ProcessRecord* process = BNDEBUG_GetProcInfoPtr(GetCurrentProcessId(), false, false);
    if (process == nullptr)
        return;
    process->pendingWriterThreadId = GetCurrentThreadId();
    std::u16string pending = ReadField(process->pendingFileText, kBNDebugPendingUnits - 1);
    pending += std::u16string(text != nullptr ? text : u"", BNWideLength(text, kBNDebugLineUnits));
    BNWideCopy(process->pendingFileText, kBNDebugPendingUnits, pending);
}

// Writes only when the calling thread has the file sink and the text and the log path are both
// non-empty. Past the record checks, the pending text is emptied in every case, so it is dropped
// when the path is empty or the file does not open.
void BNDEBUG_FlushFileText()
{
    CBNDebugCacheLock lock;
    const DWORD processId = GetCurrentProcessId();
    BNDEBUG_ProcessRecord* process = BNDEBUG_GetProcInfoPtr(processId, false, false);
    BNDEBUG_ThreadRecord* record = BNDEBUG_GetThreadInfoPtr(processId, GetCurrentThreadId(), false, false);
    if (process == nullptr || record == nullptr || (record->sinkFlags & kBNDebugSinkFile) == 0)
        return;
    const std::u16string pending = ReadField(process->pendingFileText, kBNDebugPendingUnits - 1);
    const std::string path = ZonString_Utf16ToUtf8(ReadField(record->logFilePath, kBNDebugPathUnits - 1));
    if (!pending.empty() && !path.empty())
    {
        // Appended and committed to disk; a file that cannot be opened
        // drops the text.
        if (std::FILE* file = std::fopen(path.c_str(), "a"))
        {
            const std::string bytes = ZonString_Utf16ToUtf8(pending);
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fflush(file);
            ::fsync(::fileno(file));
            std::fclose(file);
        }
    }
    process->pendingFileText[0] = 0;
}

// Formats into at most 511 units and writes a timestamped "ES:" line to the debugger; it takes no
// lock and ignores the per-thread settings.
void BNDEBUG_ReportError(const WCHAR* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::u16string message = BNFormatWideV(format, args, 511);
    va_end(args);
    ReportLine(message);
}

void TraceTerminateThread(bool reset, bool quiet)
{
    TraceTerminateThreadById(GetCurrentThreadId(), reset, quiet);
}

// Drops one process and one thread reference for threadId. If this is the last process reference
// and a running worker has a waitable handle, the worker is asked to stop and waited on for up to
// 1000 ms once the cache lock is gone. With the last process reference, the record and all its
// threads are cleared and the named mutex is closed. When no process in the block still holds
// references, the view and mapping are freed as well.
void TraceTerminateThreadById(DWORD threadId, bool reset, bool quiet)
{
    const DWORD processId = GetCurrentProcessId();
    const std::u16string prefix = BNFormatWide(kBNDebugLineUnits, u"                          %04X-%04X:      %s()",
                                               processId, threadId, u"TraceTerminateThread");
    ProcessState& state = State();
    // The process lock stays held until the handles are closed.
    std::lock_guard<std::recursive_mutex> processLock(state.lock);
    HANDLE waitFor = nullptr;
    bool closeMutex = false;
    bool freeCache = false;
    {
        CBNDebugCacheLock lock;
        BNDEBUG_ProcessRecord* process = BNDEBUG_GetProcInfoPtr(processId, false, false);
        if (process == nullptr)
            return;
        if (process->referenceCount <= 0)
        {
            // Reports, and stops there: nothing of this process is counted.
            BNDEBUG_GetProcInfoPtr(processId, true, false);
            return;
        }
        // Pending file text is written before the counts change, because a record cleared below
        // would lose it.
        BNDEBUG_FlushFileText();
        if (process->referenceCount == 1 && process->waitableHandle != 0 && process->running != 0)
        {
            process->stopRequest = 1;
            waitFor = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(process->waitableHandle));
        }
        BNDEBUG_ThreadRecord* record = BNDEBUG_GetThreadInfoPtr(processId, threadId, false, false);
        if (record == nullptr)
        {
            int active = 0;
            for (const BNDEBUG_ThreadRecord& thread : process->threads)
                active += thread.threadId != 0 ? 1 : 0;
            // Tells a full thread table apart from a thread that was never registered.
            if (active < kBNDebugMaxThreads)
                BNDEBUG_ReportError(u"%s WARNING: Thread %04X not found: Currently %d threads are active!!!",
                                    prefix.c_str(), threadId, active);
            else
                BNDEBUG_ReportError(u"%s ERROR: Thread %04X not found: Max. number of threads (%d) reached!!!",
                                    prefix.c_str(), threadId, kBNDebugMaxThreads);
        }
        else
        {
            const int oldProcess = process->referenceCount;
            const int oldThread = record->referenceCount;
            process->referenceCount = static_cast<int16_t>(oldProcess - 1);
            // A count of 0 read from the shared block is not wrapped round.
            if (record->referenceCount > 0)
                --record->referenceCount;
            const int newThread = record->referenceCount;
            // Example: with reset, a thread count going from 1 to 0 clears the record; a count
            // already at 0 stays 0 and leaves the record as it is.
            if (oldThread == 1 && newThread == 0 && reset)
                ResetThreadRecord(*record);
            if (!quiet)
                BNDEBUG_ReportError(u"%s Reference count - Process %d -> %d / Thread  %d -> %d %s", prefix.c_str(),
                                    oldProcess, oldProcess - 1, oldThread, newThread,
                                    newThread == 0 ? u"/ LAST THREAD REF released" : u"");
            if (process->referenceCount == 0)
            {
                for (BNDEBUG_ThreadRecord& thread : process->threads)
                    ResetThreadRecord(thread);
                process->processId = 0;
                process->pendingWriterThreadId = 0;
                process->running = 0;
                process->stopRequest = 1;
                if (process->waitableHandle != 0)
                    CloseHandle(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(process->waitableHandle)));
                process->waitableHandle = 0;
                process->pendingFileText[0] = 0;
                BNDEBUG_ReportError(u"%s Last reference for this process was removed!", prefix.c_str());
                bool anyLeft = false;
                BNDEBUG_ProcessRecord* cache = BNDEBUG_GM_GetProcessCachePtr();
                // Checks every slot of the block, so other processes that still hold references
                // keep the block mapped.
                for (int i = 0; cache != nullptr && i < kBNDebugMaxProcesses; ++i)
                    anyLeft = anyLeft || cache[i].referenceCount != 0;
                if (!anyLeft)
                {
                    BNDEBUG_ReportError(u"%s Last process was removed!", prefix.c_str());
                    freeCache = true;
                }
                closeMutex = true;
                // A handle closed above is not waited for.
                waitFor = nullptr;
            }
        }
    }
    if (waitFor != nullptr)
        WaitForSingleObject(waitFor, 1000);
    if (freeCache)
        BNDEBUG_FreeProcessCache();
    // Closed last, after the cache lock object is gone, because that object's destructor releases
    // this mutex.
    if (closeMutex && state.mutex != nullptr)
    {
        CloseHandle(state.mutex);
        state.mutex = nullptr;
    }
}

// Returns -1 when the process has no record, and otherwise the number of occupied thread slots.
int BNDEBUG_CountThreads(DWORD processId)
{
    CBNDebugCacheLock lock;
    BNDEBUG_ProcessRecord* process = BNDEBUG_GetProcInfoPtr(processId, false, false);
    if (process == nullptr)
        return -1;
    int count = 0;
    for (const BNDEBUG_ThreadRecord& thread : process->threads)
        count += thread.threadId != 0 ? 1 : 0;
    return count;
}

// Formats the system text for errorCode in US English and strips the trailing line break the
// system text ends with. The return is 1 when there is no system text, in which case output holds
// only the code, and 0 otherwise; it is not an error HRESULT.
HRESULT BNDEBUG_GetErrorText(DWORD errorCode, WCHAR* output, size_t outputUnits, bool multiLine)
{
    if (output == nullptr)
        return E_FAIL;
    WCHAR system[1024] = {};
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, errorCode,
                                        MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), system,
                                        static_cast<DWORD>(sizeof system / sizeof system[0]), nullptr);
    // The length is capped at 1023 so the bound stays inside the buffer.
    std::u16string text(system, BNWideLength(system, length < 1024 ? length : 1023));
    if (!text.empty() && text.back() == u'\n')
    {
        text.pop_back();
        if (!text.empty() && text.back() == u'\r')
            text.pop_back();
    }
    std::u16string result;
    if (length == 0)
        result = BNFormatWide(kBNDebugLineUnits, u"Error 0x%08X", errorCode);
    else if (multiLine)
        result = BNFormatWide(kBNDebugLineUnits, u"Error 0x%08X:\n\t%s", errorCode, text.c_str());
    else
        result = BNFormatWide(kBNDebugLineUnits, u"Error 0x%08X: %s", errorCode, text.c_str());
    BNWideCopy(output, outputUnits, result);
    return length == 0 ? 1 : 0;
}

// Unmaps and closes only this process's handles; the named block persists while any other process
// keeps it mapped.
void BNDEBUG_FreeProcessCache()
{
    CBNDebugCacheLock lock;
    ProcessState& state = State();
    if (state.view != nullptr)
        UnmapViewOfFile(state.view);
    state.view = nullptr;
    if (state.mapping != nullptr)
        CloseHandle(state.mapping);
    state.mapping = nullptr;
}
