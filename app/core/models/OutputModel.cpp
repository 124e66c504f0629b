/*
 * Forwards one mix's output values to the mixer configuration service, keyed by the mixer type
 * fixed at construction, and builds a stereo level meter model for that mix.
 */
#include "OutputModel.h"

#include "ZRMXAppHelpers.h"
#include "ZRMXLevelmeterStereoModels.h"
#include "ZRMXMixerConfigurationService.h"

OutputModel::OutputModel(int mixerType)
    : mMixerType(mixerType), mLevelmeterModel(std::make_shared<ZRMXLevelmeterStereoOutputModel>(mixerType))
{
}

ZRMX_Settings::ZRMXOutputSelector OutputModel::output() const
{
    return ZRMXMixerConfigurationService::instance()->getOutput(mMixerType);
}

double OutputModel::volume() const
{
    return ZRMXMixerConfigurationService::instance()->getOutputVolume(mMixerType);
}

void OutputModel::setVolume(double volume)
{
    ZRMXMixerConfigurationService* service = ZRMXMixerConfigurationService::instance();
    // Compared against the service's current value rather than a cached one, so a change made
    // elsewhere is seen before deciding to write.
    if (ZRMXAppHelpers::isSamePercent(volume, service->getOutputVolume(mMixerType)))
        return;
    service->setOutputVolume(mMixerType, volume);
}

bool OutputModel::isMuted() const
{
    return ZRMXMixerConfigurationService::instance()->getOutputMuted(mMixerType);
}

void OutputModel::setMuted(bool muted)
{
    ZRMXMixerConfigurationService* service = ZRMXMixerConfigurationService::instance();
    if (service->getOutputMuted(mMixerType) == muted)
        return;
    service->setOutputMuted(mMixerType, muted);
}

void OutputModel::setOutput(const ZRMX_Settings::ZRMXOutputSelector& output, bool skipReconfiguration)
{
    // mMixerType is not passed on: setLocalOutput takes no mixer type.
    ZRMXMixerConfigurationService::instance()->setLocalOutput(output, skipReconfiguration);
}
