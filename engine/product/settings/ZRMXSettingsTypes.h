#pragma once

// The enumerations that the settings records carry across the library
// boundary. They are 32-bit signed integers: the numbers are what the
// records store and what "Settings.json" holds, and a record keeps any
// number it is given, named or not.

#include <cstdint>

namespace ZRMX_Settings
{

enum ZRMXInputType : int32_t
{
    // No particular type; as a filter of the input lists it stands for all.
    ZRMXInputTypeUnspecified = 0,
    // The maker's USB microphone.
    ZRMXInputTypeTervaneMicrophone = 1,
    // Counted as the maker's microphone; nothing creates an input of it.
    ZRMXInputTypeTervaneMicrophoneOther = 2,
    // A virtual playback channel of the microphone's audio driver.
    ZRMXInputTypeVirtualChannel = 3,
    // Any other capture endpoint.
    ZRMXInputTypeExternalDevice = 4,
};

enum ZRMXOutputType : int32_t
{
    ZRMXOutputTypeUnspecified = 0,
    // The driver's stream endpoint, the output of the stream mix.
    ZRMXOutputTypeStream = 1,
    // A hardware render device.
    ZRMXOutputTypeRenderDevice = 2,
    // The microphone's own headphone output.
    ZRMXOutputTypeMicrophoneHeadphone = 3,
};

// The kind of an output's endpoint. The render devices take it from their
// endpoint form (1 speakers, 2 headphones, 4 headset, 5 line level, S/PDIF or
// digital display); any other form is 0.
enum ZRMXOutputTerminalType : int32_t
{
    ZRMXOutputTerminalTypeNone = 0,
    ZRMXOutputTerminalTypeSpeakers = 1,
    ZRMXOutputTerminalTypeHeadphones = 2,
    // The microphone's headphone output, or a headset.
    ZRMXOutputTerminalTypeHeadset = 3,
    // The driver's stream endpoint, or a line-level or digital output.
    ZRMXOutputTerminalTypeLineLevel = 4,
};

} // namespace ZRMX_Settings

// The microphone model: 0 none (not connected or not recognised), 1 to 3 the
// three models of the family, 4 to 6 the same models while they run their
// firmware-update loader.
enum ZRMXMicrophoneType : int32_t
{
    ZRMXMicrophoneTypeNone = 0,
    ZRMXMicrophoneTypeModel1 = 1,
    ZRMXMicrophoneTypeModel2 = 2,
    ZRMXMicrophoneTypeModel3 = 3,
    ZRMXMicrophoneTypeModel1Loader = 4,
    ZRMXMicrophoneTypeModel2Loader = 5,
    ZRMXMicrophoneTypeModel3Loader = 6,
};

// The two mixes: 1 the local (monitor) mix heard on the headphones, 2 the
// stream mix taken by broadcasting software.
enum ZRMXMixerType : int32_t
{
    ZRMXMixerTypeLocal = 1,
    ZRMXMixerTypeStream = 2,
};

// The kind of a device observer, and the kind that an attach request asks
// for.
enum ZRMXDeviceNotification : int32_t
{
    // An observer of this kind accepts every attach request; none that the
    // engine makes has it.
    ZRMXDeviceNotificationAny = 0,
    // Arrival and removal of the microphone.
    ZRMXDeviceNotificationMicrophone = 1,
    // The driver's virtual devices.
    ZRMXDeviceNotificationVirtualDevice = 2,
    // Other audio endpoints.
    ZRMXDeviceNotificationOtherDevice = 3,
    // Passed by the host; matches no observer that the engine makes.
    ZRMXDeviceNotificationHost = 4,
};
