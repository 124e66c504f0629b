#pragma once

// One channel as the control protocol carries it. Each member is written
// under the JSON key of its own name; `slider` is only read from requests.

#include <cstdint>
#include <string>

struct ZRMXWebsocketChannelInfo
{
    std::string mixerName;
    std::string mixId;
    std::string slider;
    std::string iconData;
    std::string bgColor;
    int32_t inputType = 0;
    int32_t deltaLinked = 0;
    int32_t localVolumeIn = 0;
    int32_t streamVolumeIn = 0;
    bool isLinked = false;
    bool isLocalInMuted = false;
    bool isStreamInMuted = false;
    bool isAvailable = false;
};
