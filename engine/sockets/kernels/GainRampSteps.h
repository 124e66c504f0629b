#pragma once

// What every gain-ramp entry shares: the division of a block into the
// vector body and the tail, the body's step multipliers and lane seeds,
// the double-precision tail, and the body's per-lane limiter and 16-bit
// encoding as single SSE instructions (the vector entries do the same four
// lanes at a time). Internal to the kernel files; each file gets its own
// copy (an anonymous namespace), compiled with that file's instruction set.
// SSE and SSE2 are part of every x86-64 processor.

#include "GainRampKernels.h"

#include <emmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
namespace gainramp
{

constexpr int kLanes = 8;
constexpr int kChunkSamples = 32;

struct Plan
{
    // Samples of the body (frames rounded down to 8, times channels).
    int64_t bodySamples = 0;
    // Per-step multiplier per channel, in double, and per lane in float.
    double stepRatio[8] = {};
    float laneRatio[8] = {};
    float threshold = 0.0f;
    float knee = 0.0f;
    float kneeBias = 0.0f;
};

inline int SampleBytes(GainRampFormat format)
{
    return format == GainRampFormat::Float32 ? 4 : 2;
}

inline bool KnownFormat(int32_t format)
{
    return format >= 1 && format <= 3;
}

inline void* WrittenBuffer(const GainRampJob* job)
{
    return job->destination != nullptr ? job->destination : job->source;
}

inline Plan MakePlan(const GainRampJob* job)
{
    Plan plan;
    const int32_t channels = job->channels;
    const bool wholeFrames = channels == 1 || channels == 2 || channels == 4 || channels == 8;
    const bool aligned = (reinterpret_cast<uintptr_t>(WrittenBuffer(job)) & 15u) == 0;
    if (!wholeFrames || !aligned || job->frames < 8)
    {
        return plan;
    }
    plan.bodySamples = static_cast<int64_t>(job->frames & ~7) * channels;
    const int framesPerStep = kLanes / channels;
    for (int32_t c = 0; c < channels; ++c)
    {
        double r = job->ratio[c];
        for (int i = 1; i < framesPerStep; ++i)
        {
            r = r * job->ratio[c];
        }
        plan.stepRatio[c] = r;
    }
    for (int k = 0; k < kLanes; ++k)
    {
        plan.laneRatio[k] = static_cast<float>(plan.stepRatio[k % channels]);
    }
    plan.threshold = static_cast<float>(job->threshold);
    plan.knee = static_cast<float>(job->knee);
    plan.kneeBias = static_cast<float>(job->kneeBias);
    return plan;
}

// The lane gains at the start of a chunk, from the record (unchanged).
inline void SeedLanes(const GainRampJob* job, float (&lanes)[8])
{
    const int32_t channels = job->channels;
    for (int32_t c = 0; c < channels; ++c)
    {
        double t = job->gain[c];
        for (int32_t j = 0; j < kLanes / channels; ++j)
        {
            lanes[j * channels + c] = static_cast<float>(t);
            t = t * job->ratio[c];
        }
    }
}

// The record's gains after one body step.
inline void AdvanceRecord(GainRampJob* job, const Plan& plan)
{
    for (int32_t c = 0; c < job->channels; ++c)
    {
        job->gain[c] = plan.stepRatio[c] * job->gain[c];
    }
}

// The body's limiter on one lane: the approximate reciprocal of rcpss is
// the one rcpps gives for each lane.
inline float LimitLane(float y, const Plan& plan)
{
    const float a = y > -y ? y : -y;
    if (!(plan.threshold < a))
    {
        return y;
    }
    const float d = a - plan.threshold;
    const float r = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(plan.knee * d + plan.kneeBias)));
    const float limited = r * d + plan.threshold;
    return y < 0.0f ? -limited : limited;
}

// The body's 16-bit encoding of one lane: cvtss2si rounds to nearest even
// (0x80000000 for what does not fit), then the 16-bit saturation of packssdw.
inline int16_t EncodeBodyInt16(float y)
{
    const int32_t v = _mm_cvtss_si32(_mm_set_ss(y * 32768.0f));
    return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

inline int16_t SwapBytes(int16_t v)
{
    const uint16_t u = static_cast<uint16_t>(v);
    return static_cast<int16_t>(static_cast<uint16_t>((u << 8) | (u >> 8)));
}

inline int16_t LoadInt16(const uint8_t* address, bool swapped)
{
    int16_t v;
    std::memcpy(&v, address, sizeof v);
    return swapped ? SwapBytes(v) : v;
}

inline void StoreInt16(uint8_t* address, int16_t v, bool swapped)
{
    const int16_t stored = swapped ? SwapBytes(v) : v;
    std::memcpy(address, &stored, sizeof stored);
}

inline double DecodeTail(const uint8_t* address, GainRampFormat format)
{
    if (format == GainRampFormat::Float32)
    {
        float f;
        std::memcpy(&f, address, sizeof f);
        return static_cast<double>(f);
    }
    return static_cast<double>(LoadInt16(address, format == GainRampFormat::Int16Swapped)) * (1.0 / 32768.0);
}

inline void EncodeTail(uint8_t* address, double y, GainRampFormat format)
{
    if (format == GainRampFormat::Float32)
    {
        const float f = static_cast<float>(y);
        std::memcpy(address, &f, sizeof f);
        return;
    }
    // Truncation toward zero of y x 32767; what lies outside the 16-bit
    // range saturates, NaN stores 0.
    const double scaled = y * 32767.0;
    const double clamped =
        scaled != scaled ? 0.0 : (scaled > 32767.0 ? 32767.0 : (scaled < -32768.0 ? -32768.0 : scaled));
    StoreInt16(address, static_cast<int16_t>(std::trunc(clamped)), format == GainRampFormat::Int16Swapped);
}

// The tail from frame `first` on, in double precision.
inline void RunTail(GainRampJob* job, bool limit, GainRampFormat format, int32_t first)
{
    const int bytes = SampleBytes(format);
    const int32_t channels = job->channels;
    const uint8_t* source = static_cast<const uint8_t*>(job->source);
    uint8_t* destination = static_cast<uint8_t*>(job->destination);
    uint8_t* written = static_cast<uint8_t*>(WrittenBuffer(job));
    for (int64_t f = first; f < job->frames; ++f)
    {
        for (int32_t c = 0; c < channels; ++c)
        {
            const int64_t offset = (f * channels + c) * bytes;
            const double x = DecodeTail(source + offset, format);
            double y;
            if (destination == nullptr)
            {
                y = x * job->gain[c];
            }
            else
            {
                const double product = x * job->gain[c];
                y = product + DecodeTail(destination + offset, format);
            }
            if (limit)
            {
                const double a = std::fabs(y);
                if (a > job->threshold)
                {
                    const double d = a - job->threshold;
                    const double limited = d / (job->knee * d + 1.0) + job->threshold;
                    y = y < 0.0 ? -limited : limited;
                }
            }
            EncodeTail(written + offset, y, format);
            job->gain[c] = job->gain[c] * job->ratio[c];
        }
    }
}

// One call: the body (when the block allows it) through body(job, plan,
// format), then the tail. GainRamp passes Float32 and no limiter.
template <class Body>
inline void RunGainRamp(GainRampJob* job, bool limit, int32_t formatCode, Body body)
{
    const int32_t frames = job->frames;
    if (frames > 0 && job->channels >= 1 && job->channels <= 8 && KnownFormat(formatCode))
    {
        const GainRampFormat format = static_cast<GainRampFormat>(formatCode);
        const Plan plan = MakePlan(job);
        if (plan.bodySamples > 0)
        {
            body(job, plan, format);
        }
        RunTail(job, limit, format, static_cast<int32_t>(plan.bodySamples / job->channels));
    }
    job->framesDone = frames;
}

} // namespace gainramp
} // namespace
