#pragma once

// The product's vocabulary, shared by the engine library and the program:
// product and maker names (folder names and settings keys), the names of the
// driver's channels and the property keys of the product's engine objects.
// Each translation unit that includes this header holds its own copy of every
// constant; the engine and the program hold the same values, so a key set by
// the program reaches the engine object that registered it. Keys are matched
// exactly and case-sensitively.

#include <string>
#include <vector>

#include "ZRAVConstants.h"

// clang-format off

// Names.
static const std::string kZRMXProductNameFolder = "Mixora";   // folder form, no blanks
static const std::string kZRMXProductName = "Mixora";         // display form
static const std::string kZRMXMakerFolder = "Tervane";
static const std::string kZRMXSettingsFileName = "Settings.json";

// Top-level keys of "Settings.json": the display name followed by a suffix.
static const std::string kZRMXSettingsKeyVersion = kZRMXProductName + " Settings Version";
static const std::string kZRMXSettingsKeyEngine = kZRMXProductName + " Engine Settings";
static const std::string kZRMXSettingsKeyApplication = kZRMXProductName + " Application Settings";

// The names under which the microphone's driver publishes its endpoints.
static const std::string kZRMXChannelSystem = kZRMXProductName + " System";        // virtual playback channel 1
static const std::string kZRMXChannelMusic = kZRMXProductName + " Music";          // 2
static const std::string kZRMXChannelBrowser = kZRMXProductName + " Browser";      // 3
static const std::string kZRMXChannelVoiceChat = kZRMXProductName + " Voice Chat"; // 4
static const std::string kZRMXChannelSFX = kZRMXProductName + " SFX";              // 5
static const std::string kZRMXChannelGame = kZRMXProductName + " Game";            // 6
static const std::string kZRMXChannelAux1 = kZRMXProductName + " Aux 1";           // 7
static const std::string kZRMXChannelAux2 = kZRMXProductName + " Aux 2";           // 8
static const std::string kZRMXChannelMicIn = kZRMXProductName + " Mic In";
static const std::string kZRMXChannelMonitor = kZRMXProductName + " Monitor";
static const std::string kZRMXChannelStream = kZRMXProductName + " Stream";
static const std::string kZRMXChannelHeadphone = kZRMXProductName + " Headphone";

// The eight virtual playback channels in their display order. Names in the
// list sort first, in list order; all others follow in ascending byte order.
static const std::vector<std::string> kZRMXChannelOrder = {
  kZRMXChannelSystem, kZRMXChannelMusic, kZRMXChannelBrowser, kZRMXChannelVoiceChat,
  kZRMXChannelSFX, kZRMXChannelGame, kZRMXChannelAux1, kZRMXChannelAux2};

// Microphone object.
static const std::string kZRMXKeyMicrophoneGain = "Microphone Gain";                               // Double, rw
static const std::string kZRMXKeyMicrophoneMute = "Microphone Mute";                               // Bool, rw
static const std::string kZRMXKeyMicrophoneOutputVolume = "Microphone Output Volume";              // Double, rw
static const std::string kZRMXKeyMicrophoneOutputMute = "Microphone Output Mute";                  // Bool, rw
static const std::string kZRMXKeyMicrophoneDirectMonitorVolume = "Microphone DirectMonitor Volume"; // Double, rw
static const std::string kZRMXKeyMicrophoneClipGuard = "Microphone ClipGuard";                     // Bool, rw
static const std::string kZRMXKeyMicrophoneLowCut = "Microphone LowCut";                           // Bool, rw
static const std::string kZRMXKeyMicrophonePolarization = "Microphone Polarization";               // Double, rw
static const std::string kZRMXKeyMicrophoneVolumeSelect = "Microphone Volume Select";              // Int, rw
static const std::string kZRMXKeyMicrophoneVULevelChannel1 = "Microphone VU Level Channel 1";      // Double, ro
static const std::string kZRMXKeyMicrophoneVULevelChannel2 = "Microphone VU Level Channel 2";      // Double, ro
static const std::string kZRMXKeyMicrophoneDefaultName = "Microphone Default Name";                // String, ro
static const std::string kZRMXKeyMicrophoneCustomName = "Microphone Custom Name";                  // String, rw

// Mixer nodes.
static const std::string kZRMXKeyMixerNodeGain = "Mixer Node Gain";                                    // Double, rw
static const std::string kZRMXKeyMixerNodeMute = "Mixer Node Mute";                                    // Bool, rw
static const std::string kZRMXKeyMixerNodeAudioVULevelChannel1 = "Mixer Node Audio VU Level Channel 1"; // Double, ro
static const std::string kZRMXKeyMixerNodeAudioVULevelChannel2 = "Mixer Node Audio VU Level Channel 2"; // Double, ro

// Outputs.
static const std::string kZRMXKeyOutputLevel = "Output Level";                       // Double, rw
static const std::string kZRMXKeyOutputMute = "Output Mute";                         // Bool, rw
static const std::string kZRMXKeyOutputVULevelChannel1 = "Output VU Level Channel 1"; // Double, ro
static const std::string kZRMXKeyOutputVULevelChannel2 = "Output VU Level Channel 2"; // Double, ro

// Inputs and outputs: "Audio Buffer Size (frames)" and "Audio Buffer Size
// (ms)" are the framework's kZRAVKeyAudioBufferSizeFrames and
// kZRAVKeyAudioBufferSizeMs.

// Observers.
static const std::string kZRMXKeyDeviceObserverNotification = "Device ObserverNotification";         // Int, ro
static const std::string kZRMXKeyPowerStateObserverNotification = "PowerState ObserverNotification"; // Int, ro

// Settings keys.
static const std::string kZRMXSettingsKeyMicrophoneSettings = "Microphone Settings";
static const std::string kZRMXKeyApplicationCheckForUpdate = "Application CheckForUpdate";
static const std::string kZRMXKeyApplicationAutoOpenLogin = "Application AutoOpenLogin";
static const std::string kZRMXKeyApplicationUpdateSkipVersion = "Application UpdateSkipVersion";
static const std::string kZRMXKeyApplicationDontShowAlertOnQuit = "Application DontShowAlertOnQuit";
static const std::string kZRMXKeyApplicationDontShowAlertOnLocalMicChannelUnmute =
  "Application DontShowAlertOnLocalMicChannelUnmute";
static const std::string kZRMXKeyApplicationLevelMeterDecayAnimationDelay =
  "Application LevelMeterDecayAnimationDelay";
static const std::string kZRMXKeyApplicationLocalizationLanguage = "Application Localization Language";

// clang-format on
