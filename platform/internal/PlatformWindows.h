#pragma once

#include "WinTypes.h"

#include <string>

namespace mixora::platform
{

// Posts WM_DEVICECHANGE for one device interface to every window registered
// for its class (or for all classes).
void BroadcastDeviceInterface(WPARAM event, const GUID& classGuid, const std::u16string& path);
// Posts a message without data (lParam a plain value) to every window.
void BroadcastToAllWindows(UINT message, WPARAM wParam, LPARAM lParam = 0);

} // namespace mixora::platform
