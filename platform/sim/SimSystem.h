#pragma once

// Machine-wide settings of the simulated computer that are not audio:
// administrator rights, folders, counters of scheduling requests and the
// debugger output. Thread-safe.

#include <string>

namespace mixora::sim
{

// Whether the program runs with administrator rights (default: no). Writes
// below HKEY_LOCAL_MACHINE and to the endpoint icon path need them.
void SetAdministrator(bool administrator);
bool IsAdministrator();

// Known-folder overrides (UTF-8 paths); an empty path restores the default.
void SetRoamingAppDataFolder(const std::string& path);
void SetLocalAppDataFolder(const std::string& path);
void SetTempFolder(const std::string& path);

// Outstanding timeBeginPeriod requests and multimedia-class registrations.
int TimerPeriodRequests();
int MmcssRegistrations();

// Everything written with OutputDebugStringW since the last call (UTF-8).
std::string TakeDebugOutput();

} // namespace mixora::sim
