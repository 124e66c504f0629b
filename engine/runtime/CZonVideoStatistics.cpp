#include "CZonVideoStatistics.h"

#include "ZonLog.h"
#include "ZonSystem.h"
#include "ZonTime.h"

#include <cstdio>

ZON_LOG_CHANNEL("CZonVideoStatistics");

namespace
{
constexpr int32_t kStopTimeoutMs = 2500;
constexpr int kPollStepMs = 10;
constexpr double kSampleRateThreshold = 10000.0;
constexpr double kIdleRate = 0.1;

int64_t NowMs()
{
    return ZonTime_GetLocalTimeUs() / 1000;
}
} // namespace

CZonVideoStatistics::CZonVideoStatistics() = default;

CZonVideoStatistics::~CZonVideoStatistics()
{
    StopVideoStatistics();
}

bool CZonVideoStatistics::StartVideoStatistics(const std::string& name, int32_t intervalMs, bool oneLine)
{
    CZonThreadMutexLock lock(m_startMutex);
    if (m_reporting)
    {
        return true;
    }
    StopVideoStatistics();
    m_enabled = true;
    m_intervalMs = intervalMs;
    {
        CZonThreadMutexLock counters(m_counterMutex);
        m_name = name;
    }
    m_oneLine = oneLine;
    m_logWhenIdle = false;
    m_reporting = true;
    m_thread.Start(&CZonVideoStatistics::VideoStatisticsThreadProc, this, nullptr);
    return true;
}

void CZonVideoStatistics::AddSample(int32_t frames, uint32_t bytes)
{
    if (!m_thread.IsRunning())
    {
        return;
    }
    m_sampleSeen = true;
    const int64_t now = NowMs();
    CZonThreadMutexLock lock(m_counterMutex);
    if (m_intervalStartMs == 0)
    {
        m_intervalStartMs = now;
    }
    else
    {
        m_intervalFrames += frames;
        m_intervalBytes += bytes;
    }
    if (m_totalStartMs == 0)
    {
        m_totalStartMs = now;
    }
    else
    {
        m_totalFrames += frames;
        m_totalBytes += bytes;
    }
    // Within the first millisecond the elapsed time is 0 and the rates are
    // infinite (or NaN without counts).
    const double intervalMs = static_cast<double>(now - m_intervalStartMs);
    const double totalMs = static_cast<double>(now - m_totalStartMs);
    m_live.intervalFps = static_cast<double>(m_intervalFrames) * 1000.0 / intervalMs;
    m_live.intervalKbps = static_cast<double>(m_intervalBytes) * 8.0 * 1000.0 / intervalMs / 1024.0;
    m_live.totalFps = static_cast<double>(m_totalFrames) * 1000.0 / totalMs;
    m_live.totalKbps = static_cast<double>(m_totalBytes) * 8.0 * 1000.0 / totalMs / 1024.0;
}

void CZonVideoStatistics::StopVideoStatistics()
{
    CZonThreadMutexLock lock(m_startMutex);
    if (m_thread.IsRunning() && !m_thread.StopThread(kStopTimeoutMs, false))
    {
        ZON_WRN("CZonVideoStatistics::StopVideoStatistics", "Stop video statistics timed out after %d ms (%s 0x%p)",
                kStopTimeoutMs, GetName().c_str(), static_cast<void*>(this));
    }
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
    m_intervalFrames = 0;
    m_intervalBytes = 0;
    m_intervalStartMs = 0;
    m_totalFrames = 0;
    m_totalBytes = 0;
    m_totalStartMs = 0;
    m_live = Rates();
    m_report = Rates();
}

std::string CZonVideoStatistics::GetName() const
{
    CZonThreadMutexLock lock(m_counterMutex);
    return m_name;
}

CZonVideoStatistics::Rates CZonVideoStatistics::GetRates()
{
    CZonThreadMutexLock lock(m_counterMutex);
    return m_live;
}

uint32_t CZonVideoStatistics::VideoStatisticsThreadProc(void* user)
{
    auto* self = static_cast<CZonVideoStatistics*>(user);
    const std::string name = self->GetName();
    char threadName[256];
    std::snprintf(threadName, sizeof threadName, "VideoStatisticsThreadProc (%s 0x%p)", name.c_str(),
                  static_cast<void*>(self));
    ZonThread_SetName(threadName);

    CZonThread& thread = self->m_thread;
    while (!thread.IsStopRequested())
    {
        {
            CZonThreadMutexLock lock(self->m_counterMutex);
            self->m_intervalFrames = 0;
            self->m_intervalBytes = 0;
            self->m_intervalStartMs = 0;
        }
        // With no samples the interval never starts and the thread sleeps on.
        while (!thread.IsStopRequested())
        {
            ZonThread_Sleep(kPollStepMs);
            int64_t start = 0;
            {
                CZonThreadMutexLock lock(self->m_counterMutex);
                start = self->m_intervalStartMs;
            }
            if (start != 0 && NowMs() - start >= self->m_intervalMs)
            {
                break;
            }
        }
        if (thread.IsStopRequested())
        {
            break;
        }
        Rates report;
        {
            CZonThreadMutexLock lock(self->m_counterMutex);
            self->m_report = self->m_live;
            report = self->m_report;
        }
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
