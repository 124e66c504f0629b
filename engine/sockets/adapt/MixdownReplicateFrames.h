#pragma once

// The frame loops of the mixdown and replicator sockets: averaging the
// channels of interleaved frames into one, and spreading one channel into
// every channel of a frame. Whole groups of 8 stereo frames run in the
// channel-layout kernels, the rest in plain loops. Run on the caller's
// thread; no state.

#include <cstdint>

// Averages the channels of n interleaved frames of source (sourceChannels
// each) into n one-channel frames at destination. Sample types: 6 float
// ((left + right) x 0.5 in single precision), 2 int16 ((left + right + 1)
// shifted right by one), 14 byte-swapped int16 (swapped to native first; the
// result is stored native). More than two channels are averaged the same
// way over all of them. Any other type writes nothing and returns 0;
// otherwise returns n.
int64_t MixdownFrames(void* destination, const void* source, uint32_t sampleType, int32_t sourceChannels, int64_t n);

// Copies each of n one-channel samples of sampleBytes bytes into every one
// of channels channels of frame i at destination. With backwards set the
// frames are written from the last down, so that destination and source
// may start at the same address (frame i of the result never lies before
// sample i of the source). Returns n.
int64_t ReplicateFrames(void* destination, const void* source, int32_t sampleBytes, int32_t channels, int64_t n,
                        bool backwards);
