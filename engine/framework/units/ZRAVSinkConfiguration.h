#pragma once

// The record from which every sink is constructed and which the sink
// factory receives; the sink keeps a copy.

#include <cstdint>

enum ZRAVSinkType : int32_t
{
    ZRAVSinkTypeNone = 0,
    ZRAVSinkTypePreview = 1,
    // Video renderers the preview sink asks for; no unit has them.
    ZRAVSinkTypeVideoRenderer = 3,
    ZRAVSinkTypeVideoRendererAlternative = 4,
    ZRAVSinkTypeAudioRendererWASAPI = 5,
    ZRAVSinkTypeAudioRendererWaveform = 6,
    // WASAPI renderers the engine constructs directly.
    ZRAVSinkTypeAudioRendererWASAPIDirect = 7,
};

struct ZRAVSinkConfiguration
{
    int32_t sinkType = ZRAVSinkTypeNone;
    // Carried unchanged; nothing reads it.
    int64_t parameter = 0;
    // Init gives the input pins ThreadedBlocking instead of Threaded.
    bool blockingInput = false;
    // Carried unchanged; returned by GetSinkFlag.
    bool flag = false;
};
