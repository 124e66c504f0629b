/*
 * Holds the input lists and outputs of both mixes, plus three buffer sizes. ValidateInputs
 * compares the two lists entry by entry by position, then requires a microphone in each list.
 * ResetMixerSettings empties the layout but leaves the buffer sizes as they are.
 */
#include "ZRMXMixerConfiguration.h"

#include <algorithm>

namespace ZRMX_Settings
{
namespace
{

// Only ZRMXInputTypeTervaneMicrophone counts here; unlike IsTervaneMicrophone, the Other
// microphone type does not satisfy the check.
bool HoldsMicrophone(const std::vector<ZRMXInputSelector>& inputs)
{
    return std::any_of(inputs.begin(), inputs.end(), [](const ZRMXInputSelector& input)
                       { return input.GetType() == ZRMXInputTypeTervaneMicrophone; });
}

} // namespace

// A fresh configuration has a 1000-frame mixer buffer, a 20 ms input buffer and a 60 ms output
// buffer.
ZRMXMixerConfiguration::ZRMXMixerConfiguration()
    : m_audioBufferFrameCount(1000), m_audioBufferSizeInput(20), m_audioBufferSizeOutput(60)
{
}

ZRMXMixerConfiguration::ZRMXMixerConfiguration(const ZRMXMixerConfiguration& other) = default;
ZRMXMixerConfiguration::ZRMXMixerConfiguration(ZRMXMixerConfiguration&& other) noexcept = default;
ZRMXMixerConfiguration& ZRMXMixerConfiguration::operator=(const ZRMXMixerConfiguration& other) = default;
ZRMXMixerConfiguration& ZRMXMixerConfiguration::operator=(ZRMXMixerConfiguration&& other) noexcept = default;
ZRMXMixerConfiguration::~ZRMXMixerConfiguration() = default;

void ZRMXMixerConfiguration::ResetMixerSettings()
{
    m_inputsLocal.clear();
    m_inputsStream.clear();
    m_outputLocal = ZRMXOutputSelector();
    m_outputStream = ZRMXOutputSelector();
}

ZRAVResult ZRMXMixerConfiguration::ValidateInputs() const
{
    // Without the empty test, two empty lists would pass: equal lengths, nothing to compare in the
    // loop.
    if (m_inputsLocal.size() != m_inputsStream.size() || m_inputsLocal.empty())
        return ZRAVResult::ErrInvalidState;
    for (size_t i = 0; i < m_inputsLocal.size(); ++i)
    {
        if (!ZRMXInputSelector::EqualsMixerTypeUnspecifically(m_inputsLocal[i], m_inputsStream[i]))
            return ZRAVResult::ErrInvalidState;
    }
    if (!HoldsMicrophone(m_inputsLocal) || !HoldsMicrophone(m_inputsStream))
        return ZRAVResult::ErrInvalidState;
    return ZRAVResult::Ok;
}

} // namespace ZRMX_Settings
