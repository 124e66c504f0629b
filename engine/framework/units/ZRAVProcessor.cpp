/*
 * Implements the processor filter. On Init it creates a PCM audio mixer through the engine manager
 * and owns it. It exposes its buffer size, delay, mixer switch and time-base reset as key-value
 * properties. Its processing delay comes from the audio buffer size, the video frame duration and
 * the engine's additional delay. Two threads, four locked lists and two signals make up its
 * running state, which DeinitProcessor stops and empties before releasing the owned units and
 * de-initialising the unit.
 */
#include "ZRAVProcessor.h"

#include <algorithm>
#include <cmath>

#include "CZonScopeTrace.h"
#include "KVCMap.h"
#include "KVCProperty.h"
#include "ZRAVConstants.h"
#include "ZRAVEngineSettings.h"
#include "ZRAVManager.h"
#include "ZRAVQueueInterface.h"
#include "ZRAVUnitOutputPin.h"
#include "ZonLog.h"

ZON_LOG_CHANNEL("ZRAVProcessor");

namespace
{
const std::string kDelayMs("Delay (ms)");
const std::string kEnableAudioMixer("Enable Audio Mixer");
// Each thread is given up to ten seconds to stop.
constexpr int32_t kStopWaitMs = 10000;
} // namespace

ZRAVProcessor::ZRAVProcessor(const ZRAVFilterConfiguration& configuration)
    : ZRAVFilter("ZRAVProcessor", GetMyObjectProperties(), configuration, 0, 0),
      m_throttledLog1(kZRAVDurationTwoMinutes, ZON_LOG_WRN), m_throttledLog2(kZRAVDurationTwoMinutes, ZON_LOG_WRN)
{
    ZON_SCOPE_TRACE("ZRAVProcessor::ZRAVProcessor");
    // The initial delay is computed here from the engine settings, so the engine manager must
    // already exist when a processor is constructed.
    UpdateDelay();
}

ZRAVProcessor::~ZRAVProcessor()
{
    ZON_SCOPE_TRACE("ZRAVProcessor::~ZRAVProcessor");
    if (GetUnitState() != ZRAVUnitState::Uninitialized)
    {
        ZON_WRN("ZRAVProcessor::~ZRAVProcessor", "Deinit called in destructor");
        try
        {
            DeinitProcessor();
        }
        catch (...)
        {
            ZON_ERR("ZRAVProcessor::~ZRAVProcessor", "Exception when calling Deinit() in destructor");
        }
    }
}

KVCMap* ZRAVProcessor::GetMyObjectProperties()
{
    // The table is derived once from the filter table and adds four keys; the time-base reset key
    // is write-only and has no getter.
    static KVCMap* table = KVCMap::Derive(
        ZRAVFilter::GetMyObjectProperties(),
        [](KVCMap& map)
        {
            using P = ZRAVProcessor;
            map.Add(new KVCIntProperty<P>(kZRAVKeyAudioBufferSizeMs, KVCAccessReadWrite, &P::SetAudioBufferSize,
                                          &P::GetAudioBufferSize));
            map.Add(
                new KVCIntProperty<P>(kDelayMs, KVCAccessReadWrite, &P::SetProcessingDelay, &P::GetProcessingDelay));
            map.Add(new KVCBoolProperty<P>(kEnableAudioMixer, KVCAccessReadWrite, &P::SetEnableAudioMixer,
                                           &P::GetEnableAudioMixer));
            map.Add(new KVCBoolProperty<P>(kZRAVKeyCmdResetTimeBase, KVCAccessWriteOnly, &P::ResetTimeBase, nullptr));
        });
    return table;
}

void ZRAVProcessor::SetAudioBufferSize(int64_t milliseconds)
{
    m_audioBufferSize.store(milliseconds);
    // Every buffer-size change recomputes the delay at once.
    UpdateDelay();
}

void ZRAVProcessor::UpdateDelay()
{
    const int64_t additionalDelayMs = ZRAVManager::GetZRAVManager()->GetEngineSettings().processorAdditionalDelayMs;
    const int64_t bufferSize = m_audioBufferSize.load();
    // Saturates instead of overflowing for absurd sizes.
    const int64_t audioDuration =
        bufferSize > INT64_MAX / 1000 ? INT64_MAX : (bufferSize < INT64_MIN / 1000 ? INT64_MIN : bufferSize * 1000);
    m_audioBufferDuration.store(audioDuration);
    // The durations are in microseconds. With a 40 ms buffer (40000 us), a 33333 us frame and the
    // default additional delay of 20, the delay is 40000 / 1000 + 20 = 60 ms.
    const int64_t delay = std::max(m_videoFrameDuration.load(), audioDuration) / 1000 + additionalDelayMs;
    m_processingDelay.store(delay);
    ZON_INF("ZRAVProcessor::UpdateDelay", "ZRAVProc: Updated processing delay to %d msec", static_cast<int>(delay));
}

void ZRAVProcessor::ResetTimeBase(bool)
{
    // All time-base entries get the same host time under the lock, so a reader holding the lock
    // never sees a partly reset set.
    CZonThreadMutexLock hold(m_timeBaseLock);
    const int64_t now = ZRAVTimestamp::Now().GetUSeconds();
    for (auto& value : m_timeBase)
        value.store(now);
    const std::string owner = GetOwnerName();
    // Processors whose owner name contains Playback or Timeshift reset silently.
    if (owner.find("Playback") == std::string::npos && owner.find("Timeshift") == std::string::npos)
    {
        const int64_t frame = m_videoFrameDuration.load();
        // A zero frame duration logs an infinite rate instead of dividing by zero.
        const double videoRate = frame != 0 ? 1000000.0 / static_cast<double>(frame) : HUGE_VAL;
        ZON_INF("ZRAVProcessor::ResetTimeBase", "Reset time base to host time %s (V %.2f fps / A %.1f msec) <%s>",
                ZRAVDuration(now).ToString().c_str(), videoRate,
                static_cast<double>(m_audioBufferDuration.load()) / 1000.0, owner.c_str());
    }
}

std::shared_ptr<ZRAVUnit> ZRAVProcessor::GetMixer()
{
    CZonThreadMutexLock hold(m_mixerLock);
    return m_mixer;
}

ZRAVResult ZRAVProcessor::Init()
{
    ZON_SCOPE_TRACE("ZRAVProcessor::Init");
    ZRAVResult result = ZRAVResult::Ok;
    {
        CZonThreadMutexLock hold(m_mixerLock);
        ZRAVFilterConfiguration configuration;
        configuration.filterType = ZRAVFilterTypeAudioMixerPCM;
        configuration.blockingInput = false;
        // The processor passes itself as owner, which later lets ReleaseOwnedUnit remove the mixer
        // from the manager.
        result = ZRAVManager::GetZRAVManager()->CreateFilter(configuration, m_mixer, GetSharedUnit(), true);
        // A mixer that exists gets buffer preservation even when the result reports a failure.
        if (m_mixer)
            m_mixer->SetPreserveBuffer(true);
    }
    if (result.Succeeded())
    {
        CZonThreadMutexLock hold(m_secondUnitLock);
        // Only outside the main pipeline does the second unit's output queue preserve buffers; a
        // missing unit, pin or queue is skipped.
        if (m_secondUnit && GetOwnerObjectID() != ZRAVManager::GetZRAVManager()->GetMainPipelineObjectID())
            if (std::shared_ptr<ZRAVUnitOutputPin> pin = m_secondUnit->GetOutputPin(0))
                if (std::shared_ptr<ZRAVQueueInterface> queue = pin->GetQueue())
                    queue->SetPreserveBuffer(true);
    }
    // The processor is marked initialised whatever the mixer result, and that result is what the
    // caller receives.
    SetInitialized(true);
    return result;
}

ZRAVResult ZRAVProcessor::SetUnitState(ZRAVUnitState target)
{
    // Paused passes straight to the unit, Running is handled below, and every other target gives
    // ErrUnknown.
    if (target == ZRAVUnitState::Paused)
        return ZRAVUnit::SetUnitState(target);
    if (target != ZRAVUnitState::Running)
        return ZRAVResult::ErrUnknown;
    ZRAVResult result = ZRAVUnit::SetUnitState(target);
    if (result.Succeeded())
    {
        // Once running, both signals fire and the time base restarts at the current host time.
        m_startedSignal.Signal();
        m_stoppedSignal.Signal();
        ResetTimeBase(true);
    }
    return result;
}

void ZRAVProcessor::SetVerboseLogging(bool on)
{
    ZRAVUnit::SetVerboseLogging(on);
    m_throttledLog1.SetPlainMode(on);
    m_throttledLog2.SetPlainMode(on);
}

void ZRAVProcessor::ReleaseOwnedUnit(CZonThreadMutex& lock, std::shared_ptr<ZRAVUnit>& unit)
{
    // The field's own lock is held throughout, so a reader such as GetMixer waits until the field
    // is empty.
    CZonThreadMutexLock hold(lock);
    if (!unit)
        return;
    // Only units this processor owns are removed from the manager; any other unit is only
    // de-initialised.
    if (IsOwnerOf(*unit))
        ZRAVManager::GetZRAVManager()->RemoveUnit(unit);
    unit->Deinit();
    unit.reset();
}

void ZRAVProcessor::Deinit()
{
    DeinitProcessor();
}

void ZRAVProcessor::DeinitProcessor()
{
    ZON_SCOPE_TRACE("ZRAVProcessor::Deinit");
    // The processor is marked uninitialised and the threads are asked to stop before the lists are
    // emptied.
    SetInitialized(false);
    m_thread1.RequestStop();
    m_thread2.RequestStop();
    {
        CZonThreadMutexLock hold(m_list1Lock);
        m_list1.clear();
    }
    {
        CZonThreadMutexLock hold(m_list2Lock);
        m_list2.clear();
    }
    {
        CZonThreadMutexLock hold(m_list3Lock);
        m_list3.clear();
    }
    {
        CZonThreadMutexLock hold(m_list4Lock);
        m_list4.clear();
    }
    {
        ZON_SCOPE_TRACE("ZRAVProcessor::StopThreads");
        // The stop request is repeated and both signals fire so that threads blocked on them wake
        // and see it; StopThread then waits up to kStopWaitMs for each thread.
        m_thread1.RequestStop();
        m_thread2.RequestStop();
        m_startedSignal.Signal();
        m_stoppedSignal.Signal();
        m_thread1.StopThread(kStopWaitMs, false);
        m_thread2.StopThread(kStopWaitMs, false);
    }
    // The owned units are released only after both threads have stopped, and the unit itself is
    // de-initialised last.
    ReleaseOwnedUnit(m_mixerLock, m_mixer);
    ReleaseOwnedUnit(m_secondUnitLock, m_secondUnit);
    ZRAVUnit::Deinit();
}
