#pragma once

// The program's logging: every source unit that logs declares its channel
// once, named after its class,
//     ZRMX_LOG_CHANNEL("MainModel");
// and writes with the module word "Mixora":
//     ZRMX_INF("MainModel::loadSettings", "loaded %d inputs", count);
// A statement tests its channel's level before anything is formatted. Lines
// without a channel (ZRMX_LOG_NOCHANNEL) are not tested and reach every
// active sink.

#include "ZRMXLogChannels.h"
#include "ZonLog.h"

// The program's module word: the product name.
inline constexpr const char* kZRMXLogModule = "Mixora";

// The current source file's channel (one per file in a unity batch too,
// see ZON_LOG_UNIT).
#define ZRMX_LOG_UNIT ZON_LOG_PASTE(s_zrmxLogUnit_, MIXORA_UNITY_ID)

#define ZRMX_LOG_CHANNEL(name) static ZRMXLogUnit ZRMX_LOG_UNIT(name)

#define ZRMX_LOG(level, functionName, ...)                                                                             \
    do                                                                                                                 \
    {                                                                                                                  \
        const int32_t zrmxLogChannel_ = ZRMX_LOG_UNIT.channel();                                                       \
        if (ZonLog_IsEnabled(zrmxLogChannel_, (level)))                                                                \
            dbgprintf_((level), kZRMXLogModule, ZonLog_ChannelName(zrmxLogChannel_), (functionName), __VA_ARGS__);     \
    } while (0)

#define ZRMX_ERR(functionName, ...) ZRMX_LOG(ZON_LOG_ERR, functionName, __VA_ARGS__)
#define ZRMX_WRN(functionName, ...) ZRMX_LOG(ZON_LOG_WRN, functionName, __VA_ARGS__)
#define ZRMX_INF(functionName, ...) ZRMX_LOG(ZON_LOG_INF, functionName, __VA_ARGS__)
#define ZRMX_DBG(functionName, ...) ZRMX_LOG(ZON_LOG_DBG, functionName, __VA_ARGS__)

// A line without a channel at the given level.
#define ZRMX_LOG_NOCHANNEL(level, functionName, ...) dbgprintf_((level), kZRMXLogModule, "", (functionName), __VA_ARGS__)
