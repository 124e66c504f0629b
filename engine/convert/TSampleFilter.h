#pragma once

// Runs a per-sample filter over a buffer in place, in the buffer's own
// sample type: decode, filter, encode, sample by sample in buffer order.

#include "CSampleFunnel.h"
#include "SampleTypeTraits.h"

#include <cstddef>
#include <cstdint>

template <class Traits>
class TSampleFilter final : public CSampleFunnel
{
public:
    explicit TSampleFilter(const CCountedPtr<Filter>& filter) : CSampleFunnel(Traits::kCode, Traits::kCode, filter) {}

    // dst is the buffer; src is ignored. Without a filter nothing is touched.
    void Convert(void* dst, const void*, int32_t count) override
    {
        Filter* filter = m_filter.Get();
        if (filter == nullptr || count <= 0)
        {
            return;
        }
        auto* buffer = static_cast<uint8_t*>(dst);
        for (int32_t i = 0; i < count; ++i)
        {
            uint8_t* sample = buffer + static_cast<size_t>(i) * Traits::kBytes;
            const double x = Traits::Decode(sample);
            Traits::Encode(filter->FilterSample(x), sample);
        }
    }
};
