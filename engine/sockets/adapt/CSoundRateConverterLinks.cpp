#include "CSoundRateConverterLinks.h"

#include "CSampleRateConverter.h"
#include "ZonResult.h"

// The pull link is the pull sample-rate converter; the push converter is not
// linked yet: a push rate change is refused with E_NOTIMPL.

CCountedPtr<CSoundPullSocket> NewPullRateConverter(CSoundPullSocket* source, int32_t outputRate,
                                                   const CSampleRateConverterOptions& options)
{
    return CCountedPtr<CSoundPullSocket>(new CSampleRateConverter(source, outputRate, options, BlackmanWindow));
}

CCountedPtr<CSoundPushSocket> NewPushRateConverter(CSoundPushSocket*, int32_t, uint32_t,
                                                   const CSampleRateConverterOptions&)
{
    ZonResult_ThrowIfFailed(E_NOTIMPL);
    return CCountedPtr<CSoundPushSocket>();
}
