#pragma once

// Windows queries of the program. Every failing system call makes a query
// answer false; nothing is logged. GUI thread (the process search also on
// the program entry's thread before the Qt application exists).

#include <string>

namespace ZRQTWindowsHelper
{

// True from Windows 10 version 1903 (build 18362) on; false when the
// version cannot be read.
bool isWindowsBuildAtLeast18362();

// True when the foreground window (other than the desktop and the shell)
// covers its whole monitor, task bar included.
bool isForegroundWindowFullscreen();

// True when another process runs an executable whose file name equals
// executableFileName byte for byte (letter case counts).
bool findOtherProcess(const std::string& executableFileName);

} // namespace ZRQTWindowsHelper
