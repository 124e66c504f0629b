#pragma once

// Scenarios: JSON descriptions of a whole simulated machine. When the
// platform library loads, the scenario file named by MIXORA_SIMULATION is
// loaded, or the built-in default scenario without it (or when that file
// cannot be loaded; the reason is written to standard error).
//
// {
//   "administrator": false,
//   "elevationAccepted": false,   (whether a "runas" request is granted; WinElevation.h)
//   "endpoints": [ { "id": "...", "flow": "render" | "capture", "state": "active" | "disabled" |
//                    "notpresent" | "unplugged", "description": "Speakers", "interfaceName": "...",
//                    "friendlyName": "...", "interfacePath": "\\\\?\\usb#...", "instanceId": "USB\\...",
//                    "formFactor": 1, "iconPath": "...", "rate": 48000, "channels": 2,
//                    "sampleFormat": "float32" | "int16" | "int24" | "int32",
//                    "formatPolicy": "mixFormatOnly" | "acceptAny" | "refuse", "periodMs": 10,
//                    "clock": "realtime" | "manual", "ppm": 0, "record": "out.wav",
//                    "source": { "kind": "silence" | "sine" | "impulse" | "wav" | "tap" | "routing",
//                                "frequency": 440, "amplitude": 0.25, "intervalFrames": 4800,
//                                "path": "in.wav", "loop": true, "endpoint": "<render endpoint id>" },
//                    "default": ["console", "multimedia", "communications"] } ],
//   "devices": [ { "instanceId": "...", "hardwareIds": [...], "compatibleIds": [...],
//                  "description": "...", "friendlyName": "...", "service": "...", "driverKey": "...",
//                  "manufacturer": "...", "parent": "...", "present": true,
//                  "interfaces": [ { "class": "{GUID}", "reference": "...", "path": "..." } ],
//                  "driver": { "Driver": "...", "DriverVersion": "...", ... } } ],
//   "registry": [ { "root": "HKCR" | "HKCU" | "HKLM" | "HKU", "key": "...", "name": "",
//                   "type": "REG_SZ" | "REG_EXPAND_SZ" | "REG_MULTI_SZ" | "REG_DWORD",
//                   "value": "text" | 123 | ["a", "b"] } ],
//   "microphones": [ { "productId": 110, "revision": 258, "name": "...", "counted": true } ]
// }

#include <string>

// A scenario with microphones also registers the driver stand-in's library
// under the driver's class id (SimUsbAudio.h).

namespace mixora::sim
{

// Replaces the machine by the scenario. On an error nothing is changed and
// `error` says what is wrong and where.
bool LoadScenario(const std::string& jsonText, std::string* error = nullptr);
bool LoadScenarioFile(const std::string& path, std::string* error = nullptr);
void LoadDefaultScenario();
std::string DefaultScenarioText();

} // namespace mixora::sim
