#pragma once

// The manager's journal of the calls that other parts of the engine make to
// switch mixing and device notifications around work on the device (the
// firmware update): "EnableDeviceNotification(false)", "StopMixing",
// "EnableDeviceNotification(true)", "StartMixing", in the order they were
// made. Engine-internal; any thread may call. Bounded: the oldest entries
// go past 1024.

#include <string>
#include <vector>

void ZRMXManagerJournal_Record(const std::string& entry);
std::vector<std::string> ZRMXManagerJournal_Entries();
void ZRMXManagerJournal_Clear();
