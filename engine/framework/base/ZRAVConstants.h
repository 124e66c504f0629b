/*
 * Defines the string keys that name object properties and commands, grouped by the kind of unit
 * that offers them. After the keys come file-name texts, container and decoder names, and two
 * audio formats and two durations built from their own types. Every constant is a namespace-scope
 * object initialised at program start in the order written, so a definition may use one defined
 * above it in the same translation unit, as the decoder keys near the end do. Because a key is its
 * text, editing a text changes the property it names for every user, while renaming a constant
 * changes nothing at run time.
 */
#pragma once

// The property keys and other named constants shared by the engine and the
// program. Each translation unit that includes this header holds its own
// copy of every constant; a key is identified by its text alone, matched
// exactly and case-sensitively. Include it only in source files.

#include <string>

#include "ZRAVAudioFormat.h"
#include "ZRAVDuration.h"

// clang-format off

// Every object.
static const std::string kZRAVKeyObjectID = "Object ID";
// Spaces and capitals are part of the key, so "Friendly name" or "FriendlyName" would be a
// different key from this one.
static const std::string kZRAVKeyFriendlyName = "Friendly Name";

// Pipeline units. Keys that begin with "(Cmd) " are commands: write-only Bool
// properties, run with ExecuteCommandProperty.
static const std::string kZRAVKeyCmdDumpPinStatistics = "(Cmd) Dump Pin Statistics";
// Both commands share the "(Cmd) " prefix including its trailing space; a text without that space
// does not begin with the prefix and so is not a command by the rule above.
static const std::string kZRAVKeyCmdResetPinStatistics = "(Cmd) Reset Pin Statistics";
// The remaining unit keys are plain properties, not commands, since none of them begins with the
// command prefix.
static const std::string kZRAVKeyUnitPauseState = "Unit Pause State";
static const std::string kZRAVKeyUnitVerboseLogging = "Unit Verbose Logging";
static const std::string kZRAVKeyUnitPreserveBuffer = "Unit Preserve Buffer";
// The pin index and the unit "(fps)" are written into the text, so each pin's framerate is its own
// key rather than one key taking an index.
static const std::string kZRAVKeyPinInput0FramerateFps = "Pin Input 0 Framerate (fps)";
// Output pins 0, 1 and 2 each have a separate key of the same pattern; another output pin would
// need its own constant spelled the same way.
static const std::string kZRAVKeyPinOutput0ConnectedTo = "Pin Output 0 Connected to";
static const std::string kZRAVKeyPinOutput1ConnectedTo = "Pin Output 1 Connected to";
static const std::string kZRAVKeyPinOutput2ConnectedTo = "Pin Output 2 Connected to";

// The wildcard key: observers registered under it hear every key of an object
// whose class offers it.
static const std::string kZRAVKeyCommonObserver = "Common Observer";

// Filters.
static const std::string kZRAVKeyAudioMixerChannelConfig = "Audio Mixer Channel Config";
static const std::string kZRAVKeyAudioFormatConfiguration = "Audio Format Configuration";
static const std::string kZRAVKeyAudioConverterMonoMix = "Audio Converter Mono Mix";
// The unit "(ms)", with its parentheses and the space before them, is part of the key text.
static const std::string kZRAVKeySourceAudioDelayMs = "Source Audio Delay (ms)";
static const std::string kZRAVKeyAudioVULevelDecreaseValue = "Audio VU Level Decrease Value";
// Only VU channels 1 and 2 are in this group; channels 3 to 8 are defined further down among the
// keys that no class of this engine offers, in the same "Audio VU Level Channel N" form.
static const std::string kZRAVKeyAudioVULevelChannel1 = "Audio VU Level Channel 1";
static const std::string kZRAVKeyAudioVULevelChannel2 = "Audio VU Level Channel 2";

// Processor, sources and sinks.
static const std::string kZRAVKeyAudioBufferSizeMs = "Audio Buffer Size (ms)";
// Although it is listed with the processor keys, Reset Time Base begins with "(Cmd) " and so is a
// command, like the pipeline unit commands.
static const std::string kZRAVKeyCmdResetTimeBase = "(Cmd) Reset Time Base";
static const std::string kZRAVKeyVideoFramerateFps = "Video Framerate (fps)";
static const std::string kZRAVKeyVideoSize = "Video Size";
// Some source keys put a colon and a space after "Source", while others such as the mute and gain
// keys do not; a key only matches with the punctuation exactly as written here.
static const std::string kZRAVKeySourceSupportsInterlacedFormats = "Source: Supports Interlaced Formats";
static const std::string kZRAVKeySourceSupportsPictureSettings = "Source: Supports Picture Settings";
static const std::string kZRAVKeySourceIsSupportedResolution = "Source: Is Supported Resolution";
static const std::string kZRAVKeySourceMuteAudio = "Source Mute Audio";
static const std::string kZRAVKeySourceMuteVideo = "Source Mute Video";
static const std::string kZRAVKeySourceAudioGain = "Source Audio Gain";
// The unit, microseconds, is stated in the key text as "(usec)", unlike the "(ms)" keys above.
static const std::string kZRAVKeySourceStartTimeUsec = "Source Start Time (usec)";
static const std::string kZRAVKeyTimestampWatchdog = "Timestamp Watchdog";
static const std::string kZRAVKeySourceEnableSourceCopy = "Source Enable Source Copy";
// Audio Mute and Source Mute Audio are two distinct keys, so setting one does not set the other.
static const std::string kZRAVKeyAudioMute = "Audio Mute";
static const std::string kZRAVKeyAudioRendererDevicePath = "Audio Renderer Device Path";
static const std::string kZRAVKeyAudioRendererIsAlive = "Audio Renderer Is Alive";
// Buffer size has two keys, one in frames here and one in milliseconds above; nothing in this
// header relates the two values.
static const std::string kZRAVKeyAudioBufferSizeFrames = "Audio Buffer Size (frames)";

// Devices and device observers; also the member names of a device
// description's JSON form.
static const std::string kZRAVKeyDevicePath = "Device Path";
// The internal and the public observer-change keys differ only by the " (internal)" ending, so
// they are two keys, and registering under one does not register under the other.
static const std::string kZRAVKeyDeviceObserverChangeInternal = "Device Observer Change (internal)";
static const std::string kZRAVKeyDeviceObserverChange = "Device Observer Change";
// These texts also serve as member names in a device description's JSON form, so changing one
// changes that JSON as well as the property key.
static const std::string kZRAVKeyDeviceName = "Device Name";
static const std::string kZRAVKeyDevicePresent = "Device Present";
static const std::string kZRAVKeyDeviceIsUpdating = "Device Is Updating";


// Keys kept in the shared vocabulary that no class of this engine offers: Commands.
static const std::string kZRAVKeyCmdReinitUnit = "(Cmd) Reinit Unit";
// Both screenshot keys begin with the command prefix, so both count as commands under the "(Cmd) "
// rule.
static const std::string kZRAVKeyCmdRequestScreenshot = "(Cmd) Request Screenshot";
static const std::string kZRAVKeyCmdRequestScreenshotName = "(Cmd) Request Screenshot Name";
static const std::string kZRAVKeyCmdFlush = "(Cmd) Flush";
static const std::string kZRAVKeyCmdRender = "(Cmd) Render";

// Keys kept in the shared vocabulary that no class of this engine offers: Audio.
static const std::string kZRAVKeyAudioEncoderConfiguration = "Audio Encoder Configuration";
static const std::string kZRAVKeyAudioMixerOutputVolume = "Audio Mixer Output Volume";
static const std::string kZRAVKeyAudioMixerSelectedInputStream = "Audio Mixer Selected Input Stream";
static const std::string kZRAVKeyAudioMixerSelectedInputVolume = "Audio Mixer Selected Input Volume";
static const std::string kZRAVKeyAudioVolume = "Audio Volume";
// Channels 3 to 8 continue the numbering of the two VU channel keys offered by the filters.
static const std::string kZRAVKeyAudioVULevelChannel3 = "Audio VU Level Channel 3";
static const std::string kZRAVKeyAudioVULevelChannel4 = "Audio VU Level Channel 4";
static const std::string kZRAVKeyAudioVULevelChannel5 = "Audio VU Level Channel 5";
static const std::string kZRAVKeyAudioVULevelChannel6 = "Audio VU Level Channel 6";
static const std::string kZRAVKeyAudioVULevelChannel7 = "Audio VU Level Channel 7";
static const std::string kZRAVKeyAudioVULevelChannel8 = "Audio VU Level Channel 8";

// Keys kept in the shared vocabulary that no class of this engine offers: Device.
static const std::string kZRAVKeyDeviceDescription = "Device Description";
static const std::string kZRAVKeyDeviceHardwareId = "Device Hardware Id";
static const std::string kZRAVKeyDeviceIndex = "Device Index";
static const std::string kZRAVKeyDeviceType = "Device Type";
static const std::string kZRAVKeyDevice10BitMode = "Device 10-bit mode";
static const std::string kZRAVKeyDeviceHDRToneMappingOnClose = "Device HDR Tone Mapping (on Close)";
static const std::string kZRAVKeyDeviceHDRToneMappingAlwaysDeactivated = "Device HDR Tone Mapping Always Deactivated";
// "OutputSize" is written without a space, unlike the other multi-word keys; exact matching needs
// that spelling.
static const std::string kZRAVKeyDeviceAudioFrameOutputSize = "Device Audio Frame OutputSize";
static const std::string kZRAVKeyDeviceAudioInput = "Device Audio Input";
// The parenthesised range, its spaces and the "= 0dB" part belong to the key text, so these two
// keys match only when written with every character as shown.
static const std::string kZRAVKeyDeviceAudioVolumeHDMI251521280dB = "Device Audio Volume HDMI (25 - 152, 128 = 0dB)";
static const std::string kZRAVKeyDeviceAudioVolumeLineIn321761280dB = "Device Audio Volume Line-In (32 - 176, 128 = 0dB)";
static const std::string kZRAVKeyDeviceAvailableAudioInputs = "Device Available Audio Inputs";
static const std::string kZRAVKeyDeviceEDID = "Device EDID";
static const std::string kZRAVKeyDeviceEDIDHDREnabled = "Device EDID HDR Enabled";
static const std::string kZRAVKeyDeviceEDIDMode = "Device EDID Mode";
static const std::string kZRAVKeyDeviceEnableNoSignalLogo = "Device Enable No Signal Logo";
static const std::string kZRAVKeyDeviceError = "Device Error";
static const std::string kZRAVKeyDeviceFirmwareVersionString = "Device Firmware Version String";
static const std::string kZRAVKeyDeviceFourCC = "Device FourCC";
static const std::string kZRAVKeyDeviceHDRToneMapping = "Device HDR Tone Mapping";
static const std::string kZRAVKeyDeviceHideDisplayEDID = "Device Hide Display EDID";
static const std::string kZRAVKeyDeviceHideEDIDMode = "Device Hide EDID Mode";
static const std::string kZRAVKeyDeviceEDIDValid = "Device EDID Valid";
static const std::string kZRAVKeyDeviceLastNotificationMessage = "Device Last Notification Message";
static const std::string kZRAVKeyDeviceMaxFrameRate = "Device Max Frame Rate";
static const std::string kZRAVKeyDevicePictureBrightness = "Device Picture Brightness";
static const std::string kZRAVKeyDevicePictureContrast = "Device Picture Contrast";
static const std::string kZRAVKeyDevicePictureHue = "Device Picture Hue";
static const std::string kZRAVKeyDevicePictureSaturation = "Device Picture Saturation";
static const std::string kZRAVKeyDevicePreferredFourCC = "Device Preferred FourCC";
static const std::string kZRAVKeyDeviceRequiresReboot = "Device Requires Reboot";
static const std::string kZRAVKeyDeviceResolution = "Device Resolution";
static const std::string kZRAVKeyDeviceSourceProductDescriptionInfoDescription = "Device Source Product Description Info Description";
static const std::string kZRAVKeyDeviceSourceProductDescriptionInfoManufacturer = "Device Source Product Description Info Manufacturer";
static const std::string kZRAVKeyDeviceSourceProductDescriptionInfoType = "Device Source Product Description Info Type";
static const std::string kZRAVKeyDeviceSignalFrameRate = "Device Signal Frame Rate";
static const std::string kZRAVKeyDeviceSignalHDCPInfo = "Device Signal HDCP Info";
static const std::string kZRAVKeyDeviceSignalInterlacedMode = "Device Signal Interlaced Mode";
static const std::string kZRAVKeyDeviceSignalResolution = "Device Signal Resolution";
static const std::string kZRAVKeyDeviceSignalState = "Device Signal State";
static const std::string kZRAVKeyDeviceSoftwareLock = "Device Software Lock";
static const std::string kZRAVKeyDeviceSupportsCustomEDID = "Device Supports Custom EDID";
static const std::string kZRAVKeyDeviceSupportsEDIDMode = "Device Supports EDID Mode";
static const std::string kZRAVKeyDeviceSupportsVideoColorRange = "Device Supports Video Color Range";
// Several USB keys use lowercase words ("connection", "valid", "switching"); because matching is
// case-sensitive, a capitalised spelling would name a different key.
static const std::string kZRAVKeyDeviceUSBConnectionOnProblematicController = "Device USB connection on problematic controller";
static const std::string kZRAVKeyDeviceUSBConnectionValid = "Device USB connection valid";
static const std::string kZRAVKeyDeviceUSBPipeMode = "Device USB Pipe Mode";
static const std::string kZRAVKeyDeviceUSBPipeModeSupportsSwitching = "Device USB Pipe Mode Supports switching";
static const std::string kZRAVKeyDeviceVideoColorRange = "Device Video Color Range";
static const std::string kZRAVKeyDeviceVideoColorSpace = "Device Video Color Space";
// The colon after "Video" is part of this key, unlike the other "Device Video" keys.
static const std::string kZRAVKeyDeviceVideoIsCorrectColorSpace = "Device Video: Is Correct Color Space";
static const std::string kZRAVKeyDeviceHDCPOutputEnable = "Device HDCP Output Enable";
static const std::string kZRAVKeyDeviceVideoScaler = "Device Video Scaler";

// Keys kept in the shared vocabulary that no class of this engine offers: Recording.
static const std::string kZRAVKeyRecordingAudioCodec = "Recording Audio Codec";
// "dropped" is lowercase in both dropped-data keys; matching depends on that case.
static const std::string kZRAVKeyRecordingDroppedAudio = "Recording dropped audio";
static const std::string kZRAVKeyRecordingDroppedVideo = "Recording dropped video";
static const std::string kZRAVKeyRecordingEnableGOPCache = "Recording Enable GOPCache";
static const std::string kZRAVKeyRecordingEnableMultiplexer = "Recording Enable Multiplexer";
static const std::string kZRAVKeyRecordingEnableRecording = "Recording Enable Recording";
static const std::string kZRAVKeyRecordingType = "Recording Type";
static const std::string kZRAVKeyRecordingFileName = "Recording File Name";
static const std::string kZRAVKeyRecordingFullPath = "Recording Full Path";
static const std::string kZRAVKeyRecordingMain = "Recording Main";
static const std::string kZRAVKeyRecordingPath = "Recording Path";
static const std::string kZRAVKeyRecordingSession = "Recording Session";
static const std::string kZRAVKeyRecordingThumbnailPath = "Recording Thumbnail Path";
static const std::string kZRAVKeyRecordingVideoCodec = "Recording Video Codec";

// Keys kept in the shared vocabulary that no class of this engine offers: Streaming.
static const std::string kZRAVKeyRelaycastDumpBuffersCMD = "Relaycast DumpBuffers CMD";
static const std::string kZRAVKeyRelaycastHasSignal = "Relaycast Has Signal";
static const std::string kZRAVKeyRelaycastHasSource = "Relaycast Has Source";
static const std::string kZRAVKeyRelaycastAppName = "Relaycast App Name";
static const std::string kZRAVKeyRelaycastMaximumFrameRate = "Relaycast Maximum Frame Rate";
static const std::string kZRAVKeyRelaycastMaximumResolution = "Relaycast Maximum Resolution";
static const std::string kZRAVKeyRelaycastNoSignalBitmapPath = "Relaycast No Signal Bitmap Path";
static const std::string kZRAVKeyRelaycastNoSourceBitmapPath = "Relaycast No Source Bitmap Path";
static const std::string kZRAVKeyRelaycastConnections = "Relaycast Connections";
static const std::string kZRAVKeyRelaycastPlaceholderBitmapHeight = "Relaycast Placeholder Bitmap Height";
static const std::string kZRAVKeyRelaycastPlaceholderBitmapWidth = "Relaycast Placeholder Bitmap Width";
static const std::string kZRAVKeyRelaycastPlaceholderRGBABitmap = "Relaycast Placeholder RGBA Bitmap";
static const std::string kZRAVKeyRelaycastShouldReset = "Relaycast Should Reset";
static const std::string kZRAVKeyRelaycastTransferData = "Relaycast Transfer Data";
static const std::string kZRAVKeyRelaycastUseTimestampCorrection = "Relaycast Use Timestamp Correction";

// Keys kept in the shared vocabulary that no class of this engine offers: Source.
static const std::string kZRAVKeySourceAllowHDRModeChange = "Source: Allow HDR Mode Change";
// This key writes its unit as "(msec)", not "(ms)" as other keys do; each is matched only as
// spelled.
static const std::string kZRAVKeySourceIntervalHDRHysteresisMsec = "Source: Interval HDR Hysteresis (msec)";
static const std::string kZRAVKeySourceExistsAnyHiddenFirmwareUpdate = "Source: Exists any hidden Firmware Update";
static const std::string kZRAVKeySourceIsFirmwareUpdatePossible = "Source: Is Firmware Update Possible";
static const std::string kZRAVKeySourceRequiresFirmwareUpdateForHDR = "Source: Requires Firmware Update for HDR";
static const std::string kZRAVKeySourceSupports10BitVideo = "Source: Supports 10 bit Video";
static const std::string kZRAVKeySourceSupportsHDRAsInput = "Source: Supports HDR as Input";
static const std::string kZRAVKeySourceSupportsHDRRecording = "Source: Supports HDR Recording";
static const std::string kZRAVKeySourceSupportsHDRTonemapping = "Source: Supports HDR Tonemapping";

// Keys kept in the shared vocabulary that no class of this engine offers: Test signal.
static const std::string kZRAVKeyTestSignalCompression = "Test Signal Compression";
static const std::string kZRAVKeyTestSignalFramerateFps = "Test Signal Framerate (fps)";
static const std::string kZRAVKeyTestSignalFrequencyHz = "Test Signal Frequency (Hz)";
static const std::string kZRAVKeyTestSignalVideoSize = "Test Signal Video Size";
// "type" is lowercase here, unlike "Compression" and "Size" in the neighbouring test-signal keys.
static const std::string kZRAVKeyTestSignalVideoType = "Test Signal Video type";
static const std::string kZRAVKeyTestRingbufferForAudio = "Test Ringbuffer for Audio";

// Keys kept in the shared vocabulary that no class of this engine offers: Video, decoding, encoding, rendering and scaling.
static const std::string kZRAVKeyVideo10BitProcessing = "Video 10-bit processing";
static const std::string kZRAVKeyVideoDecoder = "Video Decoder";
static const std::string kZRAVKeyVideoEncoderCompression = "Video Encoder Compression";
static const std::string kZRAVKeyVideoEncoderConfiguration = "Video Encoder Configuration";
static const std::string kZRAVKeyVideoEncoderSupportsHEVC = "Video Encoder Supports HEVC";
static const std::string kZRAVKeyVideoEncoderType = "Video Encoder Type";
static const std::string kZRAVKeyVideoRendererMaximumResolution = "Video Renderer Maximum Resolution";
static const std::string kZRAVKeyVideoRendererSize = "Video Renderer Size";
static const std::string kZRAVKeyVideoRendererWindowSize = "Video Renderer Window Size";
static const std::string kZRAVKeyVideoIsHDR = "Video: Is HDR";
static const std::string kZRAVKeyDecoderAllowCUDATransfer = "Decoder: Allow CUDA Transfer";
// The abbreviations "avg." and "max." include their periods as part of the key text.
static const std::string kZRAVKeyDecoderDelayAvgMs = "Decoder Delay avg. (ms)";
static const std::string kZRAVKeyDecoderDelayMaxMs = "Decoder Delay max. (ms)";
static const std::string kZRAVKeyDecodedFrames = "Decoded Frames";
static const std::string kZRAVKeyDecodedFramesToIgnore = "Decoded Frames to Ignore";
static const std::string kZRAVKeyDecodedIFrames = "Decoded I-Frames";
static const std::string kZRAVKeySkipFramesDecoder = "Skip Frames Decoder";
static const std::string kZRAVKeySkipFramesEncoder = "Skip Frames Encoder";
static const std::string kZRAVKeySkipFramesRenderer = "Skip Frames Renderer";
static const std::string kZRAVKeyUseSoftwareEncoder = "Use Software Encoder";
static const std::string kZRAVKeyRenderTargetWindow = "Render Target Window";
static const std::string kZRAVKeyEnableRendering = "Enable Rendering";
static const std::string kZRAVKeyRendererFramerate = "Renderer Framerate";
static const std::string kZRAVKeyRotationAngle = "Rotation Angle";
static const std::string kZRAVKeyScaleFactor = "Scale Factor";
static const std::string kZRAVKeyShowFrameRateOverlay = "Show Frame Rate Overlay";
static const std::string kZRAVKeyDirectXAlphaModeIgnore = "DirectX Alpha Mode Ignore";
// The range "(0-5)" is part of the key text, as is "(0-2)" in the High Quality key below.
static const std::string kZRAVKeyDirectXInterpolationMode05 = "DirectX Interpolation Mode (0-5)";
static const std::string kZRAVKeyAutoSelectGPU = "Auto-select GPU";
static const std::string kZRAVKeyGPUID = "GPU ID";
static const std::string kZRAVKeyGPUName = "GPU Name";
static const std::string kZRAVKeyOutputGPUBuffers = "Output GPU Buffers";
static const std::string kZRAVKeyScalerEnabled = "Scaler Enabled";
static const std::string kZRAVKeyScalerHighQuality = "Scaler High Quality";
static const std::string kZRAVKeyScalerResolution = "Scaler Resolution";
static const std::string kZRAVKeyUseSWColorSpaceConversion = "Use SW Color Space Conversion";
static const std::string kZRAVKeyAlgorithm = "Algorithm";
static const std::string kZRAVKeyCacheInterleavedBuffer = "Cache Interleaved Buffer";
static const std::string kZRAVKeyDestinationFourCC = "Destination FourCC";
static const std::string kZRAVKeyDestinationSize = "Destination Size";
static const std::string kZRAVKeyHighQuality02 = "High Quality (0-2)";

// Keys kept in the shared vocabulary that no class of this engine offers: HDR.
static const std::string kZRAVKeyHDRToSDREnable = "HDR to SDR (Enable)";
static const std::string kZRAVKeyHDRToSDRAlgorithm = "HDR to SDR (Algorithm)";
static const std::string kZRAVKeyHDRToSDRDisplayEOTF = "HDR to SDR (Display EOTF)";
static const std::string kZRAVKeyHDRToneMappingExposure = "HDR Tone Mapping: Exposure";
static const std::string kZRAVKeyHDRToneMappingLuminanceRatio = "HDR Tone Mapping: Luminance Ratio";
static const std::string kZRAVKeyHDRToSDRSourceOETF = "HDR to SDR (Source OETF)";
static const std::string kZRAVKeyReadyForHDRRecordings = "Ready For HDR Recordings";

// Keys kept in the shared vocabulary that no class of this engine offers: Playback and files.
static const std::string kZRAVKeyMaxAllowedTimestampGapMs = "Max. allowed timestamp gap (ms)";
// The position and duration keys state their unit as "(usec)" in the text.
static const std::string kZRAVKeyCurrentPositionUsec = "Current Position (usec)";
static const std::string kZRAVKeyFileDurationUsec = "File Duration (usec)";
static const std::string kZRAVKeyFileName = "File Name";
static const std::string kZRAVKeyFilePath = "File Path";
static const std::string kZRAVKeyHasWorkingSource = "Has Working Source";
static const std::string kZRAVKeyIsForTimeshift = "Is For Timeshift";
static const std::string kZRAVKeyIsLibraryDirty = "Is Library Dirty";
static const std::string kZRAVKeyMaximumPositionUsec = "Maximum Position (usec)";
static const std::string kZRAVKeyMinimumPositionUsec = "Minimum Position (usec)";
static const std::string kZRAVKeyOutputPinQueueSize = "Output Pin Queue Size";
static const std::string kZRAVKeyPreviewIsLive = "Preview Is Live";
static const std::string kZRAVKeyClipNumber = "Clip Number";
static const std::string kZRAVKeyClipStartTime = "Clip Start Time";
static const std::string kZRAVKeyTrackSelection = "Track Selection";
static const std::string kZRAVKeyScrubbingMode = "Scrubbing Mode";
static const std::string kZRAVKeyTimeShiftState = "TimeShift State";
static const std::string kZRAVKeyUnitIgnoreInput = "Unit Ignore Input";

// File extensions and the any-file pattern.
static const std::string kZRAVFileExtensionAAF = ".aaf";
static const std::string kZRAVFileExtensionFCPXML = ".fcpxml";
static const std::string kZRAVFileExtensionGIF = ".gif";
static const std::string kZRAVFileExtensionJPEG = ".jpeg";
// JPEG has two separate extension texts, ".jpeg" and ".jpg"; a comparison against one of them does
// not match the other.
static const std::string kZRAVFileExtensionJPG = ".jpg";
static const std::string kZRAVFileExtensionJSON = ".json";
static const std::string kZRAVFileExtensionLOG = ".log";
static const std::string kZRAVFileExtensionM4A = ".m4a";
static const std::string kZRAVFileExtensionM4V = ".m4v";
static const std::string kZRAVFileExtensionMP4 = ".mp4";
static const std::string kZRAVFileExtensionMPA = ".mpa";
static const std::string kZRAVFileExtensionTS = ".ts";
static const std::string kZRAVFileExtensionMPV = ".mpv";
static const std::string kZRAVFileExtensionPNG = ".png";
static const std::string kZRAVFileExtensionTMP = ".tmp";
// A wildcard pattern, not an extension: it has no single leading dot to compare against.
static const std::string kZRAVFilePatternAll = "*.*";

// Parts of file names.
static const std::string kZRAVFileNameRecordingPrefix = "Recording_";
// The suffix and prefix texts carry their own underscores, so joining them with a name needs no
// extra separator.
static const std::string kZRAVFileNameSourceCopySuffix = "_SourceCopy";
static const std::string kZRAVFileNameSubtrackPrefix = "Subtrack_";
static const std::string kZRAVFileNameBackreelSuffix = "_Backreel";
// This infix begins with the whole Backreel suffix text, so a plain substring search for
// "_Backreel" also finds names that contain "_Backreel_Subtrack_".
static const std::string kZRAVFileNameBackreelSubtrackInfix = "_Backreel_Subtrack_";

// Containers.
static const std::string kZRAVContainerMP4 = "MP4";
static const std::string kZRAVContainerMPEGTS = "MPEGTS";
// Begins with a space, so appending it directly to a name leaves one space between: "MP4" followed
// by this text gives "MP4 (new implementation)".
static const std::string kZRAVNewImplementationSuffix = " (new implementation)";

// Video decoders.
static const std::string kZRAVVideoDecoderTypes = "ZRAVVideoDecoderType { Unknown, MainConcept, Intel, NVIDIA, AMD, LAV }";
// Built at start-up by concatenation, giving "Video Decoder (H.264)" and "Video Decoder (HEVC)".
// It relies on kZRAVKeyVideoDecoder being defined earlier in the same translation unit; moving
// these lines above that definition would read a string not yet constructed.
static const std::string kZRAVKeyVideoDecoderH264 = kZRAVKeyVideoDecoder + " (H.264)";
static const std::string kZRAVKeyVideoDecoderHEVC = kZRAVKeyVideoDecoder + " (HEVC)";

static const std::string kZRAVEmptyString = "";

// clang-format on

// 48000 Hz stereo, 32-bit float and 16-bit integer.
static const ZRAVAudioFormat kZRAVAudioFormatStereoFloat48k(48000, 2, ZRAVAudioSampleType::Float, 0);
// Differs from the float format above only in its sample type; the sample rate, channel count and
// last argument are the same.
static const ZRAVAudioFormat kZRAVAudioFormatStereoInt16_48k(48000, 2, ZRAVAudioSampleType::Int16, 0);

static const ZRAVDuration kZRAVDurationOneMinute = ZRAVDuration::OneMinute();
// operator* is defined out of line, so this value is computed at start-up rather than at compile
// time: 60000000 µs × 2.0 = 120000000.0, exact in double, truncated to 120000000 µs.
static const ZRAVDuration kZRAVDurationTwoMinutes = ZRAVDuration::OneMinute() * 2.0;
