/*
 * Runs a firmware download through the USB audio helper. DoFirmwareUpdate hands the helper the
 * file and starts the upgrade, then starts an update thread running UpdateLoop. UpdateLoop polls
 * the helper until it reports success or failure, or stops answering or moving, and publishes
 * progress and state through atomics. A shared updater is also filed in a process-wide list that
 * keeps it alive until its thread is joined, either by a later DoFirmwareUpdate that finds it
 * finished or by JoinUpdateThreads.
 */
#include "ZRMXFirmwareUpdate.h"

#include "ZRMXManager.h"
#include "ZRMXUSBAudioHelper.h"
#include "ZonLog.h"

#include <chrono>
#include <cmath>
#include <vector>

ZON_LOG_CHANNEL("ZRMXFirmwareUpdate");

namespace
{

// Starting value of the completion status. It is used only in the failure log for state 6, and it
// stays unchanged unless a status query writes another value.
constexpr uint32_t kInitialCompletionStatus = 0xEE000009u;

void EnableDeviceNotification(bool enable)
{
    ZRMXManager::GetZRMXManager()->EnableDeviceNotification(enable);
}

void StopMixing()
{
    ZRMXManager::GetZRMXManager()->StopMixing();
}

void StartMixing()
{
    ZRMXManager::GetZRMXManager()->StartMixing();
}

// The updates whose threads have not been joined yet; they keep their
// updater alive.
struct RunningUpdates
{
    std::mutex mutex;
    std::vector<std::shared_ptr<ZRMXFirmwareUpdate>> updates;
};

RunningUpdates& Running()
{
    // Never destroyed: an update may still be filed when the process ends.
    static RunningUpdates* running = new RunningUpdates();
    return *running;
}

} // namespace

ZRMXFirmwareVersion ZRMXFirmwareUpdateBase::GetFirmwareVersionFromFile(std::string path)
{
    return ZRMXFirmwareVersion_ReadFromFile(path);
}

void ZRMXFirmwareUpdateBase::SetInputSelector(const ZRMX_Settings::ZRMXInputSelector& selector)
{
    mInputSelector = selector;
}

void ZRMXFirmwareUpdateBase::PrepareFirmwareUpdate()
{
    EnableDeviceNotification(false);
    StopMixing();
}

void ZRMXFirmwareUpdateBase::FinishFirmwareUpdate()
{
    EnableDeviceNotification(true);
    StartMixing();
}

ZRMXFirmwareUpdate::ZRMXFirmwareUpdate() = default;

ZRMXFirmwareUpdate::ZRMXFirmwareUpdate(const LoopLimits& limits) : mLimits(limits) {}

ZRMXFirmwareUpdate::~ZRMXFirmwareUpdate()
{
    JoinUpdateThread();
}

// Only progress is cleared; the state is left as it is, and the result is always not implemented.
ZRAVResult ZRMXFirmwareUpdate::ResetFirmwareUpdate()
{
    mProgress = 0;
    return ZRAVResult(ZRAVResult::ErrNotImplemented);
}

ZRAVResult ZRMXFirmwareUpdate::DoFirmwareUpdate(std::string path)
{
    mProgress = 0;
    ZRMXUSBAudioHelper& usb = ZRMXUSBAudioHelper::GetInstance();
    usb.SetFirmwareFile(path);
    const ZRAVResult result = usb.StartFimrwareUpgrade();
    // A failed start has undone itself. It is not stopped from here: when
    // the start was refused because an upgrade runs, that would end the
    // running download.
    if (!result.Succeeded())
        return result;
    {
        std::lock_guard<std::mutex> lock(mThreadMutex);
        // A previous update of this updater has ended its download; wait for
        // the rest of its tail.
        if (mThread.joinable())
            mThread.join();
        // The flag is cleared before the thread exists, so another updater's sweep cannot join
        // this one as finished while its loop is starting. The thread sets the flag again after
        // UpdateLoop returns.
        mThreadFinished = false;
        mThread = std::thread([this] {
            UpdateLoop();
            mThreadFinished = true;
        });
    }
    // weak_from_this locks only when the updater is owned by a shared_ptr; otherwise it is not
    // filed, and its destructor does the join. mThreadMutex has already been released before
    // running.mutex is taken.
    if (std::shared_ptr<ZRMXFirmwareUpdate> self = weak_from_this().lock())
    {
        RunningUpdates& running = Running();
        std::lock_guard<std::mutex> lock(running.mutex);
        // Updates that have finished meanwhile are joined and let go.
        std::vector<std::shared_ptr<ZRMXFirmwareUpdate>> kept;
        for (auto& update : running.updates)
        {
            // Finished updates are joined while running.mutex is held, taking each one's
            // mThreadMutex inside it, and then dropped. Self is skipped in the walk and appended
            // once, so filing it again never duplicates it.
            if (update != self && update->mThreadFinished)
                update->JoinUpdateThread();
            else if (update != self)
                kept.push_back(update);
        }
        kept.push_back(self);
        // The old list ends up in kept and is released at the end of the block, still under the
        // lock. That may destroy a dropped updater, whose destructor's join then returns at once.
        running.updates.swap(kept);
    }
    return ZRAVResult(ZRAVResult::Ok);
}

void ZRMXFirmwareUpdate::JoinUpdateThread()
{
    std::lock_guard<std::mutex> lock(mThreadMutex);
    if (mThread.joinable())
        mThread.join();
}

void ZRMXFirmwareUpdate::JoinUpdateThreads()
{
    std::vector<std::shared_ptr<ZRMXFirmwareUpdate>> updates;
    {
        RunningUpdates& running = Running();
        std::lock_guard<std::mutex> lock(running.mutex);
        // The list is taken out under the lock and joined outside it, so a concurrent
        // DoFirmwareUpdate files into a fresh list that this call does not join.
        updates.swap(running.updates);
    }
    for (auto& update : updates)
        update->JoinUpdateThread();
}

void ZRMXFirmwareUpdate::UpdateLoop()
{
    ZRMXUSBAudioHelper& usb = ZRMXUSBAudioHelper::GetInstance();
    ZRAVResult result(ZRAVResult::Ok);
    uint32_t state = 0;
    uint32_t currentBytes = 0;
    uint32_t totalBytes = 0;
    uint32_t completionStatus = kInitialCompletionStatus;

    // These are the same steps as PrepareFirmwareUpdate, called directly on the update thread.
    EnableDeviceNotification(false);
    StopMixing();

    // A driver that stops answering or stops moving ends the update as a
    // failure instead of keeping mixing off for ever.
    uint32_t failedQueries = 0;
    uint32_t pollsWithoutProgress = 0;
    uint32_t lastState = 0;
    uint32_t lastBytes = 0;
    bool first = true;
    for (;;)
    {
        if (usb.ContinueFirmwareUpgrade(&state, &currentBytes, &totalBytes, &completionStatus).Succeeded())
        {
            failedQueries = 0;
            // The first successful answer always resets the stall count, even when it matches the
            // zero starting values.
            if (first || state != lastState || currentBytes != lastBytes)
                pollsWithoutProgress = 0;
            else
                ++pollsWithoutProgress;
            first = false;
            lastState = state;
            lastBytes = currentBytes;
        }
        else
        {
            ++failedQueries;
        }
        // Example: 30000 of 120000 bytes gives trunc(25.0) = 25. A zero total, or a count past the
        // total, leaves the last value in place.
        if (currentBytes <= totalBytes && totalBytes != 0)
            mProgress = static_cast<int32_t>(
                std::trunc(static_cast<double>(currentBytes) / static_cast<double>(totalBytes) * 100.0));
        mState = static_cast<int32_t>(state);
        if (state == 5)
        {
            ZON_INF("ZRMXFirmwareUpdate::UpdateLoop", "Firmware download succeeded");
            break;
        }
        if (state == 4)
        {
            ZON_INF("ZRMXFirmwareUpdate::UpdateLoop", "Firmware entering app mode");
            mState = 5;
            break;
        }
        if (state == 6)
        {
            result = ZRAVResult::ErrInvalidOperation;
            result.LogError("Download failed, completionStatus=0x%08X", completionStatus);
            break;
        }
        // With the default limits this means 25 failed queries in a row (about 5 s of 200 ms
        // sleeps) or 300 unchanged polls (about 60 s). A failed query neither raises nor resets
        // the stall count. Forcing mState to 6 lets pollers see the failure.
        if (failedQueries >= mLimits.maxFailedQueries || pollsWithoutProgress >= mLimits.maxPollsWithoutProgress)
        {
            mState = 6;
            result = ZRAVResult::ErrInvalidOperation;
            result.LogError("Download given up after %u failed status queries and %u polls without progress, "
                            "state %u, %u of %u bytes",
                            failedQueries, pollsWithoutProgress, state, currentBytes, totalBytes);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(mLimits.pollIntervalMs));
    }

    // The upgrade is stopped on every exit from the loop, success included, before device
    // notifications are switched back on.
    usb.StopFirmwareUpgrade();
    EnableDeviceNotification(true);
    // After a failed download mixing stays stopped.
    if (result.Succeeded())
        StartMixing();
}
