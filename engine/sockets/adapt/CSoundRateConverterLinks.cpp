#include "CSoundRateConverterLinks.h"

#include "CPushSampleRateConverter.h"
#include "CSampleRateConverter.h"

CCountedPtr<CSoundPullSocket> NewPullRateConverter(CSoundPullSocket* source, int32_t outputRate,
                                                   const CSampleRateConverterOptions& options)
{
    return CCountedPtr<CSoundPullSocket>(new CSampleRateConverter(source, outputRate, options, BlackmanWindow));
}

CCountedPtr<CSoundPushSocket> NewPushRateConverter(CSoundPushSocket* downstream, int32_t inputRate, uint32_t inputType,
                                                   const CSampleRateConverterOptions& options)
{
    return CCountedPtr<CSoundPushSocket>(
        new CPushSampleRateConverter(downstream, inputRate, inputType, options, BlackmanWindow));
}
