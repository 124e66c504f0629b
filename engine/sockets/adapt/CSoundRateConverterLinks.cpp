#include "CSoundRateConverterLinks.h"

#include "ZonResult.h"

// The sample-rate converter sockets are not part of the library yet: a rate
// change is refused with E_NOTIMPL.

CCountedPtr<CSoundPullSocket> NewPullRateConverter(CSoundPullSocket*, int32_t, const CSampleRateConverterOptions&)
{
    ZonResult_ThrowIfFailed(E_NOTIMPL);
    return CCountedPtr<CSoundPullSocket>();
}

CCountedPtr<CSoundPushSocket> NewPushRateConverter(CSoundPushSocket*, int32_t, uint32_t,
                                                   const CSampleRateConverterOptions&)
{
    ZonResult_ThrowIfFailed(E_NOTIMPL);
    return CCountedPtr<CSoundPushSocket>();
}
