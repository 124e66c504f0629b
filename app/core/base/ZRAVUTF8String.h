#pragma once

#include <string>

// The framework's UTF-8 text type, in which input ids travel in the GUI's
// signals.
using ZRAVUTF8String = std::string;
