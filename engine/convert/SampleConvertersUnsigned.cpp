// Converters from the native unsigned and 25-bit sample types.
#include "SampleConverterFactory.h"

MIXORA_SAMPLE_CONVERTERS_FROM(kSampleUInt8);
MIXORA_SAMPLE_CONVERTERS_FROM(kSampleUInt16);
MIXORA_SAMPLE_CONVERTERS_FROM(kSampleUnsignedPacked24);
MIXORA_SAMPLE_CONVERTERS_FROM(kSampleUnsignedWide24);
MIXORA_SAMPLE_CONVERTERS_FROM(kSampleUInt32);
MIXORA_SAMPLE_CONVERTERS_FROM(kSampleWide25);
