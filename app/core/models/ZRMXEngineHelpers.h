#pragma once

// Free functions of the model layer over the engine: the list of inputs the
// user can add, the main microphone as an object with key-value properties,
// and the sound-settings page of the system. GUI thread.

#include "ZRMXInputSelector.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class ZRAVObject;
class ZRMXMicrophoneInterface;

namespace ZRMXEngineHelpers
{

// ZRMXManager::GetAvailableInputs for the input types 3, 1, 2, 4 and 5, in
// this order, concatenated.
std::vector<ZRMX_Settings::ZRMXInputSelector> availableInputs();

// The main microphone's control object; empty without a microphone.
std::shared_ptr<ZRMXMicrophoneInterface> mainMicrophone();
// The same object viewed as ZRAVObject (sharing ownership with it); empty
// without a microphone.
std::shared_ptr<ZRAVObject> mainMicrophoneObject();
// A double property of the main microphone; 0 without one.
double mainMicrophoneDoubleValue(const std::string& key);
// A string property of the main microphone; "" without one.
std::string mainMicrophoneStringValue(const std::string& key);
// Calls the function with the main microphone object; nothing without one.
void withMainMicrophone(const std::function<void(const std::shared_ptr<ZRAVObject>&)>& function);

// Opens the system's per-application volume page "ms-settings:apps-volume"
// through the desktop's URL opener.
void openAppVolumeSettings();

} // namespace ZRMXEngineHelpers
