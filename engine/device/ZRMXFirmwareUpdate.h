#pragma once

// The firmware updater: copies a firmware file without its DFU suffix to a
// temporary image, has the driver download it to the microphone and follows
// the download on an update thread of its own, with mixing and device
// notifications switched off meanwhile.
//
// Threads: the program calls DoFirmwareUpdate and polls GetState and
// GetProgress from its GUI thread; the update thread writes state and
// progress (atomics). The update thread is joinable: DoFirmwareUpdate of a
// shared updater files it with the running updates, which keep the updater
// alive until JoinUpdateThreads (engine de-initialisation) joins them; an
// updater that is not shared joins its thread when destroyed.

#include "ZRMXFirmwareUpdateInterface.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class ZRMXFirmwareUpdateBase : public ZRMXFirmwareUpdateInterface
{
public:
    ZRMXFirmwareVersion GetFirmwareVersionFromFile(std::string path) override;
    void SetInputSelector(const ZRMX_Settings::ZRMXInputSelector& selector) override;

    // Device notifications off, then mixing stopped (the engine manager's).
    virtual void PrepareFirmwareUpdate();
    // Device notifications on, then mixing started (its result ignored).
    virtual void FinishFirmwareUpdate();

protected:
    ZRMX_Settings::ZRMXInputSelector mInputSelector;
};

class ZRMXFirmwareUpdate : public ZRMXFirmwareUpdateBase,
                           public std::enable_shared_from_this<ZRMXFirmwareUpdate>
{
public:
    // How the update loop polls and when it gives up on the driver.
    struct LoopLimits
    {
        uint32_t pollIntervalMs = 200;
        // Status queries failing one after the other.
        uint32_t maxFailedQueries = 25;
        // Polls in a row with neither the state nor the byte count moving.
        uint32_t maxPollsWithoutProgress = 300;
    };

    ZRMXFirmwareUpdate();
    explicit ZRMXFirmwareUpdate(const LoopLimits& limits);
    ~ZRMXFirmwareUpdate() override;

    ZRAVResult ResetFirmwareUpdate() override;
    ZRAVResult DoFirmwareUpdate(std::string path) override;
    int GetProgress() override { return mProgress.load(); }
    int GetState() override { return mState.load(); }

    // Waits for the update thread of this updater, if any.
    void JoinUpdateThread();
    // Joins every running update (engine de-initialisation).
    static void JoinUpdateThreads();

private:
    void UpdateLoop();

    LoopLimits mLimits;
    std::atomic<int32_t> mState{0};
    std::atomic<int32_t> mProgress{0};
    std::mutex mThreadMutex;
    std::thread mThread;
    std::atomic<bool> mThreadFinished{true};
};
