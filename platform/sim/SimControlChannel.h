#pragma once

// The control channel of the simulated machine, for a test that runs the
// program as a process of its own: when the environment variable
// MIXORA_SIMULATION_CONTROL names a FIFO (or any readable file) as the
// platform library loads, a thread of the machine reads commands from it,
// one per line:
//   "suspend"  the machine goes to sleep (Suspend, SimDevices.h)
//   "resume"   it wakes up again (Resume)
//   "logoff"   the user logs off (LogOff)
//   "unplug"   the microphone's USB device leaves the machine (UnplugDevice
//              of each of the maker's USB devices at the top of its branch)
//   "plug"     and comes back (PlugDevice of the same)
// Unknown commands are ignored. Each known command is journalled as
// "control <command>" (SimRunJournal.h) before it runs, so that everything
// it sets off stands after that line.

#include <string>

namespace mixora::sim
{

// Runs one command of the channel; false for an unknown one. Any thread.
bool RunControlCommand(const std::string& command);

} // namespace mixora::sim
