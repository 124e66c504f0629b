#pragma once

// The rate-changing links of the format-adaptation chains: the sample-rate
// converter sockets the builders put in where two rates differ, made with
// the chains' window function (Blackman).

#include "CSampleRateConverterOptions.h"
#include "CSoundSocket.h"

#include <cstdint>

// A pull converter over source that delivers float frames at outputRate.
// Raises the converter's construction failures.
CCountedPtr<CSoundPullSocket> NewPullRateConverter(CSoundPullSocket* source, int32_t outputRate,
                                                   const CSampleRateConverterOptions& options);

// A push converter that accepts frames of inputType (int16 or float) at
// inputRate and writes them into downstream at its rate. Raises the
// converter's construction failures.
CCountedPtr<CSoundPushSocket> NewPushRateConverter(CSoundPushSocket* downstream, int32_t inputRate, uint32_t inputType,
                                                   const CSampleRateConverterOptions& options);
