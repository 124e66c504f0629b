#pragma once

// A block converter between two sample types. Every sample goes through one
// double on the common scale (full range -1 to 1) and, when the funnel has
// one, through a per-sample filter on the way.
//
// Convert runs on the caller's thread and takes no lock; a funnel whose
// filter keeps state serves one thread at a time.

#include "CCountedObject.h"
#include "SoundSampleType.h"

#include <cstdint>

class CSampleFunnel
{
public:
    // A per-sample filter, shared between funnels through counted
    // references. FilterSample takes one decoded sample and returns the value
    // to be written in its place.
    class Filter : public virtual CCountedObject
    {
    public:
        ~Filter() override = default;
        virtual double FilterSample(double sample) = 0;
    };

    // Takes one reference on filter when it is not empty; the caller keeps
    // its own.
    CSampleFunnel(SoundSampleType sourceType, SoundSampleType destinationType, const CCountedPtr<Filter>& filter);
    // Drops the funnel's filter reference.
    virtual ~CSampleFunnel();

    CSampleFunnel(const CSampleFunnel&) = delete;
    CSampleFunnel& operator=(const CSampleFunnel&) = delete;

    // Converts count samples (frames x channels) from src to dst, in buffer
    // order. A count of 0 or less does nothing. Funnels that filter in place
    // take the buffer as dst and ignore src. Same-size conversions may run
    // in place (dst == src).
    virtual void Convert(void* dst, const void* src, int32_t count) = 0;

    // A new converter from sourceType to destinationType, owned by the
    // caller, or null when either code is not a sample type (1 to 26).
    // Float to 16-bit (native or swapped) gives the clamping quantizer, the
    // only funnel that uses channelCount: it converts whole frames only.
    static CSampleFunnel* Create(const SoundSampleType& sourceType, const SoundSampleType& destinationType,
                                 int32_t channelCount, const CCountedPtr<Filter>& filter);

    // A new funnel that runs filter over a buffer of type in place, or null
    // for a type other than 8-, 16- and 32-bit signed integers, float and
    // double. Without a filter it leaves buffers untouched.
    static CSampleFunnel* CreateFilter(const SoundSampleType& type, const CCountedPtr<Filter>& filter);

    SoundSampleType GetSourceType() const { return m_sourceType; }
    SoundSampleType GetDestinationType() const { return m_destinationType; }
    Filter* GetFilter() const { return m_filter.Get(); }

protected:
    SoundSampleType m_sourceType;
    SoundSampleType m_destinationType;
    CCountedPtr<Filter> m_filter;
};
