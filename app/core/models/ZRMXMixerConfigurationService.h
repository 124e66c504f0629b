#pragma once

// The program's cache of the engine's mixer configuration and its only
// writer. It holds copies of the input selectors of both mixes (local:
// monitor mix, mixer type 1; stream: mixer type 2), their two outputs and the
// audio buffer frame count.
//  - Live values (a node's gain and mute, an output's level and mute) go into
//    the cached selector and, at once, into the property of the engine object
//    that carries them.
//  - Stored values (availability, link state and delta, custom name) go into
//    the cached selector only.
//  - Layout changes go into the cache and are applied by configureMixer,
//    whose callback sets the whole cached layout again.
//  - Levels are read from the engine's node and output objects, which the
//    service keeps while the engine's mixer layout stays the same.
// The cache reaches "Settings.json" only through saveConfiguration.
//
// GUI thread only; it takes no lock. configureMixer called from another
// thread is handed over to the GUI thread and answers at once.

#include "ZRAVResult.h"
#include "ZRMXInputSelector.h"
#include "ZRMXManager.h"
#include "ZRMXOutputSelector.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ZRAVUnit;
class ZRMXMixerNodeBase;

class ZRMXMixerConfigurationService
{
public:
    // Created on the first call, which loads the configuration.
    static ZRMXMixerConfigurationService* instance();

    ZRMXMixerConfigurationService(const ZRMXMixerConfigurationService&) = delete;
    ZRMXMixerConfigurationService& operator=(const ZRMXMixerConfigurationService&) = delete;

    // Persistence.
    void loadConfiguration();
    // The loaded flag; logs a warning when it is false.
    bool isLoadedCorrectly() const;
    void saveConfiguration();
    void reloadOutputs();
    void reloadMainMicrophone();

    // Layout.
    ZRAVResult configureMixer(ZRMXManager::ReconfigurationIntent intent);
    void addInput(ZRMX_Settings::ZRMXInputSelector selector);
    void removeInput(const ZRMX_Settings::ZRMXInputSelector& selector, bool skipReconfiguration);
    void updateInput(const ZRMX_Settings::ZRMXInputSelector& oldSelector, ZRMX_Settings::ZRMXInputSelector newSelector,
                     bool skipReconfiguration);
    void setLocalOutput(ZRMX_Settings::ZRMXOutputSelector output, bool skipReconfiguration);
    // The local inputs as identities (gain 0, mute off, node id -1).
    std::vector<ZRMX_Settings::ZRMXInputSelector> getInputs() const;
    // That mix's output as identity (volume 0, mute off, node id -1).
    ZRMX_Settings::ZRMXOutputSelector getOutput(int mixerType) const;
    ZRMX_Settings::ZRMXInputSelector getMainMicrophone() const;

    // Values of inputs.
    void setInputGain(const ZRMX_Settings::ZRMXInputSelector& selector, int mixerType, double gain);
    double getInputGain(const ZRMX_Settings::ZRMXInputSelector& selector, int mixerType) const;
    void setInputMuted(const ZRMX_Settings::ZRMXInputSelector& selector, int mixerType, bool muted);
    bool getInputMuted(const ZRMX_Settings::ZRMXInputSelector& selector, int mixerType) const;
    void setInputAvailable(const ZRMX_Settings::ZRMXInputSelector& selector, bool available);
    bool getInputAvailable(const ZRMX_Settings::ZRMXInputSelector& selector) const;
    void setLinked(const ZRMX_Settings::ZRMXInputSelector& selector, bool linked);
    bool getLinked(const ZRMX_Settings::ZRMXInputSelector& selector) const;
    void setLinkedDelta(const ZRMX_Settings::ZRMXInputSelector& selector, double delta);
    double getLinkedDelta(const ZRMX_Settings::ZRMXInputSelector& selector) const;
    void setCustomName(const ZRMX_Settings::ZRMXInputSelector& selector, const std::string& name);
    std::string getCustomName(const ZRMX_Settings::ZRMXInputSelector& selector) const;
    double getInputLeftLevel(const ZRMX_Settings::ZRMXInputSelector& selector) const;
    double getInputRightLevel(const ZRMX_Settings::ZRMXInputSelector& selector) const;
    // The engine node index of the input: 0..7 for a virtual channel or an
    // external device, 8 for the microphone (the program's numbering), -1
    // otherwise.
    int getInternalMixerNodeID(const ZRMX_Settings::ZRMXInputSelector& selector) const;

    // Outputs.
    void setOutputVolume(int mixerType, double volume);
    double getOutputVolume(int mixerType) const;
    void setOutputMuted(int mixerType, bool muted);
    bool getOutputMuted(int mixerType) const;
    double getOutputLeftLevel(int mixerType) const;
    double getOutputRightLevel(int mixerType) const;

private:
    ZRMXMixerConfigurationService() = default;

    void updateInputs(const std::vector<ZRMX_Settings::ZRMXInputSelector>& available);
    void updateOutputs(const std::vector<ZRMX_Settings::ZRMXOutputSelector>& available);
    void refreshDevicePath(ZRMX_Settings::ZRMXInputSelector& selector) const;
    void applyLayout(const char* prefix, ZRAVResult& result);

    std::vector<ZRMX_Settings::ZRMXInputSelector>* inputList(int mixerType);
    const std::vector<ZRMX_Settings::ZRMXInputSelector>* inputList(int mixerType) const;
    ZRMX_Settings::ZRMXOutputSelector* output(int mixerType);
    const ZRMX_Settings::ZRMXOutputSelector* output(int mixerType) const;
    ZRMX_Settings::ZRMXInputSelector* findInput(const ZRMX_Settings::ZRMXInputSelector& selector, int mixerType);
    const ZRMX_Settings::ZRMXInputSelector* findInput(const ZRMX_Settings::ZRMXInputSelector& selector,
                                                      int mixerType) const;
    double nodeLevel(const ZRMX_Settings::ZRMXInputSelector& selector, const std::string& key) const;
    double outputLevel(int mixerType, const std::string& key) const;
    // The engine objects whose levels the meters read on every tick: the
    // input's node in the monitor mix and a mix's output unit, looked up in
    // the engine the first time they are asked for after the engine's mixer
    // layout changed (ZRMXManager::GetMixerLayoutRevision) and kept until
    // it changes again, so that a tick neither locks the engine's mixers nor
    // allocates. Empty when the engine has none.
    std::shared_ptr<ZRMXMixerNodeBase> levelNode(const ZRMX_Settings::ZRMXInputSelector& selector) const;
    std::shared_ptr<ZRAVUnit> levelOutput(int mixerType) const;
    // Forgets the objects kept when the engine's layout has changed.
    void followMixerLayout() const;

    std::vector<ZRMX_Settings::ZRMXInputSelector>* mLocalInputsRef = nullptr;
    std::vector<ZRMX_Settings::ZRMXInputSelector>* mStreamInputsRef = nullptr;
    ZRMX_Settings::ZRMXOutputSelector* mLocalOutputRef = nullptr;
    ZRMX_Settings::ZRMXOutputSelector* mStreamOutputRef = nullptr;
    std::vector<ZRMX_Settings::ZRMXInputSelector> mLocalInputs;
    std::vector<ZRMX_Settings::ZRMXInputSelector> mStreamInputs;
    ZRMX_Settings::ZRMXOutputSelector mLocalOutput;
    ZRMX_Settings::ZRMXOutputSelector mStreamOutput;
    int32_t mFrameCount = 1000;
    bool mLoaded = false;
    bool mConfiguring = false;

    struct LevelNode
    {
        ZRMX_Settings::ZRMXInputSelector input;
        std::weak_ptr<ZRMXMixerNodeBase> node;
    };
    struct LevelOutput
    {
        bool looked = false;
        std::weak_ptr<ZRAVUnit> unit;
    };
    // The layout the kept objects belong to; 0 before the first lookup.
    mutable uint64_t mLevelLayout = 0;
    mutable std::vector<LevelNode> mLevelNodes;
    mutable LevelOutput mLevelOutputs[2];
};
