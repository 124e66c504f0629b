// Converters from the byte-swapped unsigned and 25-bit sample types.
#include "SampleConverterFactory.h"

MIXORA_SAMPLE_CONVERTERS_FROM(kSampleSwappedUnsigned8);
MIXORA_SAMPLE_CONVERTERS_FROM(kSampleSwappedUnsigned16);
MIXORA_SAMPLE_CONVERTERS_FROM(kSampleSwappedUnsignedPacked24);
MIXORA_SAMPLE_CONVERTERS_FROM(kSampleSwappedUnsignedWide24);
MIXORA_SAMPLE_CONVERTERS_FROM(kSampleSwappedUnsigned32);
MIXORA_SAMPLE_CONVERTERS_FROM(kSampleSwappedWide25);
