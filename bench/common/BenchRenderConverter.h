#pragma once

// The render side's audio converter as the benchmarks use it: 48 kHz float
// stereo out, initialised and running; its socket chain is made on the
// first buffer it takes.

#include <memory>

class ZRAVAudioConverter;

namespace mixora::bench
{
std::shared_ptr<ZRAVAudioConverter> RenderConverter();
} // namespace mixora::bench
