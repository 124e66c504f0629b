/*
 * Copies the caller's per-channel filter references into an owned array, then sends each sample to
 * the current channel's filter and moves to the next channel.
 */
#include "CInterleavedFilter.h"

#include <new>
#include <utility>

CInterleavedFilter* CInterleavedFilter::Create(int32_t channelCount,
                                               const CCountedPtr<CSampleFunnel::Filter>* channelFilters)
{
    // Every input is checked before anything is allocated, so a rejected call leaves nothing to
    // free.
    if (channelCount < 1 || channelFilters == nullptr)
    {
        return nullptr;
    }
    for (int32_t i = 0; i < channelCount; ++i)
    {
        if (!channelFilters[i])
        {
            return nullptr;
        }
    }
    // Each element is copied into an array the filter owns, so the caller's array need not outlive
    // the filter.
    std::unique_ptr<CCountedPtr<CSampleFunnel::Filter>[]> filters(
        new (std::nothrow) CCountedPtr<CSampleFunnel::Filter>[static_cast<size_t>(channelCount)]);
    if (!filters)
    {
        return nullptr;
    }
    for (int32_t i = 0; i < channelCount; ++i)
    {
        filters[i] = channelFilters[i];
    }
    return new (std::nothrow) CInterleavedFilter(channelCount, std::move(filters));
}

CInterleavedFilter::CInterleavedFilter(int32_t channelCount,
                                       std::unique_ptr<CCountedPtr<CSampleFunnel::Filter>[]> filters)
    : m_channelCount(channelCount), m_channelFilters(std::move(filters))
{
}

// The array's elements drop their references as it is freed.
CInterleavedFilter::~CInterleavedFilter() = default;

double CInterleavedFilter::FilterSample(double sample)
{
    const int32_t channel = m_nextChannel;
    // The position advances before the call and wraps after the last channel: with 2 channels it
    // runs 0, 1, 0, 1.
    m_nextChannel = (channel + 1 < m_channelCount) ? channel + 1 : 0;
    return m_channelFilters[channel]->FilterSample(sample);
}
