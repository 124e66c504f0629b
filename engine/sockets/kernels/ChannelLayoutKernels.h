#pragma once

// Job records and entries of the channel-layout kernels: splitting and
// merging interleaved channels, stereo to mono, mono to stereo. Callers go
// through CallSoundKernel (SoundKernelTable.h); the entries of one row give
// the same bytes at every level. A kernel runs on the calling thread, takes
// no lock, allocates nothing and writes only its job and the buffers the job
// names.
//
// In an interleaved block the sample of frame f, channel c lies at byte
// (f x channels + c) x sampleBytes; in a per-channel block at f x sampleBytes.

#include <cstdint>

// Row 0: one interleaved block into one block per channel.
struct DeinterleaveJob
{
    // channels destination pointers; a null one skips its channel. Every
    // non-null pointer is advanced by frames x sampleBytes.
    void** channelPointers;
    // The caller's pointer to the interleaved block; advanced past the frames
    // read (frames x channels x sampleBytes), except with one channel whose
    // pointer is null, where nothing is read and it stays.
    const void** sourceCursor;
    int32_t frames;
    // 1 or more.
    int32_t channels;
    // 1 or more.
    int32_t sampleBytes;
    // Set to frames.
    int32_t framesDone;
};

// Row 1: one block per channel into one interleaved block.
struct InterleaveJob
{
    // The caller's pointer to the interleaved block (not null); advanced by
    // frames x channels x sampleBytes.
    void** destinationCursor;
    // channels source pointers, none null; each advanced by frames x
    // sampleBytes.
    const void** channelPointers;
    int32_t frames;
    int32_t channels;
    int32_t sampleBytes;
    // Set to frames; the entry also returns frames.
    int32_t framesDone;
};

// Row 2: whole 8-frame groups of a stereo block to mono, averaging left and
// right. Acts only when channels is 2, destination is 16-byte aligned and
// format is a GainRampFormat; then framesDone = frames rounded down to a
// multiple of 8. Otherwise nothing is written and framesDone is untouched,
// so the caller sets it to 0 first. The pointers are not advanced.
struct StereoToMonoJob
{
    void* destination;
    // Any alignment.
    const void* source;
    int32_t frames;
    int32_t channels;
    // GainRampFormat: 1 float, 2 int16, 3 int16 with its bytes exchanged
    // (the result is stored in native order).
    int32_t format;
    // Filled by the caller; not read.
    int32_t sampleBytes;
    int32_t framesDone;
};

// Row 3: whole 8-frame groups of a mono block to stereo, every sample twice.
// Acts only when channels is 2, destination is 16-byte aligned and
// sampleBytes is 2 or 4; then framesDone = frames rounded down to a multiple
// of 8. Each group is read before it is written, so a negative direction
// (last group first) works in place. The pointers are not advanced.
struct MonoToStereoJob
{
    void* destination;
    // Any alignment.
    const void* source;
    int32_t frames;
    int32_t channels;
    // 0 or more: first group to last; negative: last to first.
    int32_t direction;
    int32_t sampleBytes;
    int32_t framesDone;
};

// The entries, one set per level of the kernel table: AVX2 encoding (level
// 2), SSE2 (level 3) and plain loops (level 0, for any processor). Each takes
// a pointer to its row's job; InterleaveSamples returns the frame count,
// the others 0.
namespace SoundKernelsAvx2
{
int64_t DeinterleaveSamples(void* job);
int64_t InterleaveSamples(void* job);
int64_t AverageStereoToMono(void* job);
int64_t DuplicateMonoToStereo(void* job);
} // namespace SoundKernelsAvx2

namespace SoundKernelsSse2
{
int64_t DeinterleaveSamples(void* job);
int64_t InterleaveSamples(void* job);
int64_t AverageStereoToMono(void* job);
int64_t DuplicateMonoToStereo(void* job);
} // namespace SoundKernelsSse2

namespace SoundKernelsScalar
{
int64_t DeinterleaveSamples(void* job);
int64_t InterleaveSamples(void* job);
int64_t AverageStereoToMono(void* job);
int64_t DuplicateMonoToStereo(void* job);
} // namespace SoundKernelsScalar
