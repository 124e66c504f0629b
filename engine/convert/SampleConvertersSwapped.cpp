// Converters from the byte-swapped signed and floating sample types.
#include "SampleConverterFactory.h"

MIXORA_SAMPLE_CONVERTERS_FROM(kSampleSwapped8);
MIXORA_SAMPLE_CONVERTERS_FROM(kSampleSwapped16);
MIXORA_SAMPLE_CONVERTERS_FROM(kSampleSwappedPacked24);
MIXORA_SAMPLE_CONVERTERS_FROM(kSampleSwappedWide24);
MIXORA_SAMPLE_CONVERTERS_FROM(kSampleSwapped32);
MIXORA_SAMPLE_CONVERTERS_FROM(kSampleSwappedFloat);
MIXORA_SAMPLE_CONVERTERS_FROM(kSampleSwappedDouble);
