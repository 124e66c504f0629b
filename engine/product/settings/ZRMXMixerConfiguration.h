#pragma once

// The complete layout of both mixes: the input lists of the local (monitor)
// and the stream mix, their outputs and the buffer sizes. A value record
// that crosses the library boundary by value.
//
// Both input lists have the same length and their n-th entries name the
// same input on the same node; ValidateInputs checks it.

#include <cstdint>
#include <vector>

#include "MixoraExport.h"
#include "ZRAVResult.h"
#include "ZRMXInputSelector.h"
#include "ZRMXOutputSelector.h"

namespace ZRMX_Settings
{

class MIXORA_API ZRMXMixerConfiguration
{
public:
    ZRMXMixerConfiguration();
    ZRMXMixerConfiguration(const ZRMXMixerConfiguration& other);
    ZRMXMixerConfiguration(ZRMXMixerConfiguration&& other) noexcept;
    ZRMXMixerConfiguration& operator=(const ZRMXMixerConfiguration& other);
    ZRMXMixerConfiguration& operator=(ZRMXMixerConfiguration&& other) noexcept;
    ~ZRMXMixerConfiguration();

    std::vector<ZRMXInputSelector> GetMixerInputsLocal() const { return m_inputsLocal; }
    std::vector<ZRMXInputSelector> GetMixerInputsStream() const { return m_inputsStream; }
    // Append the selector; duplicates are not looked for.
    void AddMixerInputLocal(ZRMXInputSelector selector) { m_inputsLocal.push_back(std::move(selector)); }
    void AddMixerInputStream(ZRMXInputSelector selector) { m_inputsStream.push_back(std::move(selector)); }

    ZRMXOutputSelector GetMixerOutputLocal() const { return m_outputLocal; }
    ZRMXOutputSelector GetMixerOutputStream() const { return m_outputStream; }
    void SetMixerOutputLocal(ZRMXOutputSelector selector) { m_outputLocal = std::move(selector); }
    void SetMixerOutputStream(ZRMXOutputSelector selector) { m_outputStream = std::move(selector); }

    // The mixers' buffer in frames.
    int32_t GetAudioBufferFrameCount() const { return m_audioBufferFrameCount; }
    void SetAudioBufferFrameCount(int32_t frames) { m_audioBufferFrameCount = frames; }
    // Input and output buffers in milliseconds.
    int32_t GetAudioBufferSizeInputMSec() const { return m_audioBufferSizeInput; }
    void SetAudioBufferSizeInputMSec(int32_t milliseconds) { m_audioBufferSizeInput = milliseconds; }
    int32_t GetAudioBufferSizeOutputMSec() const { return m_audioBufferSizeOutput; }
    void SetAudioBufferSizeOutputMSec(int32_t milliseconds) { m_audioBufferSizeOutput = milliseconds; }

    // Empties both input lists and clears both outputs; the buffer sizes
    // stay.
    void ResetMixerSettings();

    // Ok when both lists are equally long and not empty, their entries
    // agree pairwise (EqualsMixerTypeUnspecifically) and each list holds a
    // microphone of type 1; ErrInvalidState otherwise. Logs nothing.
    ZRAVResult ValidateInputs() const;

private:
    std::vector<ZRMXInputSelector> m_inputsLocal;
    std::vector<ZRMXInputSelector> m_inputsStream;
    ZRMXOutputSelector m_outputLocal;
    ZRMXOutputSelector m_outputStream;
    int32_t m_audioBufferFrameCount;
    int32_t m_audioBufferSizeInput;
    int32_t m_audioBufferSizeOutput;
};

} // namespace ZRMX_Settings
