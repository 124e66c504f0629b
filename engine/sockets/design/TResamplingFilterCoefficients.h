#pragma once

// A designed polyphase filter: the filter spec and its coefficient table of L rows
// (one per phase) of N coefficients, row i starting at element i x N. The
// table starts on a 64-byte boundary and is owned by the object. Written
// once by DesignCoefficients, read without locks afterwards.

#include "CResamplingFilterSpec.h"

#include <cstddef>
#include <cstdint>
#include <new>

template <class T>
class TResamplingFilterCoefficients : public CResamplingFilterSpec
{
public:
    static constexpr std::size_t kTableAlignment = 64;

    TResamplingFilterCoefficients() = default;
    ~TResamplingFilterCoefficients() { Free(); }

    TResamplingFilterCoefficients(const TResamplingFilterCoefficients&) = delete;
    TResamplingFilterCoefficients& operator=(const TResamplingFilterCoefficients&) = delete;

    // Takes the filter spec and makes room for L x N coefficients (zeroed); an
    // earlier table is freed. Throws std::bad_alloc when memory runs out
    // (the object then holds the filter spec and no table).
    void Allocate(const CResamplingFilterSpec& spec)
    {
        Free();
        static_cast<CResamplingFilterSpec&>(*this) = spec;
        const std::size_t count =
            spec.L > 0 && spec.N > 0 ? static_cast<std::size_t>(spec.L) * static_cast<std::size_t>(spec.N) : 0;
        if (count == 0)
        {
            return;
        }
        m_table = static_cast<T*>(::operator new(count * sizeof(T), std::align_val_t(kTableAlignment)));
        for (std::size_t k = 0; k < count; ++k)
        {
            m_table[k] = T(0);
        }
        m_count = count;
    }

    const T* GetTable() const { return m_table; }
    T* GetTable() { return m_table; }
    const T* GetRow(int32_t phase) const { return m_table + static_cast<std::ptrdiff_t>(phase) * N; }
    T* GetRow(int32_t phase) { return m_table + static_cast<std::ptrdiff_t>(phase) * N; }
    std::size_t GetCoefficientCount() const { return m_count; }

private:
    void Free()
    {
        if (m_table != nullptr)
        {
            ::operator delete(m_table, std::align_val_t(kTableAlignment));
            m_table = nullptr;
            m_count = 0;
        }
    }

    T* m_table = nullptr;
    std::size_t m_count = 0;
};
