#pragma once

// USB identity of the microphone family, shared by the engine, the driver
// stand-in and the simulated machine's device paths.

#include <cstdint>

namespace mixora
{

// The maker's USB vendor id.
constexpr uint16_t kMakerUsbVendorId = 0xFFF1;
// Product ids of the three models, in normal and firmware-update mode.
constexpr uint16_t kProductIdModel1 = 110;
constexpr uint16_t kProductIdModel1Update = 111;
constexpr uint16_t kProductIdModel2 = 112;
constexpr uint16_t kProductIdModel2Update = 113;
constexpr uint16_t kProductIdModel3 = 114;
constexpr uint16_t kProductIdModel3Update = 115;

} // namespace mixora
