// The engine shared library. Its content comes from the subsystem libraries
// linked into it whole; this unit gives the library its version query, the
// engine's log channels and a diagnostic entry to the engine's log.
#include "MixoraExport.h"
#include "ZonLog.h"

namespace
{

// The engine's log channels, registered in this order before any other
// static initialiser of the library runs, so that the channel indexes are
// fixed and the units that register the same names later share the entries.
// Destroyed in reverse order at unload.
__attribute__((init_priority(120))) ZonLogUnitRegistration s_engineChannels[] = {
    ZonLogUnitRegistration{"ZRMXBucketNormalizationService"},
    ZonLogUnitRegistration{"ZRMXManager"},
    ZonLogUnitRegistration{"ZRMXSettings"},
    ZonLogUnitRegistration{"ZRMXInputSelector"},
    ZonLogUnitRegistration{"ZRMXOutputSelector"},
    ZonLogUnitRegistration{"ZRMXMixerNodeSelector"},
    ZonLogUnitRegistration{"ZRMXApplicationSettings"},
    ZonLogUnitRegistration{"ZRMXMicrophoneSettings"},
    ZonLogUnitRegistration{"ZRMXMixerConfiguration"},
    ZonLogUnitRegistration{"ZRMXFirmwareUpdate", true},
    ZonLogUnitRegistration{"ZRMXMicrophoneHelper"},
    ZonLogUnitRegistration{"ZRMXMicrophoneBase"},
    ZonLogUnitRegistration{"ZRMXMixerBase"},
    ZonLogUnitRegistration{"ZRMXOutputBase"},
    ZonLogUnitRegistration{"ZRMXMixerNodeBase"},
    ZonLogUnitRegistration{"ZRMXInputBase"},
    ZonLogUnitRegistration{"ZRMXDeviceObserverBase"},
    ZonLogUnitRegistration{"ZRMXPowerStateObserverBase"},
    ZonLogUnitRegistration{"ZRAVResult"},
    ZonLogUnitRegistration{"ZRAVObject"},
    ZonLogUnitRegistration{"ZRAVUnit"},
    ZonLogUnitRegistration{"ZRAVPipeline"},
    ZonLogUnitRegistration{"ZRAVLogging"},
    ZonLogUnitRegistration{"ZRAVThreadedBufferQueue"},
    ZonLogUnitRegistration{"ZRAVRingBuffer"},
    ZonLogUnitRegistration{"ZRAVManager"},
    ZonLogUnitRegistration{"ZRAVManager_Factories"},
    ZonLogUnitRegistration{"ZRAVEngineSettings"},
    ZonLogUnitRegistration{"ZRAVSource"},
    ZonLogUnitRegistration{"ZRAVDeviceCapabilitiesManager"},
    ZonLogUnitRegistration{"ZRAVSourceAudioTestGenerator"},
    ZonLogUnitRegistration{"ZRAVSourceTest"},
    ZonLogUnitRegistration{"ZRAVFilter"},
    ZonLogUnitRegistration{"ZRAVAudioMixerPCM"},
    ZonLogUnitRegistration{"ZRAVAudioConverter"},
    ZonLogUnitRegistration{"ZRAVFilterTemplate"},
    ZonLogUnitRegistration{"ZRAVAudioLevelmeter"},
    ZonLogUnitRegistration{"ZRAVProcessor"},
    ZonLogUnitRegistration{"ZRAVSink"},
    ZonLogUnitRegistration{"ZRAVSinkPreview"},
    ZonLogUnitRegistration{"ZRAVDeviceObserverSubject"},
    ZonLogUnitRegistration{"ZRAVDeviceFirmware"},
    ZonLogUnitRegistration{"PortableLibrary"},
    ZonLogUnitRegistration{"CZonThread"},
    ZonLogUnitRegistration{"TJSON"},
    ZonLogUnitRegistration{"CZonRingBuffer"},
    ZonLogUnitRegistration{"CZonVideoStatistics"},
    ZonLogUnitRegistration{"CZonAudioProcessor"},
    ZonLogUnitRegistration{"ZRAVAudioWASAPI"},
    ZonLogUnitRegistration{"ZRAVDevicePropertiesWASAPI"},
    ZonLogUnitRegistration{"ZRAVDeviceObserverSubjectWindowsDeviceManager"},
    ZonLogUnitRegistration{"ZRAVSourceAudioCaptureWASAPI"},
    ZonLogUnitRegistration{"ZRAVSinkAudioRendererWASAPI"},
    ZonLogUnitRegistration{"ZRAVSinkAudioRendererWaveform"},
    ZonLogUnitRegistration{"ZRMXFactory"},
    ZonLogUnitRegistration{"ZRMXMicrophone"},
    ZonLogUnitRegistration{"ZRMXInput"},
    ZonLogUnitRegistration{"ZRMXMixer"},
    ZonLogUnitRegistration{"ZRMXMixerNode"},
    ZonLogUnitRegistration{"ZRMXDeviceObserverWindows"},
    ZonLogUnitRegistration{"ZRMXPowerStateObserverWindows"},
};

} // namespace

extern "C" MIXORA_API const char* MixoraApi1_Version()
{
    return "1.0.0";
}

// Runs one command of the log language in the engine's own log instance and
// returns its result (for a channel command, the channel's index there).
extern "C" MIXORA_API int MixoraApi1_DebugLogCommand(const char* command)
{
    return dbgcommand(command);
}
