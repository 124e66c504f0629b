/*
 * Counts the frames and bytes that AddSample reports on the media thread into atomic counters for
 * the current interval and for the whole run, recomputes four rates after every sample and
 * publishes them as a sequence-counted set that readers retry on. A report thread started by
 * StartVideoStatistics asks for a fresh interval through m_intervalReset, then sleeps in 10 ms
 * steps until that interval is at least intervalMs old, then reads the live rates and logs them
 * unless they look idle. StopVideoStatistics stops that thread, waiting at most 2500 ms, and
 * resets every setting, counter and rate.
 */
#include "CZonVideoStatistics.h"

#include "ZonLog.h"
#include "ZonSystem.h"
#include "ZonTime.h"

#include <cstdio>
#include <thread>

ZON_LOG_CHANNEL("CZonVideoStatistics");

namespace
{
// A report thread that has not ended within this time is let go by CZonThread, and a warning is
// logged.
constexpr int32_t kStopTimeoutMs = 2500;
// The report thread checks for a stop request and for the end of the interval once per step, so it
// notices a stop within about one step.
constexpr int kPollStepMs = 10;
// An interval rate at or above this is logged in kHz as a sample rate rather than in fps.
constexpr double kSampleRateThreshold = 10000.0;
// An interval rate at or below this is skipped unless m_logWhenIdle is set, and both Start and
// Reset set it to false.
constexpr double kIdleRate = 0.1;

// Only differences of these times are taken (rates, the report interval):
// UTC gives the same differences as local time without a time-zone lookup
// on the media thread for every sample (and across a change of the zone's
// offset, the true ones).
int64_t NowMs()
{
    // Microseconds are truncated to whole milliseconds.
    return ZonTime_GetUtcTimeUs() / 1000;
}
} // namespace

CZonVideoStatistics::CZonVideoStatistics()
{
    // Before C++20, a default-constructed std::atomic leaves its value uninitialised, so each live
    // rate is stored as 0 explicitly.
    for (auto& rate : m_live)
        rate.store(0.0, std::memory_order_relaxed);
}

CZonVideoStatistics::~CZonVideoStatistics()
{
    // The report thread's callback works on this object, so it is stopped before the members are
    // destroyed.
    StopVideoStatistics();
}

bool CZonVideoStatistics::StartVideoStatistics(const std::string& name, int32_t intervalMs, bool oneLine)
{
    CZonThreadMutexLock lock(m_startMutex);
    if (m_reporting)
    {
        return true;
    }
    // This makes sure no report thread runs while the settings below are written, and clears
    // counters and rates left from an earlier run.
    StopVideoStatistics();
    m_enabled = true;
    m_intervalMs = intervalMs;
    {
        // GetName reads the name from other threads, so the name is written under the same lock.
        CZonThreadMutexLock counters(m_counterMutex);
        m_name = name;
    }
    m_oneLine = oneLine;
    m_logWhenIdle = false;
    m_reporting = true;
    // The thread gets this object as its user pointer and names itself, so no name is passed here.
    // The return value of Start is not checked.
    m_thread.Start(&CZonVideoStatistics::VideoStatisticsThreadProc, this, nullptr);
    return true;
}

void CZonVideoStatistics::AddSample(int32_t frames, uint32_t bytes)
{
    // Samples are dropped while no report thread runs, so the counters stay at zero between a stop
    // and the next start.
    if (!m_thread.IsRunning())
    {
        return;
    }
    m_sampleSeen = true;
    const int64_t now = NowMs();
    // A new interval that the report thread asked for starts here.
    if (m_intervalReset.load(std::memory_order_acquire) && m_intervalReset.exchange(false))
    {
        // The plain load above skips the exchange when no reset is pending. The exchange clears
        // the flag so that only one sample carries the reset out. Clearing the start time makes
        // this sample open the new interval.
        m_intervalFrames.store(0, std::memory_order_relaxed);
        m_intervalBytes.store(0, std::memory_order_relaxed);
        m_intervalStartMs.store(0, std::memory_order_relaxed);
    }
    if (m_intervalStartMs.load(std::memory_order_relaxed) == 0)
    {
        // The first sample of an interval only marks its start time, and its frames and bytes are
        // not counted.
        m_intervalStartMs.store(now, std::memory_order_release);
    }
    else
    {
        // A separate load and store is enough because only AddSample, on the media thread, writes
        // the counters.
        m_intervalFrames.store(m_intervalFrames.load(std::memory_order_relaxed) + frames, std::memory_order_relaxed);
        m_intervalBytes.store(m_intervalBytes.load(std::memory_order_relaxed) + bytes, std::memory_order_relaxed);
    }
    if (m_totalStartMs.load(std::memory_order_relaxed) == 0)
    {
        // Only ResetStatistics clears the total start time, so the totals cover the run from its
        // first sample.
        m_totalStartMs.store(now, std::memory_order_relaxed);
    }
    else
    {
        m_totalFrames.store(m_totalFrames.load(std::memory_order_relaxed) + frames, std::memory_order_relaxed);
        m_totalBytes.store(m_totalBytes.load(std::memory_order_relaxed) + bytes, std::memory_order_relaxed);
    }
    // Within the first millisecond the elapsed time is 0 and the rates are
    // infinite (or NaN without counts).
    const double intervalMs = static_cast<double>(now - m_intervalStartMs.load(std::memory_order_relaxed));
    const double totalMs = static_cast<double>(now - m_totalStartMs.load(std::memory_order_relaxed));
    Rates live;
    // Example: the interval starts at 1000 ms and a sample with 1 frame and 4000 bytes arrives at
    // 1040 ms. That gives 1 * 1000 / 40 = 25 fps and 4000 * 8 * 1000 / 40 / 1024 = 781.25 kbps.
    live.intervalFps = static_cast<double>(m_intervalFrames.load(std::memory_order_relaxed)) * 1000.0 / intervalMs;
    live.intervalKbps =
        static_cast<double>(m_intervalBytes.load(std::memory_order_relaxed)) * 8.0 * 1000.0 / intervalMs / 1024.0;
    live.totalFps = static_cast<double>(m_totalFrames.load(std::memory_order_relaxed)) * 1000.0 / totalMs;
    live.totalKbps =
        static_cast<double>(m_totalBytes.load(std::memory_order_relaxed)) * 8.0 * 1000.0 / totalMs / 1024.0;
    PublishLive(live);
}

void CZonVideoStatistics::PublishLive(const Rates& rates)
{
    // The rates are stored with release order: a reader that sees one of
    // them sees the odd count stored before it, and retries.
    const uint32_t sequence = m_liveSequence.load(std::memory_order_relaxed);
    // The count stays odd until the four rates are stored.
    m_liveSequence.store(sequence + 1, std::memory_order_relaxed);
    m_live[0].store(rates.intervalFps, std::memory_order_release);
    m_live[1].store(rates.intervalKbps, std::memory_order_release);
    m_live[2].store(rates.totalFps, std::memory_order_release);
    m_live[3].store(rates.totalKbps, std::memory_order_release);
    // The count is even again, and a reader that began at the old even count sees the change and
    // retries.
    m_liveSequence.store(sequence + 2, std::memory_order_release);
}

// The four rates are returned only after the count was even before the loads and unchanged after
// them. While a write is in progress, the loop keeps trying.
CZonVideoStatistics::Rates CZonVideoStatistics::ReadLive() const
{
    Rates rates;
    for (;;)
    {
        const uint32_t before = m_liveSequence.load(std::memory_order_acquire);
        // An odd count means a write is under way, so no loads are taken on this pass.
        if ((before & 1u) == 0)
        {
            rates.intervalFps = m_live[0].load(std::memory_order_acquire);
            rates.intervalKbps = m_live[1].load(std::memory_order_acquire);
            rates.totalFps = m_live[2].load(std::memory_order_acquire);
            rates.totalKbps = m_live[3].load(std::memory_order_acquire);
            // The acquiring loads keep this one after them.
            if (m_liveSequence.load(std::memory_order_relaxed) == before)
                return rates;
        }
        // Yielding gives a writer in the middle of an update time to finish.
        std::this_thread::yield();
    }
}

void CZonVideoStatistics::StopVideoStatistics()
{
    CZonThreadMutexLock lock(m_startMutex);
    // The stop is not forced. A thread that does not return within the timeout leaves StopThread
    // returning false.
    if (m_thread.IsRunning() && !m_thread.StopThread(kStopTimeoutMs, false))
    {
        ZON_WRN("CZonVideoStatistics::StopVideoStatistics", "Stop video statistics timed out after %d ms (%s 0x%p)",
                kStopTimeoutMs, GetName().c_str(), static_cast<void*>(this));
    }
    // The reset runs whether or not the stop succeeded.
    ResetStatistics();
}

void CZonVideoStatistics::ResetStatistics()
{
    m_enabled = false;
    m_intervalMs = 5000;
    m_oneLine = true;
    m_logWhenIdle = false;
    m_reporting = false;
    m_sampleSeen = false;
    CZonThreadMutexLock lock(m_counterMutex);
    m_name.clear();
    m_intervalReset = false;
    m_intervalFrames = 0;
    m_intervalBytes = 0;
    m_intervalStartMs = 0;
    m_totalFrames = 0;
    m_totalBytes = 0;
    m_totalStartMs = 0;
    // Zero rates are published so that GetRates returns zeros after a stop.
    PublishLive(Rates());
    m_report = Rates();
}

std::string CZonVideoStatistics::GetName() const
{
    CZonThreadMutexLock lock(m_counterMutex);
    // A copy is returned, taken while the lock is held.
    return m_name;
}

CZonVideoStatistics::Rates CZonVideoStatistics::GetRates()
{
    return ReadLive();
}

// The name is read once at thread start, so every report of this run uses it. Each pass of the
// loop is one interval: the thread asks for a reset, waits until the interval has started and is
// old enough, then reports.
uint32_t CZonVideoStatistics::VideoStatisticsThreadProc(void* user)
{
    auto* self = static_cast<CZonVideoStatistics*>(user);
    const std::string name = self->GetName();
    // snprintf cuts a long name to fit, and ZonThread_SetName then shortens it to 127 characters.
    char threadName[256];
    std::snprintf(threadName, sizeof threadName, "VideoStatisticsThreadProc (%s 0x%p)", name.c_str(),
                  static_cast<void*>(self));
    ZonThread_SetName(threadName);

    CZonThread& thread = self->m_thread;
    while (!thread.IsStopRequested())
    {
        // The interval starts afresh: the next sample clears its counters.
        self->m_intervalReset.store(true, std::memory_order_release);
        // With no samples the interval never starts and the thread sleeps on.
        while (!thread.IsStopRequested())
        {
            ZonThread_Sleep(kPollStepMs);
            // While the reset is still pending, the start counts as 0. Otherwise the previous
            // interval's start time would end the wait at once, before AddSample has cleared it.
            const int64_t start = self->m_intervalReset.load(std::memory_order_acquire)
                                      ? 0
                                      : self->m_intervalStartMs.load(std::memory_order_acquire);
            // Example: with intervalMs 5000 and a start at 12000 ms, the wait ends at the first
            // poll at or after 17000 ms. With no samples the start stays 0 and the wait never
            // ends.
            if (start != 0 && NowMs() - start >= self->m_intervalMs)
            {
                break;
            }
        }
        // A stop during the wait ends the thread without a report.
        if (thread.IsStopRequested())
        {
            break;
        }
        // The rates are those as of the last sample, so the interval rate covers the time from the
        // interval's start to that sample, not the whole wait.
        self->m_report = self->ReadLive();
        const Rates report = self->m_report;
        // A NaN rate fails the comparison and is not logged.
        if (self->m_enabled && (self->m_logWhenIdle || report.intervalFps > kIdleRate))
        {
            LogResults(report, name, self->m_oneLine);
        }
    }
    return 0;
}

void CZonVideoStatistics::LogResults(const Rates& report, const std::string& name, bool oneLine)
{
    const double r = report.intervalFps;
    const double t = report.totalFps;
    const double k = report.intervalKbps;
    // Example: r = 48000 selects the sample-rate form, "Sample rate: 48.000 kHz". The total is
    // shown in the same unit.
    const bool sampleRate = r >= kSampleRateThreshold;

    char text[128];
    if (sampleRate)
    {
        std::snprintf(text, sizeof text, "Sample rate: %2.3f kHz (total %2.3f kHz)", r / 1000.0, t / 1000.0);
    }
    else
    {
        std::snprintf(text, sizeof text, "Frame rate : %3.2f fps (total %3.2f fps)", r, t);
    }

    double bitRate = k;
    const char* unit = "kbps";
    // Units step by 1024 and the comparisons are strict. For example, 2048 kbps gives 2.00 Mbps,
    // while exactly 1024 stays 1024.00 kbps.
    if (k / 1024.0 / 1024.0 > 1.0)
    {
        bitRate = k / 1024.0 / 1024.0;
        unit = "Gbps";
    }
    else if (k / 1024.0 > 1.0)
    {
        bitRate = k / 1024.0;
        unit = "Mbps";
    }

    // The block form is headed "Audio" when the rate is a sample rate and "Video" otherwise.
    if (oneLine)
    {
        ZON_INF("CZonVideoStatistics::LogResults", "Statistics: %s, Bit rate: %3.2f %s (%s)", text, bitRate, unit,
                name.c_str());
    }
    else
    {
        ZON_INF("CZonVideoStatistics::LogResults",
                "\n                                                %s statistics (%s)"
                "\n                                                ------------------------------"
                "\n                                                  %s"
                "\n                                                  Bit rate   : %5.2f %s"
                "\n                                                ------------------------------",
                sampleRate ? "Audio" : "Video", name.c_str(), text, bitRate, unit);
    }
}
