#include "ZRMXMixerBase.h"

#include "ZonLog.h"

ZON_LOG_CHANNEL("ZRMXMixerBase");

namespace
{

void StopUnitOf(const std::shared_ptr<ZRMXOutputInterface>& output)
{
    if (auto* unit = dynamic_cast<ZRMXAudioUnitInterface*>(output.get()))
        unit->AudioUnitStop();
}

} // namespace

ZRMXMixerBase::ZRMXMixerBase(const std::string& name, KVCMap* properties, ZRMXMixerType type)
    : ZRAVObject(name, properties != nullptr ? properties : ZRAVObject::GetMyObjectProperties()), m_type(type)
{
}

ZRMXMixerBase::~ZRMXMixerBase() = default;

void ZRMXMixerBase::AddInputWithNodeSettings(const std::shared_ptr<ZRMXInputInterface>&, double, bool)
{
}

void ZRMXMixerBase::AddInput(const std::shared_ptr<ZRMXInputInterface>& input)
{
    if (!input)
        return;
    CZonThreadMutexLock hold(m_inputLock);
    SetInputAvailable(input, true);
    m_inputs.push_back(input);
}

std::vector<std::shared_ptr<ZRMXInputInterface>> ZRMXMixerBase::GetInputs()
{
    CZonThreadMutexLock hold(m_inputLock);
    return m_inputs;
}

ZRAVResult ZRMXMixerBase::GetInput(const ZRMX_Settings::ZRMXInputSelector& selector,
                                   std::shared_ptr<ZRMXInputInterface>* out, bool markAvailable)
{
    if (out == nullptr)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    CZonThreadMutexLock hold(m_inputLock);
    for (const auto& input : m_inputs)
    {
        if (input->GetInputSelector() == selector)
        {
            if (markAvailable)
                SetInputAvailable(input, true);
            *out = input;
            return ZRAVResult(ZRAVResult::Ok);
        }
    }
    return ZRAVResult(ZRAVResult::ErrNotFound);
}

std::shared_ptr<ZRMXOutputInterface> ZRMXMixerBase::GetLevelOutput()
{
    CZonThreadMutexLock hold(m_outputLock);
    return m_streamMonitorOutput;
}

ZRAVResult ZRMXMixerBase::EnableStreamMonitor(bool enable)
{
    CZonThreadMutexLock hold(m_outputLock);
    if (!m_output)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    if (m_type == ZRMXMixerTypeLocal)
    {
        m_output->SetStreamMonitor(enable);
    }
    else if (m_type == ZRMXMixerTypeStream)
    {
        if (!m_streamMonitorOutput)
            return ZRAVResult(ZRAVResult::ErrNullPointer);
        m_streamMonitorOutput->SetStreamMonitor(!enable);
    }
    return ZRAVResult(ZRAVResult::Ok);
}

void ZRMXMixerBase::SetInputAvailable(const std::shared_ptr<ZRMXInputInterface>& input, bool available)
{
    ZRMX_Settings::ZRMXInputSelector selector = input->GetInputSelector();
    selector.SetIsAvailable(available);
    input->SetInputSelector(selector);
}

std::shared_ptr<ZRMXOutputInterface> ZRMXMixerBase::GetOutput()
{
    CZonThreadMutexLock hold(m_outputLock);
    return m_output;
}

void ZRMXMixerBase::SetOutput(const std::shared_ptr<ZRMXOutputInterface>& output)
{
    CZonThreadMutexLock hold(m_outputLock);
    if (m_output)
    {
        m_output->SetOutputMute(true);
        StopUnitOf(m_output);
    }
    m_output = output;
}

void ZRMXMixerBase::SetStreamMonitorOutput(const std::shared_ptr<ZRMXOutputInterface>& output)
{
    CZonThreadMutexLock hold(m_outputLock);
    if (m_streamMonitorOutput)
        StopUnitOf(m_streamMonitorOutput);
    m_streamMonitorOutput = output;
}
