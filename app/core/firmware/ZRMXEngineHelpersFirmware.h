#pragma once

// The firmware the engine offers for the main microphone. GUI thread.

#include "ZRMXFirmwareVersion.h"

namespace ZRMXEngineHelpers
{

// The version in the engine's firmware file for the main microphone's model;
// ZRMXFirmwareVersion::Unknown without a microphone, an updater or the file.
ZRMXFirmwareVersion availableFirmwareVersion();

} // namespace ZRMXEngineHelpers
