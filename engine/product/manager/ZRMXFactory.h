#pragma once

// The Windows-specific half of the engine manager: free functions that make
// the product objects for a selector or type, and forward the microphone
// queries to the driver bridge. No locks of their own; the manager calls
// them under its locks.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ZRAVResult.h"
#include "ZRMXInputSelector.h"
#include "ZRMXOutputSelector.h"
#include "ZRMXSettingsTypes.h"

class ZRMXDeviceObserverBase;
class ZRMXFirmwareUpdateInterface;
class ZRMXInputInterface;
class ZRMXMicrophoneInterface;
class ZRMXDeviceObserverBase;
class ZRMXMixerBase;
class ZRMXOutputInterface;
class ZRMXPowerStateObserverBase;

namespace ZRMXFactory
{

// Type 1: a ZRMXMicrophone named after the selector, of microphone type 0;
// types 3 and 4: a ZRMXInput named after the selector; any other type:
// empty. A unit that was made holds a copy of the selector.
std::shared_ptr<ZRMXInputInterface> CreateInput(const ZRMX_Settings::ZRMXInputSelector& selector);
// Type 1: a ZRMXOutput named "Stream"; types 2 and 3: one named "Monitor";
// any other type: empty. A unit that was made holds the selector.
std::shared_ptr<ZRMXOutputInterface> CreateOutput(const ZRMX_Settings::ZRMXOutputSelector& selector);
// A mixer of that name and type.
std::shared_ptr<ZRMXMixerBase> CreateMixer(const std::string& name, ZRMXMixerType type);

// The inputs present, built afresh from the endpoints and the driver. Filter
// 0: the microphone, then the driver's virtual channels (System to Aux 2,
// those with an endpoint), then every capture endpoint that is not the
// driver's; 1, 3 or 4: only that kind; any other filter: empty.
std::vector<ZRMX_Settings::ZRMXInputSelector> GetAvailableInputs(ZRMX_Settings::ZRMXInputType filter);
// The outputs present: always the microphone's headphone output first;
// then, for filter 0 or 1, the driver's stream capture endpoints; then, for
// filter 0 or 2, every render endpoint that is not the driver's.
std::vector<ZRMX_Settings::ZRMXOutputSelector> GetAvailableOutputs(ZRMX_Settings::ZRMXOutputType filter);

// The device observers whose Init succeeded, in the order the manager
// attaches them: external devices (kind 3), the microphone (kind 1), the
// driver's virtual devices (kind 2). Called on the thread whose message loop
// delivers the window-based notifications.
std::vector<std::shared_ptr<ZRMXDeviceObserverBase>> CreateDeviceObservers();
// The power-state observer, or empty when its Init fails.
std::shared_ptr<ZRMXPowerStateObserverBase> CreatePowerStateObserver();

// A new updater on every call; the factory keeps it (releasing the previous
// one) and answers a weak reference. The hardware id is not used.
std::weak_ptr<ZRMXFirmwareUpdateInterface> GetFirmwareUpdater(const std::string& hardwareId);
// Drops the factory's updater (engine shutdown); a weak reference handed
// out before expires once nothing else holds the updater.
void ReleaseFirmwareUpdater();
// Waits for every firmware update that runs to end and joins its thread
// (engine shutdown). The end of an update takes the manager's locks: the
// caller holds none of them.
void JoinFirmwareUpdates();
// Makes the updater that GetFirmwareUpdater keeps; empty while the engine
// has no updater class.
std::shared_ptr<ZRMXFirmwareUpdateInterface> MakeFirmwareUpdater();

// The current microphone helper (normal or firmware-update mode).
std::weak_ptr<ZRMXMicrophoneInterface> GetFirstDFUMicrophone();
// The same object; the microphone unit reaches the hardware through it. The
// hardware id is not used.
std::weak_ptr<ZRMXMicrophoneInterface> GetMicrophoneHelper(const std::string& hardwareId);

// A microphone in normal mode, or in firmware-update mode, is present.
bool IsMicrophoneConnected();
bool IsDFUMicrophoneConnected();
// Empty name: all the driver's endpoints are present; otherwise an endpoint
// of that channel is.
bool IsVirtualDeviceInitialized(const std::string& name);

ZRAVResult GetCurrentSampleRate(uint32_t& rate);
ZRAVResult SetSampleRate(uint32_t rate);
ZRAVResult GetSupportedSampleRates(std::vector<uint32_t>& rates);

// The device observers, each initialised on the calling thread (whose
// message loop then delivers the microphone's arrival and removal): the
// endpoint observer of other devices (kind 3), the microphone observer
// (kind 1) and the endpoint observer of the driver's devices (kind 2), in
// that order; one whose Init fails is left out.
std::vector<std::shared_ptr<ZRMXDeviceObserverBase>> CreateDeviceObservers();
// The power-state observer, initialised on the calling thread; empty when
// its Init fails.
std::shared_ptr<ZRMXPowerStateObserverBase> CreatePowerStateObserver();

} // namespace ZRMXFactory
