#pragma once

// Events, waits, thread identity, the thread's last error, multimedia
// scheduling classes and timer resolution.

#include "WinError.h"
#include "WinTypes.h"

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0x00000000u;
constexpr DWORD WAIT_ABANDONED = 0x00000080u;
constexpr DWORD WAIT_ABANDONED_0 = 0x00000080u;
constexpr DWORD WAIT_TIMEOUT = 0x00000102u;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

constexpr DWORD CREATE_EVENT_MANUAL_RESET = 0x00000001u;
constexpr DWORD CREATE_EVENT_INITIAL_SET = 0x00000002u;

constexpr DWORD DELETE = 0x00010000u;
constexpr DWORD SYNCHRONIZE = 0x00100000u;
constexpr DWORD EVENT_MODIFY_STATE = 0x0002u;
constexpr DWORD EVENT_ALL_ACCESS = 0x1F0003u;
constexpr DWORD MUTEX_ALL_ACCESS = 0x1F0001u;

DWORD GetLastError();
void SetLastError(DWORD dwErrCode);

DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();
// The pseudo handle of the calling process ((HANDLE)-1).
HANDLE GetCurrentProcess();

// Events are unnamed here (a name gives ERROR_NOT_SUPPORTED). Auto-reset
// unless CREATE_EVENT_MANUAL_RESET is given.
HANDLE CreateEventExW(LPSECURITY_ATTRIBUTES lpEventAttributes, LPCWSTR lpName, DWORD dwFlags, DWORD dwDesiredAccess);
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName);
BOOL SetEvent(HANDLE hEvent);
BOOL ResetEvent(HANDLE hEvent);
BOOL CloseHandle(HANDLE hObject);

// Waits on events and mutexes. A signalled auto-reset event is reset by the
// wait that sees it.
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
// Events only. Without bWaitAll the lowest signalled index wins.
DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds);

void Sleep(DWORD dwMilliseconds);
// Milliseconds since an arbitrary start, from the monotonic clock.
DWORD timeGetTime();
DWORD GetTickCount();
ULONGLONG GetTickCount64();

// Multimedia class scheduler. Any non-empty task name is accepted; the
// scheduling itself has no effect here. Fails with the thread's last error
// set when its fault switch is armed.
HANDLE AvSetMmThreadCharacteristicsW(LPCWSTR TaskName, LPDWORD TaskIndex);
BOOL AvRevertMmThreadCharacteristics(HANDLE AvrtHandle);

using MMRESULT = UINT;
constexpr MMRESULT TIMERR_NOERROR = 0;
constexpr MMRESULT TIMERR_NOCANDO = 97;

// Counted, without effect: each timeBeginPeriod must be matched by a
// timeEndPeriod with the same period.
MMRESULT timeBeginPeriod(UINT uPeriod);
MMRESULT timeEndPeriod(UINT uPeriod);
