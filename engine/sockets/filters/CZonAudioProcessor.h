#pragma once

// Per-channel peak meter with gain over interleaved PCM audio. One
// CZonAudioFilter_Level per channel follows the peak (it jumps up to every
// louder sample and decays by a fixed number of decibels per step of
// rate / 1000 samples) and scales the samples by its gain. A sample that is
// not a finite number (NaN, an infinity) counts as silence for the peak.
// The processor owns no thread: it runs on its caller's thread. GetLevel,
// GetLevelDb, Process, SetGain and SetGainDb hold the processor's mutex;
// the other operations leave serialisation with Process to the caller.
//
// Float buffers take a whole-buffer path: the largest magnitude of each run
// of samples between two decay steps is found in one pass over the block
// (several samples at a time), with the same peaks, bit for bit, as the
// sample-by-sample filter; with unit gains nothing is written back.

#include "CCountedObject.h"
#include "CSampleFunnel.h"
#include "ZonThreadMutex.h"

#include <cstdint>
#include <memory>

class CInterleavedFilter;

class CZonAudioFilter_Level final : public CSampleFunnel::Filter
{
public:
    explicit CZonAudioFilter_Level(int32_t sampleRate);
    ~CZonAudioFilter_Level() override = default;

    double FilterSample(double sample) override;
    virtual void Reset();
    virtual double GetPeak() const;
    // -144 for a peak of 0, never below -144.
    virtual double GetPeakDb() const;
    virtual void SetDecayStep(double decibelsPerStep);
    virtual double GetGain() const;
    // Only 0 <= gain <= 1 is taken.
    virtual void SetGain(double gain);

    // The whole-buffer path: takes the next count samples of this channel
    // (stride floats apart) as FilterSample would one by one, without
    // writing them back.
    void MeasureFloats(const float* samples, int64_t count, int64_t stride);

private:
    friend class CZonAudioProcessor;
    // One decay step with the magnitude a of the sample that makes it.
    void Step(double a) { m_peak = m_peak > a ? m_peak * m_decayFactor : a; }

    int32_t m_stepLength;
    uint32_t m_counter = 0;
    double m_peak = 0.0;
    double m_decayFactor;
    double m_gain = 1.0;
};

class CZonAudioProcessor
{
public:
    static constexpr int kMaxChannels = 8;

    // sampleType: a sound sample type code; channels 1..8, else inert.
    CZonAudioProcessor(int32_t sampleType, int32_t channels, int32_t sampleRate);
    virtual ~CZonAudioProcessor();

    CZonAudioProcessor(const CZonAudioProcessor&) = delete;
    CZonAudioProcessor& operator=(const CZonAudioProcessor&) = delete;

    virtual bool GetDecay(double* decibelsPerSecond) const;
    virtual bool SetDecay(double decibelsPerSecond);
    // Channel -1: the mean of all channels' peaks.
    virtual double GetLevel(int channel);
    virtual double GetLevelDb(int channel);
    virtual void Process(void* buffer, int bytes);
    virtual double GetGain(int channel) const;
    virtual double GetGainDb(int channel) const;
    // Channel -1: all channels.
    virtual bool SetGain(double gain, int channel);
    virtual bool SetGainDb(double decibels, int channel);
    virtual void Reset();

    // Process without writing the scaled samples back: the same peaks, for
    // callers that only read the buffer.
    void Measure(const void* buffer, int bytes);
    // Measure without the processor's mutex, for an owner that serialises
    // every use of the processor itself.
    void MeasureUnlocked(const void* buffer, int bytes);

    bool IsInitialized() const { return m_initialized; }
    int32_t GetSampleType() const { return m_sampleType; }
    int32_t GetChannels() const { return m_channels; }
    int32_t GetSampleRate() const { return m_sampleRate; }

private:
    bool ValidChannel(int channel) const { return channel >= 0 && channel < m_channels; }
    // The whole-buffer path over count float samples, mutex held; writes the
    // scaled samples back when write is set and a gain is not 1.
    void ProcessFloats(float* samples, int64_t count, bool write);
    // ProcessFloats over whole frames while all channels' step counters
    // agree; kChannels is the channel count, or 0 for any (channelCount).
    template <int kChannels>
    void MeasureLockstep(const float* block, int64_t frames, int channelCount);

    int32_t m_sampleType;
    int32_t m_sampleRate = 0;
    uint8_t m_channels = 0;
    double m_decay = 10.0;
    bool m_initialized = false;
    std::unique_ptr<CSampleFunnel> m_sampleFilter;
    // The interleaved filter inside the sample filter (which owns it).
    CInterleavedFilter* m_interleaved = nullptr;
    CCountedPtr<CZonAudioFilter_Level> m_filters[kMaxChannels];
    mutable CZonThreadMutex m_mutex;
};
