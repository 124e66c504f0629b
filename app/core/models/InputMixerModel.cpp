/*
 * Ties one input to the mixer configuration service: the selector names the input in every service
 * call, and each getter and setter pair passes the matching mixer type or flag for that input. A
 * stereo level meter model is built for the same selector and kept in step when the input changes.
 */
#include "InputMixerModel.h"

#include "ZRMXLevelmeterStereoModels.h"
#include "ZRMXMixerConfigurationService.h"

namespace
{

// Model ids are never reused within a run.
int32_t NextModelId()
{
    // A function-local static starting at 0: the first model gets id 0, the next 1, and so on.
    static int32_t sCounter = 0;
    return sCounter++;
}

// The singleton is fetched on every call; the model caches nothing from the service.
ZRMXMixerConfigurationService* Service()
{
    return ZRMXMixerConfigurationService::instance();
}

} // namespace

// mInput is declared before mLevelmeterModel, so it is already moved in when the level meter model
// is built from it; members are initialized in declaration order, not in the order of this list.
InputMixerModel::InputMixerModel(ZRMX_Settings::ZRMXInputSelector selector)
    : mInput(std::move(selector)),
      mLevelmeterModel(std::make_shared<ZRMXLevelmeterStereoInputModel>(mInput)),
      mModelId(NextModelId())
{
}

InputMixerModel::~InputMixerModel() = default;

double InputMixerModel::localGain()
{
    // ZRMXMixerTypeLocal selects the monitor mix's gain of this input; the stream getter asks for
    // ZRMXMixerTypeStream.
    return Service()->getInputGain(mInput, ZRMXMixerTypeLocal);
}

void InputMixerModel::setLocalGain(double gain)
{
    Service()->setInputGain(mInput, ZRMXMixerTypeLocal, gain);
}

double InputMixerModel::streamGain()
{
    return Service()->getInputGain(mInput, ZRMXMixerTypeStream);
}

void InputMixerModel::setStreamGain(double gain)
{
    Service()->setInputGain(mInput, ZRMXMixerTypeStream, gain);
}

bool InputMixerModel::isLinked()
{
    return Service()->getLinked(mInput);
}

void InputMixerModel::setLinked(bool linked)
{
    Service()->setLinked(mInput, linked);
}

double InputMixerModel::linkedDelta()
{
    return Service()->getLinkedDelta(mInput);
}

void InputMixerModel::setLinkedDelta(double delta)
{
    Service()->setLinkedDelta(mInput, delta);
}

bool InputMixerModel::isLocalMuted()
{
    return Service()->getInputMuted(mInput, ZRMXMixerTypeLocal);
}

void InputMixerModel::setLocalMuted(bool muted)
{
    Service()->setInputMuted(mInput, ZRMXMixerTypeLocal, muted);
}

bool InputMixerModel::isStreamMuted()
{
    return Service()->getInputMuted(mInput, ZRMXMixerTypeStream);
}

void InputMixerModel::setStreamMuted(bool muted)
{
    Service()->setInputMuted(mInput, ZRMXMixerTypeStream, muted);
}

bool InputMixerModel::isAvailable()
{
    return Service()->getInputAvailable(mInput);
}

void InputMixerModel::setAvailable(bool available)
{
    Service()->setInputAvailable(mInput, available);
}

std::string InputMixerModel::name()
{
    return Service()->getCustomName(mInput);
}

void InputMixerModel::setName(const std::string& name)
{
    Service()->setCustomName(mInput, name);
}

void InputMixerModel::setInputSelector(const ZRMX_Settings::ZRMXInputSelector& selector, bool skipReconfiguration)
{
    // The service gets the old selector (mInput) to find the entry, so this call must come before
    // the member changes; swapped, it would receive the new selector twice.
    Service()->updateInput(mInput, selector, skipReconfiguration);
    mInput = selector;
    // The level meter follows so it measures the same input as the mixer.
    mLevelmeterModel->setInputSelector(selector);
}
