// One meter tick: left and right level of ten inputs, the microphone and
// both outputs, read through the level-meter models and, as reference, by
// the same engine lookups and property reads made directly. The engine has
// its settings loaded from a full settings file (ten inputs); no mixer runs,
// so both sides pay the lookups and read neutral values.

#include "InputMixerModel.h"
#include "OutputModel.h"
#include "ZRAVUnit.h"
#include "ZRMXChannelListModel.h"
#include "ZRMXConstants.h"
#include "ZRMXLevelmeterStereoModels.h"
#include "ZRMXManager.h"
#include "ZRMXMicrophoneInterface.h"
#include "ZRMXMixerConfigurationService.h"
#include "ZRMXMixerNodeBase.h"

#include "SimSystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace
{

// Holds what both benchmarks read, built once. The constructor copies the settings file into the
// temporary folder and points the simulated roaming app-data folder at it. Only then does it load
// the settings and the mixer configuration, and it rebuilds the channel list last, after both
// loads.
struct Machine
{
    Machine()
    {
        // QFile::copy does not create missing folders, so the destination path is made first or
        // the copy below fails.
        QDir(folder.path()).mkpath(QStringLiteral("Tervane/Mixora"));
        QFile::copy(QStringLiteral(MIXORA_SOURCE_DIR "/tests/engine/product/settings/data/SettingsFull.json"),
                    folder.path() + QStringLiteral("/Tervane/Mixora/Settings.json"));
        // Set before LoadSettings so that the engine's load finds the copied file rather than any
        // other settings.
        mixora::sim::SetRoamingAppDataFolder(folder.path().toStdString());
        ZRMXManager::GetZRMXManager()->LoadSettings();
        ZRMXMixerConfigurationService::instance()->loadConfiguration();
        channels.rebuild();
    }
    // Declared first, so the folder exists before the constructor body copies into it.
    QTemporaryDir folder;
    ZRMXChannelListModel channels;
    OutputModel local{ZRMXMixerTypeLocal};
    OutputModel stream{ZRMXMixerTypeStream};
    ZRMXLevelmeterStereoMicModel microphone;
};

Machine& TheMachine()
{
    // Allocated once and never deleted, so the folder and the loaded engine state last for the
    // whole process. The first benchmark to run pays the construction, before its timed loop.
    static Machine* machine = new Machine();
    return *machine;
}

void BM_MeterTickDirect(benchmark::State& state)
{
    Machine& machine = TheMachine();
    // Input selectors are collected before timing, from the same channel list whose input models
    // give the meters in the other benchmark.
    std::vector<ZRMX_Settings::ZRMXInputSelector> inputs;
    for (const auto& model : machine.channels.inputModels())
        inputs.push_back(model->inputSelector());
    ZRMXManager* engine = ZRMXManager::GetZRMXManager();
    for (auto _ : state)
    {
        double sum = 0.0;
        for (const auto& input : inputs)
        {
            for (const std::string* key :
                 {&kZRMXKeyMixerNodeAudioVULevelChannel1, &kZRMXKeyMixerNodeAudioVULevelChannel2})
            {
                // The node is looked up again for each of the two keys, so every input costs two
                // lookups. A missing node adds 0.
                std::shared_ptr<ZRMXMixerNodeBase> node;
                engine->GetMixerNode(ZRMXMixerTypeLocal, input, &node);
                sum += node ? node->GetDoubleProperty(*key) : 0.0;
            }
        }
        for (const std::string* key : {&kZRMXKeyMicrophoneVULevelChannel1, &kZRMXKeyMicrophoneVULevelChannel2})
        {
            std::shared_ptr<ZRMXMicrophoneInterface> microphone;
            // A default-constructed selector picks the microphone interface to look up.
            engine->GetMicrophoneInterface(ZRMX_Settings::ZRMXInputSelector(), &microphone);
            // The property is read only when the interface is a ZRAVObject; otherwise the tick
            // adds nothing.
            if (auto object = std::dynamic_pointer_cast<ZRAVObject>(microphone))
                sum += object->GetDoubleProperty(*key);
        }
        // Two mixer types by two keys give four output lookups per tick.
        for (ZRMXMixerType type : {ZRMXMixerTypeLocal, ZRMXMixerTypeStream})
            for (const std::string* key : {&kZRMXKeyOutputVULevelChannel1, &kZRMXKeyOutputVULevelChannel2})
            {
                std::shared_ptr<ZRAVUnit> unit;
                engine->GetOutputForMixer(type, &unit);
                sum += unit ? unit->GetDoubleProperty(*key) : 0.0;
            }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_MeterTickDirect);

void BM_MeterTickThroughModels(benchmark::State& state)
{
    Machine& machine = TheMachine();
    std::vector<std::shared_ptr<ZRQTLevelmeterStereoModelInterface>> meters;
    for (const auto& model : machine.channels.inputModels())
        meters.push_back(model->levelmeterModel());
    // The microphone model is owned by Machine, so the no-op deleter keeps the vector from
    // deleting it.
    meters.push_back(std::shared_ptr<ZRQTLevelmeterStereoModelInterface>(&machine.microphone, [](auto*) {}));
    meters.push_back(machine.local.levelmeterModel());
    meters.push_back(machine.stream.levelmeterModel());
    for (auto _ : state)
    {
        double sum = 0.0;
        // Two reads per meter, matching the two keys read per source on the direct side.
        for (const auto& meter : meters)
            sum += meter->leftLevel() + meter->rightLevel();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_MeterTickThroughModels);

} // namespace

BENCHMARK_MAIN();
