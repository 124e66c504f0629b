/*
 * Builds file mappings and mutexes on POSIX shared-memory segments whose first 4096-byte page
 * holds a SharedHeader: magic, ready flag, reference count, data size, a process-shared recursive
 * mutex and its owner and depth. OpenSegment creates or opens a segment. The creator sizes it,
 * fills the header and then publishes ready, while openers wait for both before counting
 * themselves in. A Segment's destructor drops that count, and the last holder of a named object
 * unlinks it. Views map the data after the header page and are recorded in a process-wide table
 * for UnmapViewOfFile. The file also carries debug output, local time and /proc-based process
 * queries.
 */
#include "WinSharedMemory.h"

#include "PlatformFaults.h"
#include "PlatformHandles.h"
#include "PlatformSystem.h"
#include "PlatformText.h"
#include "PlatformWait.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace mixora::platform;

namespace
{

// The data starts after this page, so a view offset that is a multiple of 65536 plus 4096 stays
// page-aligned for mmap.
constexpr size_t kHeaderBytes = 4096;
// The creator stores this value just before ready. An opener that reads any other value fails with
// ERROR_INVALID_HANDLE.
constexpr uint32_t kMagic = 0x4D58534Du;

// The first page of every shared object.
struct SharedHeader
{
    std::atomic<uint32_t> magic;
    // Set with release order after all other fields are written, and read with acquire order by
    // openers.
    std::atomic<uint32_t> ready;
    // Counts the Segment objects in all processes that mapped this header. The one that drops it
    // from 1 unlinks the name.
    std::atomic<int32_t> refs;
    // Data bytes after the header, fixed by the creator. Mutex segments have 0.
    uint64_t size;
    pthread_mutex_t mutex;
    std::atomic<uint32_t> ownerTid; // of a mutex; 0 while free
    uint32_t depth;                 // recursion depth of the owner
};
static_assert(sizeof(SharedHeader) <= kHeaderBytes, "the header fits its page");

// With effective uid 1000, "Local\\App/Map" for kind "map" becomes "/mixora-1000-map-App_Map".
// Slashes and backslashes are replaced because the name may hold no slash after its leading one.
std::string ObjectName(const char* kind, LPCWSTR name)
{
    std::string text = ToUtf8(name);
    for (const char* prefix : {"Local\\", "Global\\"})
        if (text.rfind(prefix, 0) == 0)
            text.erase(0, std::strlen(prefix));
    for (auto& c : text)
        if (c == '/' || c == '\\')
            c = '_';
    std::string full = "/mixora-" + std::to_string(::geteuid()) + "-" + kind + "-" + text;
    // A name longer than 200 characters keeps its first 180 and gains '-' plus a 64-bit hash of
    // the whole text. Long names that differ only near their ends therefore still differ.
    if (full.size() > 200)
    {
        uint64_t h = 14695981039346656037ull;
        for (unsigned char c : text)
            h = (h ^ c) * 1099511628211ull;
        full = full.substr(0, 180) + "-" + std::to_string(h);
    }
    return full;
}

// A shared object: the segment's descriptor and its mapped header.
struct Segment
{
    int fd = -1;
    SharedHeader* header = nullptr;
    std::string name; // empty for a private object
    // True for the process that made the named segment, and for every private memfd object.
    bool created = false;

    // With refs at 2, the first destructor leaves 1 and the second sees 1, unlinks, then unmaps. A
    // private object has no name and ends when its descriptor closes. Views are unmapped
    // separately.
    ~Segment()
    {
        if (header != nullptr)
        {
            const bool last = header->refs.fetch_sub(1) == 1;
            if (last && !name.empty())
                ::shm_unlink(name.c_str());
            ::munmap(header, kHeaderBytes);
        }
        if (fd >= 0)
            ::close(fd);
    }
};

// Creates or opens a segment of `size` bytes after its header. The creator
// fills the header with `init` before others can use it.
DWORD OpenSegment(Segment& s, const std::string& name, uint64_t size, bool create, void (*init)(SharedHeader&))
{
    s.name = name;
    if (name.empty())
    {
        s.fd = ::memfd_create("mixora-private", MFD_CLOEXEC);
        s.created = true;
    }
    else
    {
        if (create)
        {
            // O_EXCL lets exactly one racing creator win. A loser gets EEXIST and falls through to
            // open the winner's segment.
            s.fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            s.created = s.fd >= 0;
        }
        if (s.fd < 0)
        {
            if (create && errno != EEXIST)
                return ERROR_ACCESS_DENIED;
            s.fd = ::shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
            if (s.fd < 0)
                return errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
        }
    }
    if (s.fd < 0)
        return ERROR_NOT_ENOUGH_MEMORY;
    struct stat st
    {
    };
    // Named segments owned by another uid, or with any group or other permission bits, are
    // refused.
    if (::fstat(s.fd, &st) != 0 || (!name.empty() && (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)))
        return ERROR_ACCESS_DENIED; // another user's object, or one open to others
    // ftruncate sizes the file to header plus data, and the new bytes read as zero.
    if (s.created && ::ftruncate(s.fd, static_cast<off_t>(kHeaderBytes + size)) != 0)
        return ERROR_NOT_ENOUGH_MEMORY;
    // An opener can arrive between the creator's shm_open and ftruncate, so it polls for up to
    // about 2000 one-millisecond sleeps until the file holds a whole header.
    if (!s.created)
    {
        // Wait for the creator to finish the header.
        for (int i = 0; i < 2000; ++i)
        {
            if (::fstat(s.fd, &st) == 0 && static_cast<size_t>(st.st_size) >= kHeaderBytes)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (static_cast<size_t>(st.st_size) < kHeaderBytes)
            return ERROR_INVALID_HANDLE;
    }
    // Only the header page is mapped here. Data pages are mapped per view.
    void* map = ::mmap(nullptr, kHeaderBytes, PROT_READ | PROT_WRITE, MAP_SHARED, s.fd, 0);
    if (map == MAP_FAILED)
        return ERROR_NOT_ENOUGH_MEMORY;
    s.header = static_cast<SharedHeader*>(map);
    if (s.created)
    {
        // Size and init are written before the magic and the release store of ready, so an opener
        // that sees ready also sees them.
        s.header->size = size;
        if (init != nullptr)
            init(*s.header);
        s.header->refs.store(1);
        s.header->magic.store(kMagic);
        s.header->ready.store(1, std::memory_order_release);
        return ERROR_SUCCESS;
    }
    // Up to about two seconds are allowed for ready. An opener that still finds no matching magic
    // gives up.
    for (int i = 0; i < 2000 && s.header->ready.load(std::memory_order_acquire) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (s.header->magic.load() != kMagic)
    {
        ::munmap(s.header, kHeaderBytes);
        // Cleared so the destructor does not decrement refs that this opener never added.
        s.header = nullptr;
        return ERROR_INVALID_HANDLE;
    }
    s.header->refs.fetch_add(1);
    // An opener reports ERROR_ALREADY_EXISTS, which the Open functions treat as their only
    // success.
    return ERROR_ALREADY_EXISTS;
}

class MappingObject final : public HandleObject
{
public:
    MappingObject() : HandleObject(HandleKind::FileMapping) {}
    Segment segment;
    // Fixed at creation or open. MapViewOfFile refuses write views when it is false.
    bool writable = true;
};

class MutexObject final : public WaitableObject
{
public:
    MutexObject() : WaitableObject(HandleKind::Mutex) {}
    int Fd() const override { return -1; }
    bool TryAcquire() override { return Lock(0) == WAIT_OBJECT_0; }
    uint32_t Wait(uint32_t milliseconds) override { return Lock(milliseconds); }
    // INFINITE blocks, 0 tries once, and other values retry every millisecond until the deadline.
    // Locking twice on one thread raises depth to 2, and then two ReleaseMutex calls are needed.
    uint32_t Lock(uint32_t milliseconds)
    {
        pthread_mutex_t* m = &segment.header->mutex;
        int rc = 0;
        if (milliseconds == INFINITE)
            rc = ::pthread_mutex_lock(m);
        else if (milliseconds == 0)
            rc = ::pthread_mutex_trylock(m);
        else
        {
            // Polled, so that an abandoned owner is seen as with the other waits.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
            while ((rc = ::pthread_mutex_trylock(m)) == EBUSY && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (rc == 0 || rc == EOWNERDEAD)
        {
            auto* h = segment.header;
            const uint32_t self = GetCurrentThreadId();
            // EOWNERDEAD means this thread now holds a mutex whose owner died. Marking it
            // consistent keeps it usable. Clearing ownerTid makes the count below restart at 1
            // instead of adding to the dead owner's depth.
            if (rc == EOWNERDEAD)
            {
                ::pthread_mutex_consistent(m);
                h->ownerTid.store(0);
            }
            if (h->ownerTid.load() == self)
            {
                ++h->depth;
            }
            else
            {
                h->ownerTid.store(self);
                h->depth = 1;
            }
            // WAIT_ABANDONED still leaves the caller as owner.
            return rc == 0 ? WAIT_OBJECT_0 : WAIT_ABANDONED;
        }
        // EBUSY comes from a trylock that found the mutex taken, including a polled wait that
        // reached its deadline.
        if (rc == EBUSY || rc == ETIMEDOUT)
            return WAIT_TIMEOUT;
        return WAIT_FAILED;
    }
    Segment segment;
};

// Runs only in the creator, through OpenSegment, before ready is published. The mutex is
// recursive, process-shared because it lives in the shared page, and robust so that a dead owner
// yields EOWNERDEAD.
void InitMutex(SharedHeader& header)
{
    pthread_mutexattr_t attributes;
    ::pthread_mutexattr_init(&attributes);
    ::pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    ::pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    ::pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    ::pthread_mutex_init(&header.mutex, &attributes);
    ::pthread_mutexattr_destroy(&attributes);
}

struct ViewTable
{
    std::mutex mutex;
    // Keyed by the address MapViewOfFile returned. The length is kept because munmap needs it.
    std::map<const void*, std::pair<void*, size_t>> views; // address -> mapping start, length
};

ViewTable& Views()
{
    // The table is never deleted, so unmapping still works while other statics are being
    // destroyed.
    static ViewTable* table = new ViewTable;
    return *table;
}

class ProcessObject final : public HandleObject
{
public:
    explicit ProcessObject(DWORD pid) : HandleObject(HandleKind::Process), pid(pid) {}
    DWORD pid;
};

// GetCurrentProcess() maps to this process's id, and a process handle maps to its stored pid.
// Anything else gives 0, which callers report as an invalid handle.
DWORD PidOf(HANDLE process)
{
    if (process == GetCurrentProcess())
        return GetCurrentProcessId();
    auto object = LookupAs<ProcessObject>(process, HandleKind::Process);
    return object ? object->pid : 0;
}

} // namespace

HANDLE CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES /*lpFileMappingAttributes*/, DWORD flProtect,
                          DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCWSTR lpName)
{
    if (auto fault = MIXORA_FAULT("CreateFileMappingW"))
    {
        SetLastError(*fault);
        return nullptr;
    }
    // High 1 and low 0 give 4 GiB. Anything above 1 TiB, or a size of 0, is refused below.
    const uint64_t size = (static_cast<uint64_t>(dwMaximumSizeHigh) << 32) | dwMaximumSizeLow;
    if (hFile != INVALID_HANDLE_VALUE)
    {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (size == 0 || size > (1ull << 40) || (flProtect != PAGE_READWRITE && flProtect != PAGE_READONLY))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto mapping = std::make_shared<MappingObject>();
    mapping->writable = flProtect == PAGE_READWRITE;
    const std::string name = (lpName != nullptr && lpName[0] != 0) ? ObjectName("map", lpName) : std::string();
    // For an existing name, size is ignored because only the creator truncates. The existing
    // header's size then applies.
    const DWORD status = OpenSegment(mapping->segment, name, size, true, nullptr);
    if (status != ERROR_SUCCESS && status != ERROR_ALREADY_EXISTS)
    {
        SetLastError(status);
        return nullptr;
    }
    HANDLE handle = InsertHandle(std::move(mapping));
    // Even on success, the last error tells the caller whether the mapping was new (ERROR_SUCCESS)
    // or existing (ERROR_ALREADY_EXISTS).
    SetLastError(status);
    return handle;
}

HANDLE OpenFileMappingW(DWORD dwDesiredAccess, BOOL /*bInheritHandle*/, LPCWSTR lpName)
{
    if (lpName == nullptr || lpName[0] == 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto mapping = std::make_shared<MappingObject>();
    // FILE_MAP_ALL_ACCESS includes the FILE_MAP_WRITE bit, so it yields a writable mapping.
    mapping->writable = (dwDesiredAccess & FILE_MAP_WRITE) != 0;
    // Because create is false, a name that does not exist gives ERROR_FILE_NOT_FOUND.
    const DWORD status = OpenSegment(mapping->segment, ObjectName("map", lpName), 0, false, nullptr);
    if (status != ERROR_ALREADY_EXISTS)
    {
        SetLastError(status);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return InsertHandle(std::move(mapping));
}

LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh, DWORD dwFileOffsetLow,
                     SIZE_T dwNumberOfBytesToMap)
{
    if (auto fault = MIXORA_FAULT("MapViewOfFile"))
    {
        SetLastError(*fault);
        return nullptr;
    }
    auto mapping = LookupAs<MappingObject>(hFileMappingObject, HandleKind::FileMapping);
    if (!mapping)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const bool write = (dwDesiredAccess & FILE_MAP_WRITE) != 0;
    if (write && !mapping->writable)
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const uint64_t offset = (static_cast<uint64_t>(dwFileOffsetHigh) << 32) | dwFileOffsetLow;
    const uint64_t size = mapping->segment.header->size;
    // An offset of 65536 passes, while 4096 fails.
    if (offset % 65536 != 0)
    {
        SetLastError(ERROR_MAPPED_ALIGNMENT);
        return nullptr;
    }
    // With size 100000 and offset 65536, 0 bytes maps the remaining 34464 bytes, and 40000 bytes
    // is refused.
    if (offset >= size || dwNumberOfBytesToMap > size - offset)
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const size_t length = dwNumberOfBytesToMap == 0 ? static_cast<size_t>(size - offset) : dwNumberOfBytesToMap;
    // The file offset skips the header page, so view byte 0 is data byte offset.
    void* map = ::mmap(nullptr, length, PROT_READ | (write ? PROT_WRITE : 0), MAP_SHARED, mapping->segment.fd,
                       static_cast<off_t>(kHeaderBytes + offset));
    if (map == MAP_FAILED)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto& v = Views();
    std::lock_guard<std::mutex> lock(v.mutex);
    v.views[map] = {map, length};
    return map;
}

BOOL UnmapViewOfFile(LPCVOID lpBaseAddress)
{
    std::pair<void*, size_t> view{nullptr, 0};
    {
        auto& v = Views();
        std::lock_guard<std::mutex> lock(v.mutex);
        // Only the exact base address returned by MapViewOfFile is found. An address inside a view
        // is not.
        auto it = v.views.find(lpBaseAddress);
        if (it == v.views.end())
        {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        view = it->second;
        v.views.erase(it);
    }
    ::munmap(view.first, view.second);
    return TRUE;
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES /*lpMutexAttributes*/, BOOL bInitialOwner, LPCWSTR lpName)
{
    if (auto fault = MIXORA_FAULT("CreateMutexW"))
    {
        SetLastError(*fault);
        return nullptr;
    }
    auto mutex = std::make_shared<MutexObject>();
    const std::string name = (lpName != nullptr && lpName[0] != 0) ? ObjectName("mutex", lpName) : std::string();
    // Mutex segments carry no data. InitMutex prepares the pthread mutex only when this call
    // creates the segment.
    const DWORD status = OpenSegment(mutex->segment, name, 0, true, InitMutex);
    if (status != ERROR_SUCCESS && status != ERROR_ALREADY_EXISTS)
    {
        SetLastError(status);
        return nullptr;
    }
    // An existing mutex is opened, not taken.
    if (bInitialOwner && status == ERROR_SUCCESS)
        mutex->Lock(INFINITE);
    HANDLE handle = InsertHandle(std::move(mutex));
    SetLastError(status);
    return handle;
}

HANDLE OpenMutexW(DWORD /*dwDesiredAccess*/, BOOL /*bInheritHandle*/, LPCWSTR lpName)
{
    if (lpName == nullptr || lpName[0] == 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto mutex = std::make_shared<MutexObject>();
    const DWORD status = OpenSegment(mutex->segment, ObjectName("mutex", lpName), 0, false, nullptr);
    if (status != ERROR_ALREADY_EXISTS)
    {
        SetLastError(status);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return InsertHandle(std::move(mutex));
}

BOOL ReleaseMutex(HANDLE hMutex)
{
    auto mutex = LookupAs<MutexObject>(hMutex, HandleKind::Mutex);
    if (!mutex)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    auto* h = mutex->segment.header;
    // Ownership is judged by ownerTid, so a thread that does not hold the mutex never reaches the
    // unlock.
    if (h->ownerTid.load() != GetCurrentThreadId())
    {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    // The owner is cleared before the unlock, so the next thread to lock sees 0 and starts its
    // depth at 1. Each release unlocks once, matching one recursive lock.
    if (--h->depth == 0)
        h->ownerTid.store(0);
    ::pthread_mutex_unlock(&h->mutex);
    return TRUE;
}

void OutputDebugStringA(LPCSTR lpOutputString)
{
    if (lpOutputString == nullptr)
        return;
    // The text is always recorded, and it goes to stderr only when the environment variable is
    // set.
    AppendDebugOutput(lpOutputString);
    if (std::getenv("MIXORA_DEBUG_OUTPUT") != nullptr)
        std::fputs(lpOutputString, stderr);
}

void OutputDebugStringW(LPCWSTR lpOutputString)
{
    if (lpOutputString == nullptr)
        return;
    OutputDebugStringA(ToUtf8(lpOutputString).c_str());
}

// Reads CLOCK_REALTIME in the local time zone. tm_year counts from 1900 and tm_mon from 0. A
// tv_nsec of 123456789 gives 123 milliseconds.
void GetLocalTime(SYSTEMTIME* lpSystemTime)
{
    if (lpSystemTime == nullptr)
        return;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    lpSystemTime->wYear = static_cast<WORD>(local.tm_year + 1900);
    lpSystemTime->wMonth = static_cast<WORD>(local.tm_mon + 1);
    lpSystemTime->wDayOfWeek = static_cast<WORD>(local.tm_wday);
    lpSystemTime->wDay = static_cast<WORD>(local.tm_mday);
    lpSystemTime->wHour = static_cast<WORD>(local.tm_hour);
    lpSystemTime->wMinute = static_cast<WORD>(local.tm_min);
    lpSystemTime->wSecond = static_cast<WORD>(local.tm_sec);
    lpSystemTime->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}

HANDLE OpenProcess(DWORD /*dwDesiredAccess*/, BOOL /*bInheritHandle*/, DWORD dwProcessId)
{
    struct stat st
    {
    };
    const std::string folder = "/proc/" + std::to_string(dwProcessId);
    // A process counts as running when /proc/<pid> exists. Pid 0 is refused, and the access and
    // inherit arguments are not used.
    if (dwProcessId == 0 || ::stat(folder.c_str(), &st) != 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return InsertHandle(std::make_shared<ProcessObject>(dwProcessId));
}

DWORD GetProcessId(HANDLE Process)
{
    const DWORD pid = PidOf(Process);
    if (pid == 0)
        SetLastError(ERROR_INVALID_HANDLE);
    return pid;
}

// Fields not found in the status file stay 0, and cb is always set to the structure's size.
BOOL K32GetProcessMemoryInfo(HANDLE Process, PPROCESS_MEMORY_COUNTERS ppsmemCounters, DWORD cb)
{
    const DWORD pid = PidOf(Process);
    if (pid == 0)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (ppsmemCounters == nullptr || cb < sizeof(PROCESS_MEMORY_COUNTERS))
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    if (!status)
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    std::string line;
    while (std::getline(status, line))
    {
        // For "VmRSS:   2048 kB", strtoull skips the spaces after the 6-character prefix, stops at
        // " kB" and yields 2048, which becomes 2097152 bytes.
        const auto kb = [&line] { return static_cast<SIZE_T>(std::strtoull(line.c_str() + 6, nullptr, 10)) * 1024; };
        if (line.rfind("VmRSS:", 0) == 0)
            counters.WorkingSetSize = kb();
        else if (line.rfind("VmHWM:", 0) == 0)
            counters.PeakWorkingSetSize = kb();
        else if (line.rfind("VmSwap", 0) == 0)
            counters.PagefileUsage = static_cast<SIZE_T>(std::strtoull(line.c_str() + 7, nullptr, 10)) * 1024;
    }
    *ppsmemCounters = counters;
    return TRUE;
}
