#include "ZRMXOutput.h"

#include "CZonScopeTrace.h"
#include "KVCMap.h"
#include "KVCProperty.h"
#include "ZonLog.h"

ZON_LOG_CHANNEL("ZRMXOutputBase");

namespace
{
const std::string kKeyAudioRendererIsAlive = "Audio Renderer Is Alive";
} // namespace

ZRMXOutput::ZRMXOutput(const std::string& name) : ZRMXOutputBase(name, GetMyObjectProperties()) {}

ZRMXOutput::~ZRMXOutput() = default;

KVCMap* ZRMXOutput::GetMyObjectProperties()
{
    static KVCMap* table = KVCMap::Derive(ZRMXOutputBase::GetMyObjectProperties(),
                                          [](KVCMap& map)
                                          {
                                              map.Add(new KVCBoolProperty<ZRMXOutput>(
                                                  kKeyAudioRendererIsAlive, KVCAccessReadOnly, nullptr,
                                                  &ZRMXOutput::IsAudioRendererAlive));
                                          });
    return table;
}

void ZRMXOutput::SetOutputSelector(const ZRMX_Settings::ZRMXOutputSelector& selector)
{
    ZRMXOutputBase::SetOutputSelector(selector);
    CZonThreadMutexLock hold(m_dspLock);
    for (int c = 0; c < 2; ++c)
    {
        switch (selector.GetType())
        {
        case ZRMX_Settings::ZRMXOutputTypeStream: m_dspChannels[c] = ZRMXDspChannel{6, c}; break;
        case ZRMX_Settings::ZRMXOutputTypeRenderDevice: m_dspChannels[c] = ZRMXDspChannel{6, c + 2}; break;
        case ZRMX_Settings::ZRMXOutputTypeMicrophoneHeadphone: m_dspChannels[c] = ZRMXDspChannel{5, c}; break;
        default: break;
        }
    }
}

std::shared_ptr<ZRAVUnit> ZRMXOutput::GetAudioUnit()
{
    return nullptr;
}

void ZRMXOutput::SetStreamMonitor(bool)
{
}

double ZRMXOutput::SetVULevel(double level, int channel)
{
    StoreVULevel(level, channel);
    return level;
}

ZRAVResult ZRMXOutput::AudioUnitStart(ZRAVTimestamp)
{
    ZON_SCOPE_TRACE("ZRMXOutput::AudioUnitStart");
    if (IsAudioUnitRunning())
        return ZRAVResult(ZRAVResult::Ok);
    ZRAVResult result(ZRAVResult::Ok);
    if (GetOutputSelector().GetType() == ZRMX_Settings::ZRMXOutputTypeRenderDevice)
    {
        AudioUnitStop();
        // The render bridge is not built yet.
        result = ZRAVResult::ErrNotFound;
    }
    if (result.Succeeded())
        ExchangeRunning(true);
    return result;
}

bool ZRMXOutput::AudioUnitStop()
{
    ZON_SCOPE_TRACE("ZRMXOutput::AudioUnitStop");
    return ExchangeRunning(false);
}

void ZRMXOutput::UpdateObserver(const std::string&, ZRAVPropertyKVPair pair, KVCProperty*)
{
    NotifyPropertyObservers(pair);
}

bool ZRMXOutput::IsAudioRendererAlive() const
{
    return true;
}

ZRMXDspChannel ZRMXOutput::GetDspChannel(int channel) const
{
    CZonThreadMutexLock hold(m_dspLock);
    return channel == 0 || channel == 1 ? m_dspChannels[channel] : ZRMXDspChannel{};
}
