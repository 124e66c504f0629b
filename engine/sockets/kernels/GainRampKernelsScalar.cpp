// The gain-ramp kernels of level 0: the vector body as a loop over its
// eight lanes, in the same order and with the same single instructions for
// the reciprocal and the rounding, so it gives the bits of the vector
// entries on the same processor.

#include "GainRampKernels.h"

#include <cstdint>
#include <cstring>

#include "GainRampSteps.h"

namespace SoundKernelsScalar
{
namespace
{

using namespace gainramp;

// Floats are read through memcpy, so any alignment works. Int16 passes whether its bytes are
// exchanged and is scaled by 2^-15, which is exact.
inline float DecodeBody(const uint8_t* address, GainRampFormat format)
{
    if (format == GainRampFormat::Float32)
    {
        float f;
        std::memcpy(&f, address, sizeof f);
        return f;
    }
    return static_cast<float>(LoadInt16(address, format == GainRampFormat::Int16Swapped)) * (1.0f / 32768.0f);
}

// Int16 output goes through EncodeBodyInt16, the body's rounding rule, not the tail's truncation.
inline void EncodeBody(uint8_t* address, float y, GainRampFormat format)
{
    if (format == GainRampFormat::Float32)
    {
        std::memcpy(address, &y, sizeof y);
        return;
    }
    StoreInt16(address, EncodeBodyInt16(y), format == GainRampFormat::Int16Swapped);
}

// Walks plan.bodySamples samples in chunks of kChunkSamples. It reseeds the lane gains from the
// record's double gains at each chunk, so float error in the lanes lasts at most one chunk.
template <bool Limit>
struct Body
{
    void operator()(GainRampJob* job, const Plan& plan, GainRampFormat format) const
    {
        const int bytes = SampleBytes(format);
        const uint8_t* source = static_cast<const uint8_t*>(job->source);
        const uint8_t* destination = static_cast<const uint8_t*>(job->destination);
        uint8_t* written = static_cast<uint8_t*>(WrittenBuffer(job));
        for (int64_t chunk = 0; chunk < plan.bodySamples; chunk += kChunkSamples)
        {
            float lanes[8];
            SeedLanes(job, lanes);
            // The last chunk may be shorter than kChunkSamples.
            const int64_t end = chunk + kChunkSamples < plan.bodySamples ? chunk + kChunkSamples : plan.bodySamples;
            for (int64_t step = chunk; step < end; step += kLanes)
            {
                for (int k = 0; k < kLanes; ++k)
                {
                    // The same byte offset addresses source, destination and the written buffer.
                    const int64_t offset = (step + k) * bytes;
                    const float x = DecodeBody(source + offset, format);
                    float y = x * lanes[k];
                    // When mixing, the destination sample is added before the limiter sees the
                    // sum.
                    if (destination != nullptr)
                    {
                        y = y + DecodeBody(destination + offset, format);
                    }
                    if (Limit)
                    {
                        y = LimitLane(y, plan);
                    }
                    EncodeBody(written + offset, y, format);
                }
                // All lanes advance only after the whole step is written. AdvanceRecord keeps the
                // record's gains in step with the lanes.
                for (int k = 0; k < kLanes; ++k)
                {
                    lanes[k] = lanes[k] * plan.laneRatio[k];
                }
                AdvanceRecord(job, plan);
            }
        }
    }
};

} // namespace

int64_t GainRampLimit(void* job)
{
    GainRampJob* ramp = static_cast<GainRampJob*>(job);
    // GainRampLimit takes the format from the record, while GainRamp always forces Float32.
    RunGainRamp(ramp, true, ramp->format, Body<true>());
    return 0;
}

int64_t GainRamp(void* job)
{
    RunGainRamp(static_cast<GainRampJob*>(job), false, static_cast<int32_t>(GainRampFormat::Float32), Body<false>());
    return 0;
}

} // namespace SoundKernelsScalar
