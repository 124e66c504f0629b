#pragma once

// Helpers of the kernel tests: forcing the kernel level for a scope, the
// levels this processor can run, and buffers at chosen misalignments.

#include "SoundKernelTable.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace kerneltest
{

// Sets SoundKernelLevel for the scope and puts the old value back.
class ScopedKernelLevel
{
public:
    explicit ScopedKernelLevel(int32_t level) : m_saved(SoundKernelLevel) { SoundKernelLevel = level; }
    ~ScopedKernelLevel() { SoundKernelLevel = m_saved; }
    ScopedKernelLevel(const ScopedKernelLevel&) = delete;
    ScopedKernelLevel& operator=(const ScopedKernelLevel&) = delete;

private:
    int32_t m_saved;
};

inline bool ProcessorRunsAvx2()
{
    return SoundKernelProcessorLevel() == 2;
}

// The levels whose entries this processor can run, plain loops first.
inline std::vector<int32_t> RunnableLevels()
{
    std::vector<int32_t> levels = {0, 3};
    if (ProcessorRunsAvx2())
    {
        levels.push_back(2);
    }
    return levels;
}

// A byte block whose usable part starts offset bytes after a 64-byte
// boundary, with guard bytes behind it that tests can check.
class TestBuffer
{
public:
    static constexpr std::size_t kGuard = 64;
    static constexpr uint8_t kFill = 0xA5;

    TestBuffer(std::size_t bytes, std::size_t offset) : m_storage(bytes + offset + kGuard + 64, kFill), m_bytes(bytes)
    {
        const uintptr_t base = reinterpret_cast<uintptr_t>(m_storage.data());
        const uintptr_t aligned = (base + 63) & ~uintptr_t{63};
        m_data = m_storage.data() + (aligned - base) + offset;
    }

    uint8_t* data() { return m_data; }
    std::size_t size() const { return m_bytes; }

    void Randomise(std::mt19937& random)
    {
        for (std::size_t k = 0; k < m_bytes; ++k)
        {
            m_data[k] = static_cast<uint8_t>(random());
        }
    }

    // True when the guard bytes behind the usable part are untouched.
    bool GuardIntact() const
    {
        for (std::size_t k = 0; k < kGuard; ++k)
        {
            if (m_data[m_bytes + k] != kFill)
            {
                return false;
            }
        }
        return true;
    }

    std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(m_data, m_data + m_bytes); }

private:
    std::vector<uint8_t> m_storage;
    std::size_t m_bytes;
    uint8_t* m_data;
};

// True when the two blocks hold the same bytes. Blocks of no bytes are the
// same: memcmp must not be given the null data of an empty vector.
inline bool SameBytes(const void* a, const void* b, std::size_t bytes)
{
    return bytes == 0 || std::memcmp(a, b, bytes) == 0;
}

// Runs the entry of row at level with job (the processor must support it).
template <SoundKernelRow Row>
int64_t RunAtLevel(int32_t level, typename SoundKernelJob<Row>::Type* job)
{
    ScopedKernelLevel scoped(level);
    return CallSoundKernel<Row>(job);
}

} // namespace kerneltest
