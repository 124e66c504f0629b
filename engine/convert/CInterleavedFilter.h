#pragma once

// One filter made of one filter per channel: successive samples of an
// interleaved block go to channel 0, 1, ... in turn. The channel position
// persists across blocks, so blocks should hold whole frames.
//
// Not thread safe: the funnel that runs it serialises its calls.

#include "CSampleFunnel.h"

#include <cstdint>
#include <memory>

class CInterleavedFilter final : public CSampleFunnel::Filter
{
public:
    // A new filter over channelCount channels, channel i filtered by
    // channelFilters[i], with a count of 0 for the caller to reference.
    // Null when channelCount is below 1, channelFilters is null or any
    // element is empty: such a filter could not filter.
    static CInterleavedFilter* Create(int32_t channelCount, const CCountedPtr<CSampleFunnel::Filter>* channelFilters);

    ~CInterleavedFilter() override;

    double FilterSample(double sample) override;

    int32_t GetChannelCount() const { return m_channelCount; }
    int32_t GetNextChannel() const { return m_nextChannel; }
    // For a caller that runs the channel filters over whole blocks itself
    // (the level processor's whole-buffer path): the channel the next
    // sample goes to, after the samples it took.
    void SetNextChannel(int32_t channel) { m_nextChannel = channel >= 0 && channel < m_channelCount ? channel : 0; }

private:
    CInterleavedFilter(int32_t channelCount, std::unique_ptr<CCountedPtr<CSampleFunnel::Filter>[]> filters);

    int32_t m_nextChannel = 0;
    int32_t m_channelCount;
    std::unique_ptr<CCountedPtr<CSampleFunnel::Filter>[]> m_channelFilters;
};
