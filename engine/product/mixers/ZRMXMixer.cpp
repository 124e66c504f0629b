#include "ZRMXMixer.h"

#include "KVCMap.h"
#include "ZRMXUSBAudioHelper.h"
#include "ZonLog.h"

ZON_LOG_CHANNEL("ZRMXMixer");

ZRMXMixer::ZRMXMixer(const std::string& name, KVCMap* properties, ZRMXMixerType type)
    : ZRMXMixerBase(name, properties != nullptr ? properties : GetMyObjectProperties(), type)
{
}

ZRMXMixer::~ZRMXMixer() = default;

KVCMap* ZRMXMixer::GetMyObjectProperties()
{
    static KVCMap* table = KVCMap::Derive(ZRAVObject::GetMyObjectProperties(), [](KVCMap&) {});
    return table;
}

void ZRMXMixer::AddInputWithNodeSettings(const std::shared_ptr<ZRMXInputInterface>& input, double, bool)
{
    AddInput(input);
}

ZRAVResult ZRMXMixer::AudioUnitStart(ZRAVTimestamp)
{
    if (!ZRMXUSBAudioHelper::GetInstance().IsMicrophoneConnected(false))
        return ZRAVResult(ZRAVResult::ErrNotInitialized);
    ExchangeRunning(true);
    return ZRAVResult(ZRAVResult::Ok);
}

bool ZRMXMixer::AudioUnitStop()
{
    return ExchangeRunning(false);
}
