#include "CZonAudioProcessor.h"

#include "CInterleavedFilter.h"
#include "SoundSampleType.h"

#include <cmath>

namespace
{
constexpr double kFloorDb = -144.0;

double ToDb(double level)
{
    if (level == 0.0)
        return kFloorDb;
    const double db = 20.0 * static_cast<double>(log10f(static_cast<float>(level)));
    return db < kFloorDb ? kFloorDb : db;
}
} // namespace

CZonAudioFilter_Level::CZonAudioFilter_Level(int32_t sampleRate)
    : m_stepLength(sampleRate / 1000), m_decayFactor(static_cast<double>(powf(10.0f, -0.0005f)))
{
}

double CZonAudioFilter_Level::FilterSample(double sample)
{
    const double y = sample * m_gain;
    const double a = std::fabs(y);
    const uint32_t count = m_counter++;
    if (count >= static_cast<uint32_t>(m_stepLength))
    {
        m_counter = 0;
        m_peak = m_peak > a ? m_peak * m_decayFactor : a;
    }
    else if (a > m_peak)
    {
        m_peak = a;
    }
    return y;
}

void CZonAudioFilter_Level::Reset()
{
    m_counter = 0;
    m_peak = 0.0;
}

double CZonAudioFilter_Level::GetPeak() const
{
    return m_peak;
}

double CZonAudioFilter_Level::GetPeakDb() const
{
    return ToDb(m_peak);
}

void CZonAudioFilter_Level::SetDecayStep(double decibelsPerStep)
{
    m_decayFactor = static_cast<double>(powf(10.0f, static_cast<float>(-decibelsPerStep / 20.0)));
}

double CZonAudioFilter_Level::GetGain() const
{
    return m_gain;
}

void CZonAudioFilter_Level::SetGain(double gain)
{
    if (gain >= 0.0 && gain <= 1.0)
        m_gain = gain;
}

CZonAudioProcessor::CZonAudioProcessor(int32_t sampleType, int32_t channels, int32_t sampleRate)
    : m_sampleType(sampleType)
{
    if (channels < 1 || channels > kMaxChannels)
        return;
    m_initialized = true;
    m_channels = static_cast<uint8_t>(channels);
    m_sampleRate = sampleRate;
    CCountedPtr<CSampleFunnel::Filter> channelFilters[kMaxChannels];
    for (int i = 0; i < channels; ++i)
    {
        m_filters[i] = new CZonAudioFilter_Level(sampleRate);
        channelFilters[i] = m_filters[i];
    }
    CCountedPtr<CSampleFunnel::Filter> interleaved(CInterleavedFilter::Create(channels, channelFilters));
    m_sampleFilter.reset(CSampleFunnel::CreateFilter(static_cast<SoundSampleType>(sampleType), interleaved));
}

CZonAudioProcessor::~CZonAudioProcessor()
{
    m_initialized = false;
    m_sampleFilter.reset();
    for (auto& filter : m_filters)
        filter.Release();
}

bool CZonAudioProcessor::GetDecay(double* decibelsPerSecond) const
{
    if (decibelsPerSecond)
        *decibelsPerSecond = m_decay;
    return true;
}

bool CZonAudioProcessor::SetDecay(double decibelsPerSecond)
{
    if (!m_initialized || !(decibelsPerSecond > 0.0))
        return false;
    m_decay = decibelsPerSecond;
    for (int i = 0; i < m_channels; ++i)
        m_filters[i]->SetDecayStep(decibelsPerSecond / 1000.0);
    return true;
}

double CZonAudioProcessor::GetLevel(int channel)
{
    if (!m_initialized || channel >= kMaxChannels)
        return 0.0;
    CZonThreadMutexLock hold(m_mutex);
    if (channel == -1)
    {
        double sum = 0.0;
        for (int i = 0; i < m_channels; ++i)
            sum += m_filters[i]->GetPeak();
        return sum / m_channels;
    }
    return ValidChannel(channel) ? m_filters[channel]->GetPeak() : 0.0;
}

double CZonAudioProcessor::GetLevelDb(int channel)
{
    return ToDb(GetLevel(channel));
}

void CZonAudioProcessor::Process(void* buffer, int bytes)
{
    if (!m_initialized || !buffer || bytes <= 0)
        return;
    CZonThreadMutexLock hold(m_mutex);
    const int size = (m_sampleType >= 0 && m_sampleType <= 27) ? BytesPerSample(static_cast<SoundSampleType>(m_sampleType)) : 0;
    if (size <= 0 || !m_sampleFilter)
        return;
    m_sampleFilter->Convert(buffer, nullptr, bytes / size);
}

double CZonAudioProcessor::GetGain(int channel) const
{
    if (!m_initialized || !ValidChannel(channel))
        return 0.0;
    return m_filters[channel]->GetGain();
}

double CZonAudioProcessor::GetGainDb(int channel) const
{
    const double gain = GetGain(channel);
    if (gain == 0.0)
        return kFloorDb;
    return 20.0 * static_cast<double>(log10f(static_cast<float>(gain)));
}

bool CZonAudioProcessor::SetGain(double gain, int channel)
{
    if (!m_initialized || channel >= kMaxChannels)
        return false;
    CZonThreadMutexLock hold(m_mutex);
    if (channel == -1)
    {
        for (int i = 0; i < m_channels; ++i)
            m_filters[i]->SetGain(gain);
        return true;
    }
    if (!ValidChannel(channel))
        return false;
    m_filters[channel]->SetGain(gain);
    return true;
}

bool CZonAudioProcessor::SetGainDb(double decibels, int channel)
{
    return SetGain(static_cast<double>(powf(10.0f, static_cast<float>(decibels / 20.0))), channel);
}

void CZonAudioProcessor::Reset()
{
    if (!m_initialized)
        return;
    for (int i = 0; i < m_channels; ++i)
        m_filters[i]->Reset();
}
