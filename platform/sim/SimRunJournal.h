#pragma once

// The run journal of the simulated machine: when the environment variable
// MIXORA_SIMULATION_JOURNAL names a file, what the machine and the driver
// stand-in are asked to do (elevation requests, stream starts and stops,
// power changes, crosspoint gains, output levels, settings writes) is
// appended to it, one line each, so that a test can follow a program that
// runs as a process of its own. Without the variable nothing is written.
//
// Lines are "<what> <details>" in plain ASCII, for example
// "ShellExecuteExW runas declined", "IAudioClient::Start <endpoint id>",
// "power suspend", "crosspoint 0.0 6.0 16777216", "settings 00ff...".
// Any thread may call; each line is written with one call, so that lines of
// several threads never mix.

#include <string>

namespace mixora::sim
{

// Whether a journal file is in use.
bool RunJournalEnabled();
// Appends the line (a line feed is added); nothing without a journal file.
void RunJournalLine(const std::string& line);

} // namespace mixora::sim
