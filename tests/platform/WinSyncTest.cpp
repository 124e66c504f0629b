/*
 * Exercises the simulated Win32 synchronisation calls: auto- and manual-reset events, single and
 * multiple waits, per-thread last error, MMCSS task registration and timer-period requests. Each
 * test creates its own events and closes them. The fault-switch test arms one failure per call
 * through sim::SetFault, and FaultGuard clears armed faults before and after. Counters such as
 * sim::MmcssRegistrations and sim::TimerPeriodRequests are machine-wide, so tests compare against
 * a value read first, not against zero.
 */
#include "WinSync.h"
#include "SimSystem.h"
#include "support/PlatformTestSupport.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace mixora;

namespace
{

// Creates an unnamed auto-reset event that starts unsignalled: flags 0 sets neither manual reset
// nor initial set.
HANDLE AutoEvent()
{
    return CreateEventExW(nullptr, nullptr, 0, SYNCHRONIZE | EVENT_MODIFY_STATE);
}

} // namespace

TEST(WinSyncTest, AutoResetEventIsTakenByOneWait)
{
    HANDLE event = AutoEvent();
    ASSERT_NE(nullptr, event);
    // A zero timeout only polls, so an unsignalled event answers WAIT_TIMEOUT at once instead of
    // blocking.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event, 0));
    ASSERT_TRUE(SetEvent(event));
    ASSERT_TRUE(SetEvent(event)); // setting twice is still one signal
    // The successful wait consumes the single signal, so the next zero-timeout wait times out.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event, 0));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event, 0));
    SetEvent(event);
    // ResetEvent clears the pending signal, so even a 10 ms wait finds nothing.
    EXPECT_TRUE(ResetEvent(event));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event, 10));
    EXPECT_TRUE(CloseHandle(event));
}

TEST(WinSyncTest, ManualResetEventStaysSignalledUntilReset)
{
    // Manual reset plus initial set makes the event start signalled, and waits leave it that way
    // until ResetEvent.
    HANDLE event = CreateEventExW(nullptr, nullptr, CREATE_EVENT_MANUAL_RESET | CREATE_EVENT_INITIAL_SET, 0);
    ASSERT_NE(nullptr, event);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event, 0));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event, 0));
    ResetEvent(event);
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event, 0));
    CloseHandle(event);
}

TEST(WinSyncTest, WaitForMultipleObjectsAnswersTheLowestSignalledIndex)
{
    HANDLE events[3] = {AutoEvent(), AutoEvent(), AutoEvent()};
    SetEvent(events[2]);
    SetEvent(events[1]);
    // With events 1 and 2 signalled, a wait for any answers index 1 and takes only that signal;
    // index 2 stays set for the next wait.
    EXPECT_EQ(WAIT_OBJECT_0 + 1, WaitForMultipleObjects(3, events, FALSE, 0));
    EXPECT_EQ(WAIT_OBJECT_0 + 2, WaitForMultipleObjects(3, events, FALSE, 0));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForMultipleObjects(3, events, FALSE, 0));

    SetEvent(events[0]);
    SetEvent(events[1]);
    // A wait for all needs every event, and event 2 is unsignalled, so it times out.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForMultipleObjects(3, events, TRUE, 0));
    // The failed wait for all took nothing.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(3, events, FALSE, 0));
    EXPECT_EQ(WAIT_OBJECT_0 + 1, WaitForMultipleObjects(3, events, FALSE, 0));
    for (HANDLE e : events)
        SetEvent(e);
    // Once all three are set, a wait for all answers WAIT_OBJECT_0 and consumes every signal,
    // which the following wait for any confirms.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(3, events, TRUE, 0));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForMultipleObjects(3, events, FALSE, 0));
    for (HANDLE e : events)
        CloseHandle(e);
}

TEST(WinSyncTest, WaitWakesWhenAnotherThreadSignals)
{
    HANDLE events[2] = {AutoEvent(), AutoEvent()};
    // The setter may run before or during the wait; either way the infinite wait must return index
    // 1. The join comes before the events are closed.
    std::thread setter([&] { SetEvent(events[1]); });
    EXPECT_EQ(WAIT_OBJECT_0 + 1, WaitForMultipleObjects(2, events, FALSE, INFINITE));
    setter.join();
    for (HANDLE e : events)
        CloseHandle(e);
}

TEST(WinSyncTest, BadHandlesAndArgumentsFailWithTheirErrors)
{
    HANDLE event = AutoEvent();
    // The event is closed at once, so every case below works on a stale handle.
    CloseHandle(event);
    HANDLE stale[1] = {event};
    // Each case pairs a call that must fail with the last-error code it must leave. The counts 0
    // and 65 lie outside the 1 to 64 handles a wait accepts, and stale holds a single closed
    // handle.
    const struct
    {
        const char* what;
        std::function<bool()> fails;
        DWORD error;
    } cases[] = {
        {"SetEvent on a closed handle", [&] { return SetEvent(event) == FALSE; }, ERROR_INVALID_HANDLE},
        {"ResetEvent on a closed handle", [&] { return ResetEvent(event) == FALSE; }, ERROR_INVALID_HANDLE},
        {"CloseHandle twice", [&] { return CloseHandle(event) == FALSE; }, ERROR_INVALID_HANDLE},
        {"wait on a closed handle", [&] { return WaitForSingleObject(event, 0) == WAIT_FAILED; }, ERROR_INVALID_HANDLE},
        {"wait on made-up handle",
         [&] { return WaitForSingleObject(reinterpret_cast<HANDLE>(0x12345), 0) == WAIT_FAILED; },
         ERROR_INVALID_HANDLE},
        {"wait for none", [&] { return WaitForMultipleObjects(0, stale, FALSE, 0) == WAIT_FAILED; },
         ERROR_INVALID_PARAMETER},
        {"wait for too many", [&] { return WaitForMultipleObjects(65, stale, FALSE, 0) == WAIT_FAILED; },
         ERROR_INVALID_PARAMETER},
        {"wait for a closed handle among others",
         [&] { return WaitForMultipleObjects(1, stale, FALSE, 0) == WAIT_FAILED; }, ERROR_INVALID_HANDLE},
        {"named event", [&] { return CreateEventExW(nullptr, u"name", 0, 0) == nullptr; }, ERROR_NOT_SUPPORTED},
        {"unknown flags", [&] { return CreateEventExW(nullptr, nullptr, 0x10, 0) == nullptr; },
         ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases)
    {
        // Clearing the last error first proves that the code read afterwards came from the call
        // under test.
        SetLastError(0);
        EXPECT_TRUE(c.fails()) << c.what;
        EXPECT_EQ(c.error, GetLastError()) << c.what;
    }
}

TEST(WinSyncTest, FaultSwitchesFailWaitsAndEvents)
{
    // FaultGuard clears armed faults now and again when the test ends, so a switch left armed here
    // cannot fail a later test.
    test::FaultGuard guard;
    HANDLE event = AutoEvent();
    SetEvent(event);
    const struct
    {
        const char* call;
        std::function<bool()> fails;
    } cases[] = {
        {"WaitForSingleObject", [&] { return WaitForSingleObject(event, 0) == WAIT_FAILED; }},
        {"WaitForMultipleObjects", [&] { return WaitForMultipleObjects(1, &event, FALSE, 0) == WAIT_FAILED; }},
        {"SetEvent", [&] { return SetEvent(event) == FALSE; }},
        {"ResetEvent", [&] { return ResetEvent(event) == FALSE; }},
        {"CreateEventExW", [&] { return CreateEventExW(nullptr, nullptr, 0, 0) == nullptr; }},
        {"AvSetMmThreadCharacteristicsW",
         [&]
         {
             DWORD index = 0;
             return AvSetMmThreadCharacteristicsW(u"Audio", &index) == nullptr;
         }},
    };
    for (const auto& c : cases)
    {
        // Arms one failure of the named call with last error 1234. The final 1 lets it fire once,
        // which FaultHits confirms.
        sim::SetFault(c.call, 1234, 1);
        SetLastError(0);
        EXPECT_TRUE(c.fails()) << c.call;
        EXPECT_EQ(1234u, GetLastError()) << c.call;
        EXPECT_EQ(1, sim::FaultHits(c.call)) << c.call;
    }
    // The switches fired once each: the event is still signalled.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event, 0));
    CloseHandle(event);
}

TEST(WinSyncTest, LastErrorIsPerThread)
{
    SetLastError(5);
    // A fresh thread starts with last error 0, and its own SetLastError(7) leaves the test
    // thread's 5 untouched.
    std::thread(
        []
        {
            EXPECT_EQ(0u, GetLastError());
            SetLastError(7);
        })
        .join();
    EXPECT_EQ(5u, GetLastError());
}

TEST(WinSyncTest, MmcssRegistrationIsCountedAndReverted)
{
    // Registrations are counted machine-wide, so the test measures the change from the count read
    // here.
    const int before = sim::MmcssRegistrations();
    DWORD index = 0;
    HANDLE task = AvSetMmThreadCharacteristicsW(u"Audio", &index);
    ASSERT_NE(nullptr, task);
    EXPECT_NE(0u, index);
    EXPECT_EQ(before + 1, sim::MmcssRegistrations());
    EXPECT_TRUE(AvRevertMmThreadCharacteristics(task));
    EXPECT_EQ(before, sim::MmcssRegistrations());
    // Reverting the same task handle a second time fails with ERROR_INVALID_HANDLE.
    EXPECT_FALSE(AvRevertMmThreadCharacteristics(task));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    // An empty task name is refused with ERROR_INVALID_TASK_NAME.
    EXPECT_EQ(nullptr, AvSetMmThreadCharacteristicsW(u"", &index));
    EXPECT_EQ(ERROR_INVALID_TASK_NAME, GetLastError());
}

TEST(WinSyncTest, TimerPeriodsAreCountedAndMustBeMatched)
{
    const int before = sim::TimerPeriodRequests();
    // Each timeBeginPeriod(1) adds one request, so two begins raise the count by 2. Each must be
    // matched by timeEndPeriod with the same value.
    EXPECT_EQ(TIMERR_NOERROR, timeBeginPeriod(1));
    EXPECT_EQ(TIMERR_NOERROR, timeBeginPeriod(1));
    EXPECT_EQ(before + 2, sim::TimerPeriodRequests());
    // Ending period 2, which was never begun, fails with TIMERR_NOCANDO and leaves both requests
    // standing.
    EXPECT_EQ(TIMERR_NOCANDO, timeEndPeriod(2));
    EXPECT_EQ(TIMERR_NOERROR, timeEndPeriod(1));
    EXPECT_EQ(TIMERR_NOERROR, timeEndPeriod(1));
    // A third end for period 1 has nothing left to match. Period 0 is refused outright, so the
    // count returns to its starting value.
    EXPECT_EQ(TIMERR_NOCANDO, timeEndPeriod(1));
    EXPECT_EQ(TIMERR_NOCANDO, timeBeginPeriod(0));
    EXPECT_EQ(before, sim::TimerPeriodRequests());
}
