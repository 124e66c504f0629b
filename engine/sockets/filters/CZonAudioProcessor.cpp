/*
 * Meters the peak level of each channel of interleaved audio and scales the samples by a gain for
 * each channel. The processor builds one level filter per channel and wraps them in an interleaved
 * filter that hands samples to the channels in turn. It puts that filter behind a sample funnel
 * for the sample type. Non-float buffers go through the funnel, and float buffers go through
 * ProcessFloats, which measures whole runs and then writes the gains. Both paths share each
 * filter's peak, step counter, gain and decay factor, and the interleaved filter's next-channel
 * position, so a buffer may end mid-frame and the next one continues it.
 */
#include "CZonAudioProcessor.h"

#include "CInterleavedFilter.h"
#include "LevelPeakKernels.h"
#include "SoundSampleType.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// The decibel value reported for silence. ToDb never reports less than this, and GetGainDb reports
// it for a gain of 0.
constexpr double kFloorDb = -144.0;

// The magnitude a sample gives the peak: non-finite samples are silence.
inline double Magnitude(double y)
{
    // A NaN fails the comparison and an infinity exceeds the largest double, so both give 0.
    const double a = std::fabs(y);
    return a <= std::numeric_limits<double>::max() ? a : 0.0;
}

// The float counterpart of Magnitude, used for the run maxima so that samples are compared without
// converting them first.
inline float MagnitudeOf(float x)
{
    const float a = std::fabs(x);
    return a <= std::numeric_limits<float>::max() ? a : 0.0f;
}

double ToDb(double level)
{
    if (level == 0.0)
        return kFloorDb;
    // Computed in float precision and clamped at the floor: 1.0 gives 0, 0.5 gives about -6.02,
    // and 1e-8 gives -160, which becomes -144.
    const double db = 20.0 * static_cast<double>(log10f(static_cast<float>(level)));
    return db < kFloorDb ? kFloorDb : db;
}
} // namespace

// The step length is sampleRate / 1000 in whole samples, so 48000 gives 48 and 44100 gives 44. The
// default factor 10^-0.0005 lowers the peak by 0.01 dB per step, which is the processor's default
// 10 dB per second divided by 1000, as SetDecay divides.
CZonAudioFilter_Level::CZonAudioFilter_Level(int32_t sampleRate)
    : m_stepLength(sampleRate / 1000), m_decayFactor(static_cast<double>(powf(10.0f, -0.0005f)))
{
}

double CZonAudioFilter_Level::FilterSample(double sample)
{
    const double y = sample * m_gain;
    const double a = Magnitude(y);
    // The counter is read before it is incremented. With a step length of 48, counts 0 to 47 only
    // raise the peak, and the sample seen at count 48 makes the step and restarts the count, so a
    // step comes once every 49 samples.
    const uint32_t count = m_counter++;
    if (count >= static_cast<uint32_t>(m_stepLength))
    {
        m_counter = 0;
        // On the step sample the peak decays if it is still larger than that sample; otherwise it
        // takes the sample's magnitude.
        m_peak = m_peak > a ? m_peak * m_decayFactor : a;
    }
    else if (a > m_peak)
    {
        m_peak = a;
    }
    return y;
}

void CZonAudioFilter_Level::MeasureFloats(const float* samples, int64_t count, int64_t stride)
{
    const uint32_t step = static_cast<uint32_t>(m_stepLength);
    int64_t i = 0;
    // The loop alternates between a single step sample and the run of samples before the next
    // step, so the counter and peak end as FilterSample would leave them over the same samples.
    while (i < count)
    {
        if (m_counter >= step)
        {
            // The sample that makes the decay step.
            m_counter = 0;
            Step(Magnitude(static_cast<double>(samples[i * stride]) * m_gain));
            ++i;
            continue;
        }
        // Up to the next step every sample only raises the peak: the run's
        // largest magnitude does the same. Scaling by a gain of 0 .. 1 keeps
        // the order of magnitudes, so the largest scaled is the scaled
        // largest.
        const int64_t run = std::min<int64_t>(static_cast<int64_t>(step - m_counter), count - i);
        float largest = 0.0f;
        for (int64_t k = 0; k < run; ++k)
            largest = std::max(largest, MagnitudeOf(samples[(i + k) * stride]));
        const double a = static_cast<double>(largest) * m_gain;
        if (a > m_peak)
            m_peak = a;
        m_counter += static_cast<uint32_t>(run);
        i += run;
    }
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
    // Turns decibels per step into a linear factor: 0.02 dB gives 10^-0.001, about 0.9977.
    m_decayFactor = static_cast<double>(powf(10.0f, static_cast<float>(-decibelsPerStep / 20.0)));
}

double CZonAudioFilter_Level::GetGain() const
{
    return m_gain;
}

void CZonAudioFilter_Level::SetGain(double gain)
{
    // A NaN fails both comparisons, so it is ignored like any other value outside 0 to 1.
    if (gain >= 0.0 && gain <= 1.0)
        m_gain = gain;
}

CZonAudioProcessor::CZonAudioProcessor(int32_t sampleType, int32_t channels, int32_t sampleRate)
    : m_sampleType(sampleType)
{
    // Outside 1 to kMaxChannels the processor stays uninitialized, and every method that checks
    // m_initialized does nothing.
    if (channels < 1 || channels > kMaxChannels)
        return;
    m_initialized = true;
    m_channels = static_cast<uint8_t>(channels);
    m_sampleRate = sampleRate;
    // The interleaved filter takes counted references to the same level filters the processor
    // keeps, so peaks set by either path are read by GetLevel.
    CCountedPtr<CSampleFunnel::Filter> channelFilters[kMaxChannels];
    for (int i = 0; i < channels; ++i)
    {
        m_filters[i] = new CZonAudioFilter_Level(sampleRate);
        channelFilters[i] = m_filters[i];
    }
    m_interleaved = CInterleavedFilter::Create(channels, channelFilters);
    CCountedPtr<CSampleFunnel::Filter> interleaved(m_interleaved);
    m_sampleFilter.reset(CSampleFunnel::CreateFilter(static_cast<SoundSampleType>(sampleType), interleaved));
}

CZonAudioProcessor::~CZonAudioProcessor()
{
    m_initialized = false;
    // The sample funnel, which owns the interleaved filter, is destroyed before the processor
    // drops its own references to the level filters.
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
    // The negated comparison also turns away NaN. Each step gets a thousandth of the value per
    // second: 10 dB/s becomes 0.01 dB per step.
    if (!m_initialized || !(decibelsPerSecond > 0.0))
        return false;
    m_decay = decibelsPerSecond;
    for (int i = 0; i < m_channels; ++i)
        m_filters[i]->SetDecayStep(decibelsPerSecond / 1000.0);
    return true;
}

double CZonAudioProcessor::GetLevel(int channel)
{
    // Channels from kMaxChannels up return 0 before the lock, and -1 averages over the configured
    // channels. Any other value outside 0 to m_channels - 1 gives 0.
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
    // Only sample type codes 0 to 27 are given a byte size. Any other code leaves size 0 and the
    // buffer untouched. Dividing bytes by size drops a trailing partial sample.
    const int size =
        (m_sampleType >= 0 && m_sampleType <= 27) ? BytesPerSample(static_cast<SoundSampleType>(m_sampleType)) : 0;
    if (size <= 0 || !m_sampleFilter)
        return;
    // Only float buffers with an interleaved filter take the whole-buffer path; other buffers go
    // through the funnel's Convert.
    if (m_sampleType == kSampleFloat && m_interleaved)
        ProcessFloats(static_cast<float*>(buffer), bytes / size, true);
    else
        m_sampleFilter->Convert(buffer, nullptr, bytes / size);
}

void CZonAudioProcessor::Measure(const void* buffer, int bytes)
{
    if (!m_initialized || !buffer || bytes <= 0)
        return;
    CZonThreadMutexLock hold(m_mutex);
    MeasureUnlocked(buffer, bytes);
}

void CZonAudioProcessor::MeasureUnlocked(const void* buffer, int bytes)
{
    if (!m_initialized || !buffer || bytes <= 0)
        return;
    // Only float buffers are measured; for other sample types the call does nothing.
    if (m_sampleType != kSampleFloat || !m_sampleFilter || !m_interleaved)
        return;
    // Nothing is written: the buffer is only read.
    ProcessFloats(const_cast<float*>(static_cast<const float*>(buffer)), bytes / static_cast<int>(sizeof(float)),
                  false);
}

template <int kChannels>
void CZonAudioProcessor::MeasureLockstep(const float* block, int64_t frames, int channelCount)
{
    // All channels step on the same frames: runs of whole frames, each
    // channel's largest magnitude found in one pass. The filters' state is
    // kept in locals for the block and written back at its end; each
    // channel's arithmetic is the filter's own, in the same order.
    const int channels = kChannels > 0 ? kChannels : channelCount;
    // All filters are built with the same sample rate, so channel 0's step length stands for every
    // channel. In lock step, its counter does too.
    const uint32_t step = static_cast<uint32_t>(m_filters[0]->m_stepLength);
    double peak[kMaxChannels];
    double gain[kMaxChannels];
    double decay[kMaxChannels];
    for (int c = 0; c < channels; ++c)
    {
        const CZonAudioFilter_Level& filter = *m_filters[c];
        peak[c] = filter.m_peak;
        gain[c] = filter.m_gain;
        decay[c] = filter.m_decayFactor;
    }
    uint32_t counter = m_filters[0]->m_counter;
    float largest[kMaxChannels];
    int64_t f = 0;
    while (f < frames)
    {
        if (counter >= step)
        {
            // The frame that makes every channel's decay step.
            counter = 0;
            for (int c = 0; c < channels; ++c)
            {
                // Samples are interleaved: the sample for channel c in frame f sits at f *
                // channels + c.
                const double a = Magnitude(static_cast<double>(block[f * channels + c]) * gain[c]);
                peak[c] = peak[c] > a ? peak[c] * decay[c] : a;
            }
            ++f;
            continue;
        }
        const int64_t run = std::min<int64_t>(static_cast<int64_t>(step - counter), frames - f);
        // The largest of a set of floats does not depend on the order they
        // are looked at in: the kernel's grouping gives the sample-by-sample
        // result.
        LargestFloatMagnitudes(block + f * channels, run, channels, largest);
        for (int c = 0; c < channels; ++c)
        {
            const double a = static_cast<double>(largest[c]) * gain[c];
            if (a > peak[c])
                peak[c] = a;
        }
        counter += static_cast<uint32_t>(run);
        f += run;
    }
    // Only the peak and counter change; gain and decay were only read.
    for (int c = 0; c < channels; ++c)
    {
        CZonAudioFilter_Level& filter = *m_filters[c];
        filter.m_peak = peak[c];
        filter.m_counter = counter;
    }
}

void CZonAudioProcessor::ProcessFloats(float* samples, int64_t count, bool write)
{
    const int channels = m_channels;
    // The flag is taken before measuring. When every gain is 1 the write-back is skipped, since
    // multiplying by 1 leaves each float as it was.
    bool unitGains = true;
    for (int c = 0; c < channels; ++c)
        unitGains = unitGains && m_filters[c]->m_gain == 1.0;
    int64_t i = 0;
    // next is the channel of the buffer's first sample, which the interleaved filter keeps across
    // calls. With 2 channels and next 1, sample 0 goes to channel 1 and whole frames start at
    // sample 1.
    int next = m_interleaved->GetNextChannel();
    // A frame begun in an earlier block is finished sample by sample.
    for (; next != 0 && i < count; ++i)
    {
        m_filters[next]->MeasureFloats(samples + i, 1, 1);
        next = next + 1 < channels ? next + 1 : 0;
    }
    // After the leading loop, either next is 0 or the buffer is used up, so block starts on a
    // frame boundary. frames counts the whole frames, and what is left over is the tail.
    const int64_t frames = (count - i) / channels;
    float* block = samples + i;
    bool lockstep = true;
    // The lock-step path needs one shared counter. Counters differ after a buffer ended mid-frame,
    // and then each channel is measured on its own with a stride of channels.
    for (int c = 1; c < channels; ++c)
        lockstep = lockstep && m_filters[c]->m_counter == m_filters[0]->m_counter;
    if (lockstep)
    {
        // Mono and stereo get instantiations with a constant channel count; 0 makes
        // MeasureLockstep use channelCount.
        switch (channels)
        {
        case 1:
            MeasureLockstep<1>(block, frames, channels);
            break;
        case 2:
            MeasureLockstep<2>(block, frames, channels);
            break;
        default:
            MeasureLockstep<0>(block, frames, channels);
            break;
        }
    }
    else
    {
        for (int c = 0; c < channels; ++c)
            m_filters[c]->MeasureFloats(block + c, frames, channels);
    }
    i += frames * channels;
    // A frame that this block leaves unfinished.
    for (; i < count; ++i)
    {
        m_filters[next]->MeasureFloats(samples + i, 1, 1);
        next = next + 1 < channels ? next + 1 : 0;
    }
    // Stores the channel on which the next buffer's first sample falls.
    m_interleaved->SetNextChannel(next);
    if (write && !unitGains)
    {
        // The scaled samples, as the sample-by-sample filter writes them.
        int channel = m_interleaved->GetNextChannel();
        // Recovers the channel of sample 0 from the final next position. With 2 channels, 5
        // samples and next now 1, (1 - 1) mod 2 gives channel 0. Adding channels before the last
        // modulo keeps the result non-negative.
        channel = static_cast<int>(((channel - count % channels) % channels + channels) % channels);
        for (int64_t k = 0; k < count; ++k)
        {
            samples[k] = static_cast<float>(static_cast<double>(samples[k]) * m_filters[channel]->m_gain);
            channel = channel + 1 < channels ? channel + 1 : 0;
        }
    }
}

double CZonAudioProcessor::GetGain(int channel) const
{
    // An uninitialized processor or an invalid channel gives 0, which GetGainDb reports as
    // kFloorDb.
    if (!m_initialized || !ValidChannel(channel))
        return 0.0;
    return m_filters[channel]->GetGain();
}

double CZonAudioProcessor::GetGainDb(int channel) const
{
    const double gain = GetGain(channel);
    if (gain == 0.0)
        return kFloorDb;
    // This value is not clamped: a gain of 0.5 gives about -6.02.
    return 20.0 * static_cast<double>(log10f(static_cast<float>(gain)));
}

bool CZonAudioProcessor::SetGain(double gain, int channel)
{
    // As in GetLevel, -1 means every configured channel. It returns true even when a filter
    // rejects the gain.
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
    // Computes 10^(dB/20), so -6 dB gives about 0.501. Above 0 dB the gain exceeds 1, and the
    // filters keep their old gain.
    return SetGain(static_cast<double>(powf(10.0f, static_cast<float>(decibels / 20.0))), channel);
}

void CZonAudioProcessor::Reset()
{
    // Clears the peaks and step counters without taking the mutex; gains and decay stay as they
    // are.
    if (!m_initialized)
        return;
    for (int i = 0; i < m_channels; ++i)
        m_filters[i]->Reset();
}
