/*
 * Designs each phase of a polyphase filter in double precision. The raw windowed-sinc values are
 * summed per row, then scaled into the table's type T, so float and double tables come from the
 * same doubles.
 */
#include "DesignCoefficients.h"

#include "ZonLog.h"

#include <algorithm>
#include <vector>

// The filter design serves the audio converter's sample-rate conversion.
ZON_LOG_CHANNEL("ZRAVAudioConverter");

double DesignRawCoefficient(const CResamplingFilterSpec& spec, int32_t phase, int32_t tap)
{
    const int32_t c = spec.L * (spec.N / 2);
    // With N even, L x N = 2c, so e runs from 1 - c (tap 0, phase L - 1) to c (last tap, phase 0),
    // and the window argument stays strictly inside (-pi, pi).
    const int32_t e = spec.L * (tap + 1) - c - phase;
    // The cutoff follows the larger of L and M. For L = 2, M = 1, N = 8: c = 8, and phase 0, tap 3
    // gives e = 0, where the sinc is exactly 1.
    const double cutoff = kResamplingPi / static_cast<double>(std::max(spec.L, spec.M));
    const double sincArgument = static_cast<double>(e) * cutoff;
    const double windowArgument = (static_cast<double>(e) * kResamplingPi) / static_cast<double>(c + 1);
    return Sinc(sincArgument) * spec.window(windowArgument);
}

template <class T>
void DesignCoefficients(TResamplingFilterCoefficients<T>& table, const CResamplingFilterSpec& spec)
{
    const char* reason = nullptr;
    if (!spec.IsDesignable(&reason))
    {
        ZON_ERR("DesignCoefficients", "refused filter L %d M %d N %d: %s", spec.L, spec.M, spec.N, reason);
        throw kResamplingFilterErrParameter;
    }
    table.Allocate(spec);
    // One scratch row, reused for every phase.
    std::vector<double> raw(static_cast<std::size_t>(spec.N));
    for (int32_t i = 0; i < spec.L; ++i)
    {
        double sum = 0.0;
        for (int32_t j = 0; j < spec.N; ++j)
        {
            raw[static_cast<std::size_t>(j)] = DesignRawCoefficient(spec, i, j);
            sum += raw[static_cast<std::size_t>(j)];
        }
        const double scale = 1.0 / sum;
        T* row = table.GetRow(i);
        for (int32_t j = 0; j < spec.N; ++j)
        {
            row[j] = static_cast<T>(raw[static_cast<std::size_t>(j)] * scale);
        }
    }
}

// Only float and double tables are built from this file.
template void DesignCoefficients<float>(TResamplingFilterCoefficients<float>&, const CResamplingFilterSpec&);
template void DesignCoefficients<double>(TResamplingFilterCoefficients<double>&, const CResamplingFilterSpec&);
