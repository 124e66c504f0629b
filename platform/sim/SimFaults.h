#pragma once

// Faults on demand: any call of the platform layer can be made to fail with a
// chosen result, so that every failure path of its callers can be tested.
//
// A call is named as it is declared: "CoCreateInstance", "RegOpenKeyExW",
// "IAudioClient::Initialize", "IMMDeviceEnumerator::GetDevice", ... The code
// is what the call reports: an HRESULT for COM calls, a Windows error number
// for registry calls (returned) and for calls that fail with a BOOL, a null
// handle or WAIT_FAILED (set as the thread's last error), an MMRESULT for the
// waveOut calls and a CONFIGRET for the configuration-manager calls.

#include <cstdint>
#include <string>
#include <vector>

namespace mixora::sim
{

// Arms a fault: the next `times` calls fail (a negative count: every call
// until the fault is cleared). Thread-safe.
void SetFault(const std::string& call, uint32_t code, int times = -1);
void ClearFault(const std::string& call);
void ClearAllFaults();
// How many times an armed fault has fired since it was set.
int FaultHits(const std::string& call);
// The names of every call that consults a fault switch.
std::vector<std::string> FaultableCalls();

} // namespace mixora::sim
