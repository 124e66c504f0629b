#pragma once

// Per-channel peak meter with gain over interleaved PCM audio. One
// CZonAudioFilter_Level per channel follows the peak (it jumps up to every
// louder sample and decays by a fixed number of decibels per step of
// rate / 1000 samples) and scales the samples by its gain. The processor
// owns no thread: it runs on its caller's thread. GetLevel, GetLevelDb,
// Process, SetGain and SetGainDb hold the processor's mutex; the other
// operations leave serialisation with Process to the caller.

#include "CCountedObject.h"
#include "CSampleFunnel.h"
#include "ZonThreadMutex.h"

#include <cstdint>
#include <memory>

class CZonAudioFilter_Level : public CSampleFunnel::Filter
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

private:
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

    bool IsInitialized() const { return m_initialized; }
    int32_t GetSampleType() const { return m_sampleType; }
    int32_t GetChannels() const { return m_channels; }
    int32_t GetSampleRate() const { return m_sampleRate; }

private:
    bool ValidChannel(int channel) const { return channel >= 0 && channel < m_channels; }

    int32_t m_sampleType;
    int32_t m_sampleRate = 0;
    uint8_t m_channels = 0;
    double m_decay = 10.0;
    bool m_initialized = false;
    std::unique_ptr<CSampleFunnel> m_sampleFilter;
    CCountedPtr<CZonAudioFilter_Level> m_filters[kMaxChannels];
    mutable CZonThreadMutex m_mutex;
};
