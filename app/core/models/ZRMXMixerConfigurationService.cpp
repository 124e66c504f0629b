/*
 * Caches the mixer configuration (both mixes' input lists and outputs plus the buffer frame count)
 * for the GUI thread and mirrors every change to the engine. The singleton loads the cache once,
 * reconciles availability and device paths with the engine's device lists, and saves it back on
 * request. Setters update the cache first and then the live engine node or unit; layout changes go
 * through configureMixer, which rebuilds both mixers from the cache. Level reads use weak pointers
 * to nodes and outputs, kept until the engine's layout revision changes.
 */
#include "ZRMXMixerConfigurationService.h"

#include "ZRAVUnit.h"
#include "ZRMXAppHelpers.h"
#include "ZRMXConstants.h"
#include "ZRMXEngineHelpers.h"
#include "ZRMXLog.h"
#include "ZRMXMixerConfiguration.h"
#include "ZRMXMixerNodeBase.h"
#include "CZonScopeTrace.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>

ZRMX_LOG_CHANNEL("ZRMXMixerConfigurationService");

using ZRMX_Settings::ZRMXInputSelector;
using ZRMX_Settings::ZRMXOutputSelector;

namespace
{

// Declares a scoped trace object that lives to the end of the enclosing block, logging at info
// level on the service's channel.
#define SERVICE_TRACE(name) CZonScopeTrace serviceTrace_(name, ZRMX_LOG_UNIT.record(), ZON_LOG_INF)

ZRMXManager* Engine()
{
    return ZRMXManager::GetZRMXManager();
}

// Whether the caller runs on another thread than the GUI thread. Before the
// application object exists every caller counts as the GUI thread.
bool IsOffGuiThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() != application->thread();
}

// Debug builds stop on use of the service off the GUI thread.
void AssertGuiThread()
{
    Q_ASSERT_X(!IsOffGuiThread(), "ZRMXMixerConfigurationService", "used off the GUI thread");
}

const char* IntentText(ZRMXManager::ReconfigurationIntent intent)
{
    // Switching on the int value lets values outside the three named intents fall to the Unknown
    // text.
    switch (static_cast<int>(intent))
    {
    case ZRMXManager::MixerLayout:
        return "Configuring mixer (MixerLayout)";
    case ZRMXManager::InputSelector:
        return "Configuring mixer (InputSelector)";
    case ZRMXManager::OutputSelector:
        return "Configuring mixer (OutputSelector)";
    default:
        return "Configuring mixer (Unknown)";
    }
}

// The list that output device paths and availability are matched against, fetched anew on each
// call.
std::vector<ZRMXOutputSelector> AllAvailableOutputs()
{
    return Engine()->GetAvailableOutputs(ZRMX_Settings::ZRMXOutputTypeUnspecified, std::string());
}

// Uses the selector's operator==; the returned pointer is into the given list and is valid only
// while that list is unchanged.
template <typename Selector>
const Selector* FindEqual(const std::vector<Selector>& list, const Selector& selector)
{
    const auto it = std::find(list.begin(), list.end(), selector);
    return it == list.end() ? nullptr : &*it;
}

// Every equal entry is replaced, duplicates included.
void ReplaceAll(std::vector<ZRMXInputSelector>& list, const ZRMXInputSelector& oldSelector,
                const ZRMXInputSelector& newSelector)
{
    for (ZRMXInputSelector& entry : list)
        if (entry == oldSelector)
            entry = newSelector;
}

} // namespace

ZRMXMixerConfigurationService* ZRMXMixerConfigurationService::instance()
{
    // The configuration is loaded inside the one-time initialiser, so the first call must come
    // from the GUI thread, where loadConfiguration asserts.
    static ZRMXMixerConfigurationService* const sInstance = [] {
        auto* service = new ZRMXMixerConfigurationService();
        service->loadConfiguration();
        return service;
    }();
    return sInstance;
}

// --- lookups ---

std::vector<ZRMXInputSelector>* ZRMXMixerConfigurationService::inputList(int mixerType)
{
    // The list pointers are set only by a successful load, so before it, and for mixer types other
    // than local and stream, callers get a null list.
    if (!mLoaded)
        return nullptr;
    if (mixerType == ZRMXMixerTypeLocal)
        return mLocalInputsRef;
    if (mixerType == ZRMXMixerTypeStream)
        return mStreamInputsRef;
    return nullptr;
}

const std::vector<ZRMXInputSelector>* ZRMXMixerConfigurationService::inputList(int mixerType) const
{
    // The non-const overload only returns a pointer and writes nothing, so calling it from a const
    // method changes no state.
    return const_cast<ZRMXMixerConfigurationService*>(this)->inputList(mixerType);
}

ZRMXOutputSelector* ZRMXMixerConfigurationService::output(int mixerType)
{
    if (!mLoaded)
        return nullptr;
    if (mixerType == ZRMXMixerTypeLocal)
        return mLocalOutputRef;
    if (mixerType == ZRMXMixerTypeStream)
        return mStreamOutputRef;
    return nullptr;
}

const ZRMXOutputSelector* ZRMXMixerConfigurationService::output(int mixerType) const
{
    return const_cast<ZRMXMixerConfigurationService*>(this)->output(mixerType);
}

ZRMXInputSelector* ZRMXMixerConfigurationService::findInput(const ZRMXInputSelector& selector, int mixerType)
{
    std::vector<ZRMXInputSelector>* list = inputList(mixerType);
    if (list == nullptr)
        return nullptr;
    // The first equal entry is returned; later duplicates are reached only by the all-entry loops.
    const auto it = std::find(list->begin(), list->end(), selector);
    return it == list->end() ? nullptr : &*it;
}

const ZRMXInputSelector* ZRMXMixerConfigurationService::findInput(const ZRMXInputSelector& selector,
                                                                  int mixerType) const
{
    return const_cast<ZRMXMixerConfigurationService*>(this)->findInput(selector, mixerType);
}

// --- persistence ---

void ZRMXMixerConfigurationService::loadConfiguration()
{
    // On failure mLoaded becomes false, so inputList and output return null, but availability and
    // device paths below are still reconciled through the raw list pointers.
    AssertGuiThread();
    ZRMX_Settings::ZRMXMixerConfiguration configuration;
    mLoaded = Engine()->GetMixerConfigurationSettings(configuration).Succeeded();
    if (mLoaded)
    {
        mLocalInputs = configuration.GetMixerInputsLocal();
        mStreamInputs = configuration.GetMixerInputsStream();
        mLocalOutput = configuration.GetMixerOutputLocal();
        mStreamOutput = configuration.GetMixerOutputStream();
        mFrameCount = configuration.GetAudioBufferFrameCount();
        // The list pointers are set only here, after the lists are filled.
        mLocalInputsRef = &mLocalInputs;
        mStreamInputsRef = &mStreamInputs;
        mLocalOutputRef = &mLocalOutput;
        mStreamOutputRef = &mStreamOutput;
    }
    // Both device lists are read after the cache is filled, so the updates below work on the
    // just-loaded entries.
    const std::vector<ZRMXInputSelector> availableInputs = ZRMXEngineHelpers::availableInputs();
    const std::vector<ZRMXOutputSelector> availableOutputs = AllAvailableOutputs();
    updateInputs(availableInputs);
    updateOutputs(availableOutputs);
}

bool ZRMXMixerConfigurationService::isLoadedCorrectly() const
{
    if (!mLoaded)
        ZRMX_WRN("ZRMXMixerConfigurationService::isLoadedCorrectly", "No mixer configuration available yet");
    return mLoaded;
}

void ZRMXMixerConfigurationService::saveConfiguration()
{
    AssertGuiThread();
    // Without a loaded cache nothing is written, so the engine's stored configuration stays as it
    // was.
    if (!mLoaded || mLocalInputsRef == nullptr || mStreamInputsRef == nullptr || mLocalOutputRef == nullptr ||
        mStreamOutputRef == nullptr)
        return;
    // A fresh configuration is built so that list order and contents match the cache exactly.
    ZRMX_Settings::ZRMXMixerConfiguration configuration;
    for (const ZRMXInputSelector& input : *mLocalInputsRef)
        configuration.AddMixerInputLocal(input);
    for (const ZRMXInputSelector& input : *mStreamInputsRef)
        configuration.AddMixerInputStream(input);
    configuration.SetMixerOutputLocal(*mLocalOutputRef);
    configuration.SetMixerOutputStream(*mStreamOutputRef);
    configuration.SetAudioBufferFrameCount(mFrameCount);
    Engine()->SetMixerConfigurationSettings(configuration);
}

void ZRMXMixerConfigurationService::reloadOutputs()
{
    AssertGuiThread();
    updateOutputs(AllAvailableOutputs());
}

void ZRMXMixerConfigurationService::updateInputs(const std::vector<ZRMXInputSelector>& available)
{
    // Only the two input types checked below get their availability recomputed; other types keep
    // the flag they were stored with.
    if (mLocalInputsRef != nullptr)
    {
        for (const ZRMXInputSelector& input : *mLocalInputsRef)
        {
            const ZRMX_Settings::ZRMXInputType type = input.GetType();
            if (type != ZRMX_Settings::ZRMXInputTypeTervaneMicrophoneOther &&
                type != ZRMX_Settings::ZRMXInputTypeExternalDevice)
                continue;
            const bool isAvailable = FindEqual(available, input) != nullptr;
            // An input equal to this one is marked in both mixes, so both lists agree on
            // availability.
            for (std::vector<ZRMXInputSelector>* list : {mLocalInputsRef, mStreamInputsRef})
                if (list != nullptr)
                    for (ZRMXInputSelector& entry : *list)
                        if (entry == input)
                            entry.SetIsAvailable(isAvailable);
        }
    }
    // Entries with no match in the available list keep their old device path.
    for (std::vector<ZRMXInputSelector>* list : {mLocalInputsRef, mStreamInputsRef})
    {
        if (list == nullptr)
            continue;
        for (ZRMXInputSelector& entry : *list)
            if (const ZRMXInputSelector* match = FindEqual(available, entry))
                entry.SetDevicePath(match->GetDevicePath());
    }
}

void ZRMXMixerConfigurationService::updateOutputs(const std::vector<ZRMXOutputSelector>& available)
{
    // A local output that the engine no longer offers is replaced by the main microphone's output,
    // keeping volume and mute; the stream output is not replaced this way.
    if (mLocalOutputRef != nullptr && FindEqual(available, *mLocalOutputRef) == nullptr)
        setLocalOutput(Engine()->GetMainMicrophoneOutput(), true);
    // Runs after the local output is settled so that a newly chosen microphone output can itself
    // be refreshed.
    reloadMainMicrophone();
    for (ZRMXOutputSelector* out : {mLocalOutputRef, mStreamOutputRef})
        if (out != nullptr)
            if (const ZRMXOutputSelector* match = FindEqual(available, *out))
                out->SetDevicePath(match->GetDevicePath());
}

ZRMXInputSelector ZRMXMixerConfigurationService::getMainMicrophone() const
{
    SERVICE_TRACE("ZRMXMixerConfigurationService::getMainMicrophone");
    const std::vector<ZRMXInputSelector>* list = inputList(ZRMXMixerTypeLocal);
    // The first microphone-type input of the local list is taken; without one, a
    // default-constructed selector is returned and looked up like any other.
    if (list != nullptr)
        for (const ZRMXInputSelector& input : *list)
            if (input.GetType() == ZRMX_Settings::ZRMXInputTypeTervaneMicrophone)
                return input;
    return ZRMXInputSelector();
}

void ZRMXMixerConfigurationService::reloadMainMicrophone()
{
    AssertGuiThread();
    if (!Engine()->IsMicrophoneConnected())
        return;
    // The cached microphone entry is replaced in both lists by the engine's current microphone
    // input, keeping its gain, mute and link values; no reconfiguration is triggered.
    updateInput(getMainMicrophone(), Engine()->GetMainMicrophoneInput(), true);
    // The local output is refreshed only when it is the microphone's own output.
    if (mLocalOutputRef != nullptr && mLocalOutputRef->IsTervaneMicrophone())
    {
        const ZRMXOutputSelector microphoneOutput = Engine()->GetMainMicrophoneOutput();
        ZRMX_INF("ZRMXMixerConfigurationService::reloadMainMicrophone", "mixer config service: reloading mic: found %s",
                 microphoneOutput.GetName().c_str());
        setLocalOutput(microphoneOutput, true);
    }
}

// --- layout ---

ZRAVResult ZRMXMixerConfigurationService::configureMixer(ZRMXManager::ReconfigurationIntent intent)
{
    // The intent shapes only the log prefix here.
    const char* prefix = IntentText(intent);
    if (IsOffGuiThread())
    {
        // The cache is the GUI thread's: the call is run there, later.
        ZRMX_INF("ZRMXMixerConfigurationService::configureMixer", "%s: handed over to the GUI thread", prefix);
        // The caller gets Ok at once and never learns the outcome of the queued call.
        ZRMXAppHelpers::runOnMainThread([intent] { ZRMXMixerConfigurationService::instance()->configureMixer(intent); });
        return ZRAVResult(ZRAVResult::Ok);
    }
    ZRMX_INF("ZRMXMixerConfigurationService::configureMixer", "%s", prefix);
    // A call that arrives while a reconfiguration is in progress, for example from a callback
    // during it, does nothing and reports no change.
    if (mConfiguring)
        return ZRAVResult(ZRAVResult::OkNoDataChanged);
    mConfiguring = true;
    ZRAVResult result(ZRAVResult::Ok);
    const ZRAVResult engineResult =
        Engine()->ConfigureMixer(ZRMXManager::MixerLayout, [this, prefix, &result] { applyLayout(prefix, result); });
    mConfiguring = false;
    // The engine's own failure (refused while suspended or without a
    // microphone, or mixing that did not start) comes first.
    if (engineResult.Failed())
        return engineResult;
    return result;
}

void ZRMXMixerConfigurationService::applyLayout(const char* prefix, ZRAVResult& result)
{
    ZRMXManager* engine = Engine();
    // The frame count is applied before any output or input, so every node is added under the
    // cached buffer size.
    engine->SetAudioBufferFrameCountOnAllMixers(mFrameCount);

    // Outputs of both mixes are set before any input is added.
    for (ZRMXMixerType type : {ZRMXMixerTypeLocal, ZRMXMixerTypeStream})
    {
        const bool local = type == ZRMXMixerTypeLocal;
        const ZRMXOutputSelector* out = output(type);
        if (out == nullptr)
        {
            result = ZRAVResult(ZRAVResult::ErrInvalidState);
            ZRMX_ERR("ZRMXMixerConfigurationService::configureMixer",
                     local ? "%s: local output empty" : "%s: stream output empty", prefix);
            // A failure does not stop the loop: the other mix is still set up, and result ends up
            // holding the last failure.
            continue;
        }
        const ZRAVResult added = engine->SetOutputOnMixer(type, *out);
        if (added.Failed())
        {
            result = added;
            ZRMX_ERR("ZRMXMixerConfigurationService::configureMixer",
                     local ? "%s: failed to add local output \"%s\"" : "%s: failed to add stream output \"%s\"",
                     prefix, out->GetName().c_str());
        }
    }
    for (ZRMXMixerType type : {ZRMXMixerTypeLocal, ZRMXMixerTypeStream})
    {
        const bool local = type == ZRMXMixerTypeLocal;
        const std::vector<ZRMXInputSelector>* cached = inputList(type);
        if (cached == nullptr)
        {
            result = ZRAVResult(ZRAVResult::ErrInvalidState);
            ZRMX_ERR("ZRMXMixerConfigurationService::configureMixer",
                     local ? "%s: local inputs empty" : "%s: stream inputs empty", prefix);
            continue;
        }
        // A copy: the engine may call back into the service while adding.
        const std::vector<ZRMXInputSelector> list = *cached;
        for (const ZRMXInputSelector& input : list)
        {
            // An unavailable input stays in the lists and the file but
            // reaches no mixer.
            if (!input.GetIsAvailable())
                continue;
            const ZRAVResult added = engine->AddInputToMixer(type, input);
            if (added.Failed())
            {
                result = added;
                ZRMX_ERR("ZRMXMixerConfigurationService::configureMixer",
                         local ? "%s: failed to add local input \"%s\"" : "%s: failed to add stream input \"%s\"",
                         prefix, input.GetName().c_str());
            }
        }
    }
}

// The engine's input list is fetched on every call; with no match the selector keeps its path.
void ZRMXMixerConfigurationService::refreshDevicePath(ZRMXInputSelector& selector) const
{
    const std::vector<ZRMXInputSelector> available = ZRMXEngineHelpers::availableInputs();
    if (const ZRMXInputSelector* match = FindEqual(available, selector))
        selector.SetDevicePath(match->GetDevicePath());
}

void ZRMXMixerConfigurationService::addInput(ZRMXInputSelector selector)
{
    AssertGuiThread();
    // A new input starts at gain 1.0 regardless of the gain the caller's selector carried.
    selector.SetMixerNodeGain(1.0);
    refreshDevicePath(selector);
    std::vector<ZRMXInputSelector>* local = inputList(ZRMXMixerTypeLocal);
    // Before a successful load nothing is added and no reconfiguration happens.
    if (local == nullptr)
        return;
    local->push_back(selector);
    std::vector<ZRMXInputSelector>* stream = inputList(ZRMXMixerTypeStream);
    if (stream == nullptr)
        return;
    // The same selector goes into both lists, keeping them in step as updateInput requires.
    stream->push_back(selector);
    configureMixer(ZRMXManager::MixerLayout);
}

void ZRMXMixerConfigurationService::removeInput(const ZRMXInputSelector& selector, bool skipReconfiguration)
{
    AssertGuiThread();
    for (int type : {ZRMXMixerTypeLocal, ZRMXMixerTypeStream})
    {
        std::vector<ZRMXInputSelector>* list = inputList(type);
        // Both list pointers are set together, so a null local list means nothing was removed from
        // either.
        if (list == nullptr)
            return;
        list->erase(std::remove(list->begin(), list->end(), selector), list->end());
    }
    if (!skipReconfiguration)
        configureMixer(ZRMXManager::MixerLayout);
}

void ZRMXMixerConfigurationService::updateInput(const ZRMXInputSelector& oldSelector, ZRMXInputSelector newSelector,
                                                bool skipReconfiguration)
{
    SERVICE_TRACE("ZRMXMixerConfigurationService::updateInput");
    AssertGuiThread();
    if (!mLoaded)
        return;
    refreshDevicePath(newSelector);
    // Both lists must hold the input before either changes: changing only
    // one would leave lists that differ, and the engine refuses to store
    // such a configuration.
    ZRMXInputSelector* local = findInput(oldSelector, ZRMXMixerTypeLocal);
    ZRMXInputSelector* stream = findInput(oldSelector, ZRMXMixerTypeStream);
    if (local == nullptr || stream == nullptr)
    {
        if (local != nullptr || stream != nullptr)
            ZRMX_WRN("ZRMXMixerConfigurationService::updateInput", "input \"%s\" is in the %s list only; not replaced",
                     oldSelector.GetName().c_str(), local != nullptr ? "local" : "stream");
        return;
    }
    // Each list keeps its own mixing values for the input: gain, mute, link flag and link delta
    // come from that list's old entry, so only the identity and device fields change.
    for (int type : {ZRMXMixerTypeLocal, ZRMXMixerTypeStream})
    {
        const ZRMXInputSelector* cached = findInput(oldSelector, type);
        ZRMXInputSelector replacement = newSelector;
        // Both lookups succeeded above, so cached is not null in either pass.
        replacement.SetMixerNodeGain(cached->GetMixerNodeGain());
        replacement.SetMixerNodeMute(cached->GetMixerNodeMute());
        replacement.SetLinked(cached->GetLinked());
        replacement.SetLinkedDelta(cached->GetLinkedDelta());
        // A copy of oldSelector is passed, so a caller's reference into this list still matches
        // after earlier entries are overwritten.
        ReplaceAll(*inputList(type), ZRMXInputSelector(oldSelector), replacement);
    }
    if (!skipReconfiguration)
        configureMixer(ZRMXManager::InputSelector);
}

void ZRMXMixerConfigurationService::setLocalOutput(ZRMXOutputSelector output, bool skipReconfiguration)
{
    AssertGuiThread();
    const std::vector<ZRMXOutputSelector> available = AllAvailableOutputs();
    // The device path is refreshed before the selector is stored.
    if (const ZRMXOutputSelector* match = FindEqual(available, output))
        output.SetDevicePath(match->GetDevicePath());
    if (mLocalOutputRef == nullptr)
        return;
    // Volume and mute are carried over, so changing the local device keeps the current level.
    output.SetVolume(mLocalOutputRef->GetVolume());
    output.SetMute(mLocalOutputRef->GetMute());
    *mLocalOutputRef = output;
    if (!skipReconfiguration)
        configureMixer(ZRMXManager::OutputSelector);
}

std::vector<ZRMXInputSelector> ZRMXMixerConfigurationService::getInputs() const
{
    SERVICE_TRACE("ZRMXMixerConfigurationService::getInputs");
    std::vector<ZRMXInputSelector> inputs;
    if (const std::vector<ZRMXInputSelector>* list = inputList(ZRMXMixerTypeLocal))
    {
        inputs = *list;
        for (ZRMXInputSelector& input : inputs)
        {
            input.SetMixerNodeGain(0.0);
            input.SetMixerNodeMute(false);
            input.SetMixerNodeID(-1);
        }
    }
    return inputs;
}

ZRMXOutputSelector ZRMXMixerConfigurationService::getOutput(int mixerType) const
{
    SERVICE_TRACE("ZRMXMixerConfigurationService::getOutput");
    const ZRMXOutputSelector* cached = output(mixerType);
    // An unknown mixer type gives a default selector with the same resets.
    ZRMXOutputSelector copy = cached != nullptr ? *cached : ZRMXOutputSelector();
    copy.SetVolume(0.0);
    copy.SetMute(false);
    copy.SetMixerNodeID(-1);
    return copy;
}

// --- values of inputs ---

void ZRMXMixerConfigurationService::setInputGain(const ZRMXInputSelector& selector, int mixerType, double gain)
{
    AssertGuiThread();
    // The cache is updated first, so the value survives the next reconfiguration and save.
    if (ZRMXInputSelector* cached = findInput(selector, mixerType))
        cached->SetMixerNodeGain(gain);
    if (mixerType != ZRMXMixerTypeLocal && mixerType != ZRMXMixerTypeStream)
        return;
    std::shared_ptr<ZRMXMixerNodeBase> node;
    // The live node takes the value at once; no reconfiguration is needed, and without a node only
    // the cache changes.
    Engine()->GetMixerNode(static_cast<ZRMXMixerType>(mixerType), selector, &node);
    if (node)
        node->SetDoubleProperty(kZRMXKeyMixerNodeGain, gain, false);
}

double ZRMXMixerConfigurationService::getInputGain(const ZRMXInputSelector& selector, int mixerType) const
{
    const ZRMXInputSelector* cached = findInput(selector, mixerType);
    // Gives 0 when the input is not in the given mix or the cache is not loaded.
    return cached != nullptr ? cached->GetMixerNodeGain() : 0.0;
}

void ZRMXMixerConfigurationService::setInputMuted(const ZRMXInputSelector& selector, int mixerType, bool muted)
{
    AssertGuiThread();
    if (ZRMXInputSelector* cached = findInput(selector, mixerType))
        cached->SetMixerNodeMute(muted);
    if (mixerType != ZRMXMixerTypeLocal && mixerType != ZRMXMixerTypeStream)
        return;
    std::shared_ptr<ZRMXMixerNodeBase> node;
    Engine()->GetMixerNode(static_cast<ZRMXMixerType>(mixerType), selector, &node);
    if (node)
        node->SetBoolProperty(kZRMXKeyMixerNodeMute, muted, false);
}

bool ZRMXMixerConfigurationService::getInputMuted(const ZRMXInputSelector& selector, int mixerType) const
{
    const ZRMXInputSelector* cached = findInput(selector, mixerType);
    return cached != nullptr && cached->GetMixerNodeMute();
}

void ZRMXMixerConfigurationService::setInputAvailable(const ZRMXInputSelector& selector, bool available)
{
    AssertGuiThread();
    // The flag takes effect at the next layout, when applyLayout skips unavailable inputs.
    for (int type : {ZRMXMixerTypeLocal, ZRMXMixerTypeStream})
        if (ZRMXInputSelector* cached = findInput(selector, type))
            cached->SetIsAvailable(available);
}

bool ZRMXMixerConfigurationService::getInputAvailable(const ZRMXInputSelector& selector) const
{
    // Only the local list is consulted for availability.
    const ZRMXInputSelector* cached = findInput(selector, ZRMXMixerTypeLocal);
    return cached != nullptr && cached->GetIsAvailable();
}

void ZRMXMixerConfigurationService::setLinked(const ZRMXInputSelector& selector, bool linked)
{
    AssertGuiThread();
    // Link flag, link delta and custom name are kept on the local list only; updateInput still
    // carries each list's own link values.
    if (ZRMXInputSelector* cached = findInput(selector, ZRMXMixerTypeLocal))
        cached->SetLinked(linked);
}

bool ZRMXMixerConfigurationService::getLinked(const ZRMXInputSelector& selector) const
{
    const ZRMXInputSelector* cached = findInput(selector, ZRMXMixerTypeLocal);
    return cached != nullptr && cached->GetLinked();
}

void ZRMXMixerConfigurationService::setLinkedDelta(const ZRMXInputSelector& selector, double delta)
{
    AssertGuiThread();
    if (ZRMXInputSelector* cached = findInput(selector, ZRMXMixerTypeLocal))
        cached->SetLinkedDelta(delta);
}

double ZRMXMixerConfigurationService::getLinkedDelta(const ZRMXInputSelector& selector) const
{
    const ZRMXInputSelector* cached = findInput(selector, ZRMXMixerTypeLocal);
    return cached != nullptr ? cached->GetLinkedDelta() : 0.0;
}

void ZRMXMixerConfigurationService::setCustomName(const ZRMXInputSelector& selector, const std::string& name)
{
    AssertGuiThread();
    if (ZRMXInputSelector* cached = findInput(selector, ZRMXMixerTypeLocal))
        cached->SetCustomName(name);
}

std::string ZRMXMixerConfigurationService::getCustomName(const ZRMXInputSelector& selector) const
{
    const ZRMXInputSelector* cached = findInput(selector, ZRMXMixerTypeLocal);
    return cached != nullptr ? cached->GetCustomName() : std::string();
}

void ZRMXMixerConfigurationService::followMixerLayout() const
{
    // Compares the engine's layout revision with the one the level caches were built for; when it
    // changes, all cached nodes and both output slots are dropped, so no weak pointer from an
    // older layout is used.
    const uint64_t layout = Engine()->GetMixerLayoutRevision();
    if (layout == mLevelLayout)
        return;
    mLevelLayout = layout;
    mLevelNodes.clear();
    for (LevelOutput& output : mLevelOutputs)
        output = LevelOutput();
}

std::shared_ptr<ZRMXMixerNodeBase> ZRMXMixerConfigurationService::levelNode(const ZRMXInputSelector& selector) const
{
    // The layout is read before the lookup, so that a change during the
    // lookup shows at the next call.
    followMixerLayout();
    for (const LevelNode& kept : mLevelNodes)
        if (kept.input == selector)
            return kept.node.lock();
    // A failed lookup is cached as well, so a missing node reads 0 until the layout revision
    // changes.
    std::shared_ptr<ZRMXMixerNodeBase> node;
    Engine()->GetMixerNode(ZRMXMixerTypeLocal, selector, &node);
    // The node is held weakly, so the cache never keeps a removed node alive; an expired one
    // yields an empty pointer.
    mLevelNodes.push_back({selector, node});
    return node;
}

std::shared_ptr<ZRAVUnit> ZRMXMixerConfigurationService::levelOutput(int mixerType) const
{
    if (mixerType != ZRMXMixerTypeLocal && mixerType != ZRMXMixerTypeStream)
        return nullptr;
    followMixerLayout();
    // Slot 0 is the local mix and slot 1 the stream mix.
    LevelOutput& kept = mLevelOutputs[mixerType == ZRMXMixerTypeLocal ? 0 : 1];
    if (kept.looked)
        return kept.unit.lock();
    std::shared_ptr<ZRAVUnit> unit;
    Engine()->GetOutputForMixer(static_cast<ZRMXMixerType>(mixerType), &unit);
    // looked remembers that the lookup ran even when it found no unit, so a missing output is not
    // asked for again until the layout changes.
    kept.looked = true;
    kept.unit = unit;
    return unit;
}

double ZRMXMixerConfigurationService::nodeLevel(const ZRMXInputSelector& selector, const std::string& key) const
{
    const std::shared_ptr<ZRMXMixerNodeBase> node = levelNode(selector);
    return node ? node->GetDoubleProperty(key) : 0.0;
}

double ZRMXMixerConfigurationService::getInputLeftLevel(const ZRMXInputSelector& selector) const
{
    return nodeLevel(selector, kZRMXKeyMixerNodeAudioVULevelChannel1);
}

double ZRMXMixerConfigurationService::getInputRightLevel(const ZRMXInputSelector& selector) const
{
    return nodeLevel(selector, kZRMXKeyMixerNodeAudioVULevelChannel2);
}

int ZRMXMixerConfigurationService::getInternalMixerNodeID(const ZRMXInputSelector& selector) const
{
    switch (selector.GetType())
    {
    case ZRMX_Settings::ZRMXInputTypeVirtualChannel:
    case ZRMX_Settings::ZRMXInputTypeExternalDevice:
    {
        std::shared_ptr<ZRMXMixerNodeBase> node;
        // A failed lookup and an empty node are both reported as not initialised.
        if (Engine()->GetMixerNode(ZRMXMixerTypeLocal, selector, &node).Failed() || !node)
        {
            ZRMX_WRN("ZRMXMixerConfigurationService::getInternalMixerNodeID",
                     "Mixer nodes not initialized yet in engine.");
            return -1;
        }
        const int32_t nodeId = node->GetSelector().GetNodeID();
        // Only ids 0 to 7 are accepted: a node id of 3 gives 3, while 9 or -1 gives -1.
        return nodeId >= 0 && nodeId <= 7 ? nodeId : -1;
    }
    case ZRMX_Settings::ZRMXInputTypeTervaneMicrophone:
        // The program numbers the microphone after the eight channels.
        return 8;
    default:
        return -1;
    }
}

// --- outputs ---

void ZRMXMixerConfigurationService::setOutputVolume(int mixerType, double volume)
{
    // Same order as the input setters: cache first, then the live output unit, with no
    // reconfiguration.
    AssertGuiThread();
    if (ZRMXOutputSelector* cached = output(mixerType))
        cached->SetVolume(volume);
    if (mixerType != ZRMXMixerTypeLocal && mixerType != ZRMXMixerTypeStream)
        return;
    std::shared_ptr<ZRAVUnit> unit;
    Engine()->GetOutputForMixer(static_cast<ZRMXMixerType>(mixerType), &unit);
    if (unit)
        unit->SetDoubleProperty(kZRMXKeyOutputLevel, volume, false);
}

double ZRMXMixerConfigurationService::getOutputVolume(int mixerType) const
{
    SERVICE_TRACE("ZRMXMixerConfigurationService::getOutputVolume");
    const ZRMXOutputSelector* cached = output(mixerType);
    // An unknown mixer type or an unloaded cache gives 0.
    return cached != nullptr ? cached->GetVolume() : 0.0;
}

void ZRMXMixerConfigurationService::setOutputMuted(int mixerType, bool muted)
{
    AssertGuiThread();
    if (ZRMXOutputSelector* cached = output(mixerType))
        cached->SetMute(muted);
    if (mixerType != ZRMXMixerTypeLocal && mixerType != ZRMXMixerTypeStream)
        return;
    std::shared_ptr<ZRAVUnit> unit;
    Engine()->GetOutputForMixer(static_cast<ZRMXMixerType>(mixerType), &unit);
    if (unit)
        unit->SetBoolProperty(kZRMXKeyOutputMute, muted, false);
}

bool ZRMXMixerConfigurationService::getOutputMuted(int mixerType) const
{
    SERVICE_TRACE("ZRMXMixerConfigurationService::getOutputMuted");
    const ZRMXOutputSelector* cached = output(mixerType);
    return cached != nullptr && cached->GetMute();
}

double ZRMXMixerConfigurationService::outputLevel(int mixerType, const std::string& key) const
{
    // Uses the cached unit from levelOutput, so repeated meter reads do not query the engine each
    // time; mixer types other than local and stream read 0.
    const std::shared_ptr<ZRAVUnit> unit = levelOutput(mixerType);
    return unit ? unit->GetDoubleProperty(key) : 0.0;
}

double ZRMXMixerConfigurationService::getOutputLeftLevel(int mixerType) const
{
    return outputLevel(mixerType, kZRMXKeyOutputVULevelChannel1);
}

double ZRMXMixerConfigurationService::getOutputRightLevel(int mixerType) const
{
    return outputLevel(mixerType, kZRMXKeyOutputVULevelChannel2);
}
