#pragma once

#include <string>

// The input id of an input selector (ZRMXInputSelector::GetInputID), as the
// selection panels and their view models carry it in their signals. A
// queued connection or a signal spy needs it registered by this name
// (qRegisterMetaType<ZRMXInputID>("ZRMXInputID")).
using ZRMXInputID = std::string;
