#pragma once

// The sample type of an audio format: 16-bit signed integer or 32-bit float.
// Any other code is unknown and has 0 bits.

#include <cstdint>

class ZRAVAudioSampleType
{
public:
    enum Code : int32_t
    {
        Unknown = 0,
        Int16 = 1,
        Float = 2,
    };

    constexpr ZRAVAudioSampleType() : m_code(Unknown) {}
    constexpr ZRAVAudioSampleType(int32_t code) : m_code(code) {}

    constexpr int32_t GetCode() const { return m_code; }

    constexpr uint32_t GetBitsPerSample() const { return m_code == Int16 ? 16u : m_code == Float ? 32u : 0u; }

    // "16-bit signed", "float" or "(unknown)".
    const char* ToString() const { return m_code == Int16 ? "16-bit signed" : m_code == Float ? "float" : "(unknown)"; }

    constexpr bool operator==(const ZRAVAudioSampleType& other) const { return m_code == other.m_code; }
    constexpr bool operator!=(const ZRAVAudioSampleType& other) const { return m_code != other.m_code; }

private:
    int32_t m_code;
};
