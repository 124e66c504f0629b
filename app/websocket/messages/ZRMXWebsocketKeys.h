/*
 * The keys are inline constexpr char arrays, so every message file shares one definition and
 * passes them directly as nlohmann::json object keys.
 */
#pragma once

// The member names of the control protocol's JSON-RPC messages, shared by
// every message class. The controller depends on exactly these spellings.

namespace ZRMXWebsocketKeys
{
// The JSON-RPC envelope: a response writes id, jsonrpc and result, while a notification writes
// jsonrpc, method and params.
inline constexpr char jsonrpc[] = "jsonrpc";
inline constexpr char method[] = "method";
inline constexpr char params[] = "params";
inline constexpr char result[] = "result";
inline constexpr char id[] = "id";
// Keys describing the application and its connected microphone.
inline constexpr char appId[] = "appId";
inline constexpr char appName[] = "appName";
inline constexpr char version[] = "version";
inline constexpr char build[] = "build";
inline constexpr char interfaceRevision[] = "interfaceRevision";
inline constexpr char isMicrophoneConnected[] = "isMicrophoneConnected";
// Per-channel keys, spelled the same as the fields of ZRMXWebsocketChannelInfo.
inline constexpr char channels[] = "channels";
inline constexpr char mixerName[] = "mixerName";
inline constexpr char mixId[] = "mixId";
inline constexpr char inputType[] = "inputType";
inline constexpr char localVolumeIn[] = "localVolumeIn";
inline constexpr char isLocalInMuted[] = "isLocalInMuted";
inline constexpr char streamVolumeIn[] = "streamVolumeIn";
inline constexpr char isStreamInMuted[] = "isStreamInMuted";
inline constexpr char isLinked[] = "isLinked";
inline constexpr char deltaLinked[] = "deltaLinked";
inline constexpr char isAvailable[] = "isAvailable";
inline constexpr char iconData[] = "iconData";
inline constexpr char bgColor[] = "bgColor";
inline constexpr char slider[] = "slider";
// Output strip state, written by OutputState.
inline constexpr char localVolumeOut[] = "localVolumeOut";
inline constexpr char streamVolumeOut[] = "streamVolumeOut";
inline constexpr char isLocalOutMuted[] = "isLocalOutMuted";
inline constexpr char isStreamOutMuted[] = "isStreamOutMuted";
// Microphone settings, written by MicrophoneSettings.
inline constexpr char microphoneGain[] = "microphoneGain";
inline constexpr char microphoneOutputVolume[] = "microphoneOutputVolume";
inline constexpr char microphoneBalance[] = "microphoneBalance";
inline constexpr char isMicrophoneLowcutOn[] = "isMicrophoneLowcutOn";
inline constexpr char isMicrophoneClipguardOn[] = "isMicrophoneClipguardOn";
// Monitor mix keys and the switch state that SwitchState writes.
inline constexpr char monitorMix[] = "monitorMix";
inline constexpr char monitorMixList[] = "monitorMixList";
inline constexpr char switchState[] = "switchState";
} // namespace ZRMXWebsocketKeys
