/*
 * Tests named file mappings, mutexes and a few process, time and debug-output calls as the
 * platform layer provides them. The mapping tests check the create-or-open result through the last
 * error, view bounds and alignment, and that a name disappears once every handle to it is closed.
 * The mutex tests check recursion, ownership by a single thread and abandonment by a thread that
 * exits while holding the mutex. The last test forces single failures through fault switches.
 */
#include "support/PlatformTestSupport.h"

#include "SimSystem.h"
#include "WinSharedMemory.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>

using namespace mixora;

namespace
{

// Names are system-wide, so the process ID is appended to keep concurrent test runs from opening
// each other's objects.
std::u16string UniqueName(const std::string& base)
{
    return test::U16(base + "_" + std::to_string(getpid()));
}

} // namespace

TEST(WinSharedMemoryTest, ANamedMappingIsSharedAndZeroFilledWhenCreated)
{
    const auto name = UniqueName("BNDEBUG_PROCESS_CACHE_VERSION_X64_07");
    // 1 << 20 is 1 MiB, passed as the low size word. A newly created mapping sets the last error
    // to ERROR_SUCCESS.
    HANDLE first = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 1 << 20, name.c_str());
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(ERROR_SUCCESS, GetLastError());
    // A view size of 0 maps the whole mapping, so both the first and the last byte can be read,
    // and both start as zero.
    auto* view = static_cast<uint8_t*>(MapViewOfFile(first, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(0, view[0]);
    EXPECT_EQ(0, view[(1 << 20) - 1]);
    // Copies 7 bytes, including the terminator, for the second view to read.
    std::memcpy(view, "shared", 7);

    // Creating the same name again opens the existing mapping and reports ERROR_ALREADY_EXISTS.
    HANDLE second = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 1 << 20, name.c_str());
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
    auto* other = static_cast<char*>(MapViewOfFile(second, FILE_MAP_READ, 0, 0, 4096));
    ASSERT_NE(nullptr, other);
    EXPECT_STREQ("shared", other);
    // An offset of 100 is not on an allocation boundary. A size one byte past the end of the
    // mapping is refused with ERROR_ACCESS_DENIED.
    EXPECT_EQ(nullptr, MapViewOfFile(second, FILE_MAP_READ, 0, 100, 0));
    EXPECT_EQ(ERROR_MAPPED_ALIGNMENT, GetLastError());
    EXPECT_EQ(nullptr, MapViewOfFile(second, FILE_MAP_READ, 0, 0, (1 << 20) + 1));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());

    EXPECT_TRUE(UnmapViewOfFile(other));
    // Unmapping the same address twice fails with ERROR_INVALID_ADDRESS.
    EXPECT_FALSE(UnmapViewOfFile(other));
    EXPECT_EQ(ERROR_INVALID_ADDRESS, GetLastError());
    EXPECT_TRUE(UnmapViewOfFile(view));
    EXPECT_TRUE(CloseHandle(second));
    // The name lives on in the system while a handle is open, also after
    // the process: each one is closed.
    HANDLE reopened = OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str());
    EXPECT_NE(nullptr, reopened);
    EXPECT_TRUE(CloseHandle(first));
    EXPECT_TRUE(CloseHandle(reopened));
    // Once the last handle is closed, the name is gone.
    EXPECT_EQ(nullptr, OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str()));
}

TEST(WinSharedMemoryTest, TheLastHandleTakesTheNameAway)
{
    const auto name = UniqueName("gone");
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str());
    ASSERT_NE(nullptr, mapping);
    CloseHandle(mapping);
    EXPECT_EQ(nullptr, OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str()));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
    // A size of zero is rejected for a mapping with no file behind it. A null file handle in place
    // of INVALID_HANDLE_VALUE is not supported.
    EXPECT_EQ(nullptr, CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, name.c_str()));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
    EXPECT_EQ(nullptr, CreateFileMappingW(nullptr, nullptr, PAGE_READWRITE, 0, 4096, name.c_str()));
    EXPECT_EQ(ERROR_NOT_SUPPORTED, GetLastError());
}

TEST(WinSharedMemoryTest, NamedMutexIsRecursiveAndOwnedByOneThread)
{
    const auto name = UniqueName("BNDEBUG_PROCESS_CACHE_VERSION_X64_07_Mutex");
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    ASSERT_NE(nullptr, mutex);
    HANDLE again = CreateMutexW(nullptr, FALSE, name.c_str());
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());

    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(mutex, INFINITE));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(again, 0)); // re-entrant through either handle
    std::thread(
        [&]
        {
            // Another thread can neither take the owned mutex within 20 ms nor release it.
            EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(mutex, 20));
            EXPECT_FALSE(ReleaseMutex(mutex));
            EXPECT_EQ(ERROR_NOT_OWNER, GetLastError());
        })
        .join();
    // Two acquisitions need two releases, and a third release by the owner fails.
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_TRUE(ReleaseMutex(again));
    EXPECT_FALSE(ReleaseMutex(mutex));
    std::thread(
        [&]
        {
            // Once the mutex is fully released, another thread can take it.
            EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(mutex, 1000));
            ReleaseMutex(mutex);
        })
        .join();
    CloseHandle(again);
    CloseHandle(mutex);
}

TEST(WinSharedMemoryTest, AMutexLeftByAnEndedThreadIsAbandoned)
{
    HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
    ASSERT_NE(nullptr, mutex);
    // The thread takes the mutex and exits without releasing it. The next waiter gets
    // WAIT_ABANDONED and then owns the mutex, so it must release it. After that the mutex behaves
    // normally.
    std::thread([&] { EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(mutex, 0)); }).join();
    EXPECT_EQ(WAIT_ABANDONED, WaitForSingleObject(mutex, 1000));
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(mutex, 0));
    EXPECT_TRUE(ReleaseMutex(mutex));
    CloseHandle(mutex);
}

TEST(WinSharedMemoryTest, DebugOutputTimeAndMemory)
{
    // Drains output left by earlier tests so that only this test's text is compared. Wide and
    // narrow output are appended to one text with no separator.
    sim::TakeDebugOutput();
    OutputDebugStringW(u"WRN first\n");
    OutputDebugStringA("second");
    EXPECT_EQ("WRN first\nsecond", sim::TakeDebugOutput());
    SYSTEMTIME now{};
    GetLocalTime(&now);
    EXPECT_GE(now.wYear, 2024);
    EXPECT_LT(now.wMilliseconds, 1000);
    PROCESS_MEMORY_COUNTERS counters{};
    ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters));
    EXPECT_GT(counters.WorkingSetSize, 0u);
    // The process opens itself by ID. The handle maps back to the same ID and is accepted by
    // K32GetProcessMemoryInfo.
    HANDLE self = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, GetCurrentProcessId());
    ASSERT_NE(nullptr, self);
    EXPECT_EQ(GetCurrentProcessId(), GetProcessId(self));
    EXPECT_TRUE(K32GetProcessMemoryInfo(self, &counters, sizeof counters));
    CloseHandle(self);
}

TEST(WinSharedMemoryTest, FaultSwitches)
{
    test::FaultGuard guard;
    // Each fault is armed for one call, so the retry right after it succeeds.
    sim::SetFault("CreateFileMappingW", ERROR_ACCESS_DENIED, 1);
    EXPECT_EQ(nullptr, CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, nullptr));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, nullptr);
    ASSERT_NE(nullptr, mapping);
    sim::SetFault("MapViewOfFile", ERROR_NOT_ENOUGH_MEMORY, 1);
    EXPECT_EQ(nullptr, MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    EXPECT_EQ(ERROR_NOT_ENOUGH_MEMORY, GetLastError());
    CloseHandle(mapping);
    sim::SetFault("CreateMutexW", ERROR_ACCESS_DENIED, 1);
    EXPECT_EQ(nullptr, CreateMutexW(nullptr, FALSE, nullptr));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
}
