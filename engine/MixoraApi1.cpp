// The engine shared library. Its content comes from the subsystem libraries
// linked into it whole; this unit gives the library its version query.
#include "MixoraExport.h"

extern "C" MIXORA_API const char* MixoraApi1_Version()
{
    return "1.0.0";
}
