/*
 * Implements the three level sources of the stereo meters by reading the current level on every
 * call: the input model asks the mixer configuration service for its selector's node levels, the
 * microphone model asks for the main microphone's VU properties, and the output model asks the
 * service for one mix's output unit. None of them keeps a level, so the setters are empty.
 */
#include "ZRMXLevelmeterStereoModels.h"

#include "ZRMXConstants.h"
#include "ZRMXEngineHelpers.h"
#include "ZRMXMixerConfigurationService.h"

ZRMXLevelmeterStereoInputModel::ZRMXLevelmeterStereoInputModel(ZRMX_Settings::ZRMXInputSelector selector)
    : mSelector(std::move(selector))
{
}

double ZRMXLevelmeterStereoInputModel::leftLevel()
{
    // The service looks the node up in the local mix only, so this reads the monitor-side level of
    // the channel.
    return ZRMXMixerConfigurationService::instance()->getInputLeftLevel(mSelector);
}

void ZRMXLevelmeterStereoInputModel::setLeftLevel(double) {}

double ZRMXLevelmeterStereoInputModel::rightLevel()
{
    return ZRMXMixerConfigurationService::instance()->getInputRightLevel(mSelector);
}

void ZRMXLevelmeterStereoInputModel::setRightLevel(double) {}

void ZRMXLevelmeterStereoInputModel::setInputSelector(const ZRMX_Settings::ZRMXInputSelector& selector)
{
    // Must follow every change of the channel's selector; otherwise the meter keeps reading the
    // old input's node, or 0 once that node is gone.
    mSelector = selector;
}

double ZRMXLevelmeterStereoMicModel::leftLevel()
{
    // Channel 1 of the microphone is shown as left and channel 2 as right.
    return ZRMXEngineHelpers::mainMicrophoneDoubleValue(kZRMXKeyMicrophoneVULevelChannel1);
}

void ZRMXLevelmeterStereoMicModel::setLeftLevel(double) {}

double ZRMXLevelmeterStereoMicModel::rightLevel()
{
    return ZRMXEngineHelpers::mainMicrophoneDoubleValue(kZRMXKeyMicrophoneVULevelChannel2);
}

void ZRMXLevelmeterStereoMicModel::setRightLevel(double) {}

ZRMXLevelmeterStereoOutputModel::ZRMXLevelmeterStereoOutputModel(int32_t mixerType) : mMixerType(mixerType) {}

double ZRMXLevelmeterStereoOutputModel::leftLevel()
{
    // Mixer types other than local and stream read 0 from the service.
    return ZRMXMixerConfigurationService::instance()->getOutputLeftLevel(mMixerType);
}

void ZRMXLevelmeterStereoOutputModel::setLeftLevel(double) {}

double ZRMXLevelmeterStereoOutputModel::rightLevel()
{
    return ZRMXMixerConfigurationService::instance()->getOutputRightLevel(mMixerType);
}

void ZRMXLevelmeterStereoOutputModel::setRightLevel(double) {}
