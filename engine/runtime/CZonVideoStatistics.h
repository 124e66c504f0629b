#pragma once

// Measures how fast a media stream flows (frames or samples per second, and
// the bit rate from byte counts) and reports it to the debug log from a
// thread of its own at a fixed interval.
//
// AddSample runs on the media thread; start and stop may come from any
// thread and are serialised among themselves.

#include "CZonThread.h"
#include "ZonThreadMutex.h"

#include <atomic>
#include <cstdint>
#include <string>

class CZonVideoStatistics
{
public:
    // Frames per second and kilobits per second, over the current interval
    // and since the first sample after the start.
    struct Rates
    {
        double intervalFps = 0.0;
        double intervalKbps = 0.0;
        double totalFps = 0.0;
        double totalKbps = 0.0;
    };

    CZonVideoStatistics();
    virtual ~CZonVideoStatistics();
    CZonVideoStatistics(const CZonVideoStatistics&) = delete;
    CZonVideoStatistics& operator=(const CZonVideoStatistics&) = delete;

    // Starts reporting every intervalMs under the name, in the one-line or
    // the block form. Ignored while reporting is on. Always true.
    bool StartVideoStatistics(const std::string& name, int32_t intervalMs, bool oneLine);
    // Counts one delivery; dropped unless the report thread runs.
    void AddSample(int32_t frames, uint32_t bytes);
    // Stops the report thread (waiting up to 2500 ms) and resets every
    // setting, counter and rate.
    void StopVideoStatistics();

    // Writes one report. A rate of 10000 or more is shown as a sample rate.
    static void LogResults(const Rates& report, const std::string& name, bool oneLine);

    bool IsEnabled() const { return m_enabled; }
    bool IsReporting() const { return m_reporting; }
    int32_t GetInterval() const { return m_intervalMs; }
    std::string GetName() const;
    bool IsOneLine() const { return m_oneLine; }
    bool HasSeenSample() const { return m_sampleSeen; }
    // The rates as of the last counted sample.
    Rates GetRates();

private:
    static uint32_t VideoStatisticsThreadProc(void* user);
    void ResetStatistics();

    // Settings. Written only while the report thread does not run.
    std::atomic<bool> m_enabled{false};
    std::atomic<int32_t> m_intervalMs{5000};
    std::string m_name;
    std::atomic<bool> m_oneLine{true};
    std::atomic<bool> m_logWhenIdle{false};

    CZonThreadMutex m_startMutex;
    CZonThread m_thread;
    std::atomic<bool> m_sampleSeen{false};
    std::atomic<bool> m_reporting{false};

    // The live rates as AddSample publishes them: a sequence count that is
    // odd while they are written, so that a reader retries instead of taking
    // a half-written set. AddSample, on the media thread, takes no lock.
    void PublishLive(const Rates& rates);
    Rates ReadLive() const;

    // Guards the name.
    mutable CZonThreadMutex m_counterMutex;
    // The counters are written by AddSample only (the media thread); the
    // report thread asks for a new interval through m_intervalReset, which
    // the next AddSample carries out. Frames are counted in 64 bits: at
    // 48 kHz a 32-bit count overflows after about 12.4 hours.
    std::atomic<bool> m_intervalReset{false};
    std::atomic<int64_t> m_intervalFrames{0};
    std::atomic<uint64_t> m_intervalBytes{0};
    std::atomic<int64_t> m_intervalStartMs{0}; // 0: no sample yet
    std::atomic<int64_t> m_totalFrames{0};
    std::atomic<uint64_t> m_totalBytes{0};
    std::atomic<int64_t> m_totalStartMs{0}; // 0: no sample yet
    mutable std::atomic<uint32_t> m_liveSequence{0};
    std::atomic<double> m_live[4];
    // The report thread's copy.
    Rates m_report;
};
