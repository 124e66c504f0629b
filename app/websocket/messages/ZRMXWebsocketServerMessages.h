#pragma once

// The value record behind every control protocol message: it holds the
// fields of all requests, responses and notifications, and each message
// class reads or writes the ones it needs. The base form reads the envelope
// of any request ("jsonrpc", "method", "id") and writes only "jsonrpc".
//
// Not thread safe: a record is filled and serialised by one thread at a time.

#include <cstdint>
#include <string>
#include <vector>

#include "ZRAVJSONSerializationInterface.h"
#include "ZRAVResult.h"
#include "ZRMXWebsocketChannelInfo.h"

class ZRMXWebsocketServerMessages : public ZRAVJSONSerializationInterface
{
public:
    ZRMXWebsocketServerMessages() = default;
    ZRMXWebsocketServerMessages(const ZRMXWebsocketServerMessages&) = default;
    ZRMXWebsocketServerMessages(ZRMXWebsocketServerMessages&&) = default;
    ZRMXWebsocketServerMessages& operator=(const ZRMXWebsocketServerMessages&) = default;
    ZRMXWebsocketServerMessages& operator=(ZRMXWebsocketServerMessages&&) = default;
    virtual ~ZRMXWebsocketServerMessages() = default;

    // The compact text of {"jsonrpc": jsonrpc}. Never throws.
    std::string ToJSON() const override;
    // Reads "jsonrpc", "method" and "id" into a fresh record that then
    // replaces every member of this one. Text that is not one JSON document
    // gives ErrInvalidParameter and leaves the record as it was. Never throws.
    ZRAVResult FromJSON(const std::string& json) override;

    std::string jsonrpc = "2.0";
    std::string method;
    std::string monitorMix;
    std::vector<std::string> monitorMixList;
    std::string switchState;
    int32_t id = 0;
    int32_t localVolumeOut = 0;
    int32_t streamVolumeOut = 0;
    bool isLocalOutMuted = false;
    bool isStreamOutMuted = false;
    bool isMicrophoneConnected = false;
    std::string appId;
    std::string appName;
    std::string version;
    int32_t build = 0;
    int32_t interfaceRevision = 0;
    int32_t microphoneGain = 0;
    int32_t microphoneOutputVolume = 0;
    int32_t microphoneBalance = 0;
    bool isMicrophoneLowcutOn = false;
    bool isMicrophoneClipguardOn = false;
    ZRMXWebsocketChannelInfo channel;
    // Indentation of the written text; -1 writes it compactly.
    int32_t dumpIndent = -1;
};
