#pragma once

// The output loop every FIR kernel shares: phase stepping and input
// advance around a per-row dot product. Internal to the kernel files; each
// file gets its own copy, compiled with that file's instruction set.

#include "FirKernels.h"
#include "TResamplingFilterCoefficients.h"

#include <cstddef>
#include <cstdint>

namespace
{

// Dot(frame window, coefficient row, N, output) writes Channels floats.
template <class Sample, int Channels, class Coefficient, class Dot>
inline void RunFirJob(FirJob* job, Dot dot)
{
    const int32_t frames = job->frames;
    if (frames <= 0)
    {
        job->framesDone = 0;
        return;
    }
    const auto* set = static_cast<const TResamplingFilterCoefficients<Coefficient>*>(job->coefficientSet);
    const int64_t L = set->L;
    const int64_t M = set->M;
    const int32_t N = set->N;
    const Coefficient* table = set->GetTable();
    const Sample* input = static_cast<const Sample*>(job->source);
    float* output = job->destination;
    int64_t phase = job->phase;
    for (int32_t j = 0; j < frames; ++j)
    {
        if (N > 0)
        {
            dot(input, table + phase * N, N, output);
        }
        else
        {
            for (int ch = 0; ch < Channels; ++ch)
            {
                output[ch] = 0.0f;
            }
        }
        output += Channels;
        phase += M;
        if (phase >= L)
        {
            // The same as wrapping by L once per input frame.
            const int64_t wraps = phase / L;
            phase -= wraps * L;
            input += wraps * Channels;
        }
    }
    job->framesDone = frames;
}

} // namespace
