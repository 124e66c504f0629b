#pragma once

#include <cstdint>
#include <optional>

namespace mixora::platform
{

// The code of an armed fault for `call`, consumed once; empty when the call
// should run normally. Cheap when no fault is armed.
std::optional<uint32_t> TakeFault(const char* call);

} // namespace mixora::platform

#define MIXORA_FAULT(name) ::mixora::platform::TakeFault(name)
