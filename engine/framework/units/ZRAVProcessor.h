#pragma once

// The container filter of a capture pipeline: owns an audio mixer filter,
// keeps the pipeline's processing delay and its time base, and holds the
// lists and worker threads of a processing stage, which nothing fills or
// starts in this engine. It has no pins. Created by the filter factory for
// filter type 1.

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>

#include "CZonThread.h"
#include "ZRAVFilter.h"
#include "ZRAVThrottledLog.h"
#include "ZonThreadMutex.h"
#include "ZonThreadSafeObject.h"

class ZRAVMediaBuffer;

class ZRAVProcessor : public ZRAVFilter
{
public:
    explicit ZRAVProcessor(const ZRAVFilterConfiguration& configuration);
    ~ZRAVProcessor() override;

    // The filter table and the processor's keys.
    static KVCMap* GetMyObjectProperties();

    // Processing delay = the larger of the video frame and the audio buffer
    // duration plus the engine settings' additional delay, in ms.
    void UpdateDelay();
    // Sets the three time-base values to the engine clock; the value of the
    // command is ignored.
    void ResetTimeBase(bool run);

    // Audio buffer size in ms; setting it recomputes the delay.
    void SetAudioBufferSize(int64_t milliseconds);
    int64_t GetAudioBufferSize() const { return m_audioBufferSize.load(); }
    // Holds until the next UpdateDelay.
    void SetProcessingDelay(int64_t milliseconds) { m_processingDelay.store(milliseconds); }
    int64_t GetProcessingDelay() const { return m_processingDelay.load(); }
    void SetEnableAudioMixer(bool on) { m_enableAudioMixer.store(on); }
    bool GetEnableAudioMixer() const { return m_enableAudioMixer.load(); }
    // One time-base value (all three are set together); -1 until reset.
    int64_t GetTimeBase() const { return m_timeBase[0].load(); }

    std::shared_ptr<ZRAVUnit> GetMixer();

    // Creates and initialises the PCM mixer; marks the unit initialised
    // whatever that gives, and returns it.
    ZRAVResult Init() override;
    void Deinit() override;
    // Paused or Running; ErrUnknown for any other target.
    ZRAVResult SetUnitState(ZRAVUnitState target) override;
    void SetVerboseLogging(bool on) override;

private:
    void DeinitProcessor();
    void ReleaseOwnedUnit(CZonThreadMutex& lock, std::shared_ptr<ZRAVUnit>& unit);

    std::atomic<int64_t> m_audioBufferSize{20};
    std::atomic<int64_t> m_processingDelay{0};
    std::atomic<bool> m_enableAudioMixer{true};
    std::list<std::shared_ptr<ZRAVMediaBuffer>> m_list1;
    std::list<std::shared_ptr<ZRAVMediaBuffer>> m_list2;
    CZonThreadMutex m_list1Lock;
    CZonThreadMutex m_list2Lock;
    std::list<std::shared_ptr<ZRAVMediaBuffer>> m_list3;
    std::list<std::shared_ptr<ZRAVMediaBuffer>> m_list4;
    CZonThreadMutex m_list3Lock;
    CZonThreadMutex m_list4Lock;
    std::shared_ptr<ZRAVUnit> m_mixer;
    std::shared_ptr<ZRAVUnit> m_secondUnit;
    CZonThreadMutex m_mixerLock;
    CZonThreadMutex m_secondUnitLock;
    CZonThreadSafeObject m_startedSignal;
    CZonThreadSafeObject m_stoppedSignal;
    ZRAVThrottledLog m_throttledLog1;
    ZRAVThrottledLog m_throttledLog2;
    CZonThreadMutex m_timeBaseLock;
    CZonThread m_thread1;
    CZonThread m_thread2;
    std::atomic<int64_t> m_audioBufferDuration{20000};
    std::atomic<int64_t> m_videoFrameDuration{0};
    std::atomic<int64_t> m_timeBase[3] = {{-1}, {-1}, {-1}};
};
