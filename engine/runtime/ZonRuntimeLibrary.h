#pragma once

// What the runtime sets up when the library that carries it is loaded: it
// attaches to the process's application-variable registry and registers
// "sEnsureGlobalUniqueIDs_apv" and the calibrated time base
// "sWindowsTimeBases_apv"; unloading releases them and detaches.

#include "ZonTime.h"

#include <cstdint>

// The time base shared by the process's modules, or null without a registry.
const ZonWindowsTimeBase* ZonRuntime_GetTimeBase();
// The value of "sEnsureGlobalUniqueIDs_apv" (1024 once created).
const int32_t* ZonRuntime_GetGlobalUniqueIds();
