// The meters of a window's row: nine channel view models over the channel
// strips of a channel list view and the two output view models over output
// strips, started as the channel list and the main view model start them; one tick of the shared timer feeds all
// eleven. The reference feeds the same eleven meters from the same level models directly. The engine has the full
// settings file loaded (ten inputs, nine taken); no mixer runs, so every level reads as 0. "Changing" sets each meter
// to 0.5 before the tick (outside the timing), so that every tick moves every bar.

#include "BenchGuiThreadMain.h"
#include "InputMixerModel.h"
#include "InputMixerView.h"
#include "InputMixerViewModel.h"
#include "OutputModel.h"
#include "OutputView.h"
#include "OutputViewModel.h"
#include "ZRMXChannelListModel.h"
#include "ZRMXChannelListView.h"
#include "ZRMXLevelmeterStereoModels.h"
#include "ZRMXManager.h"
#include "ZRMXMixerConfigurationService.h"
#include "ZRQTLevelmeterHStereo.h"
#include "ZRQTLevelmeterStereoViewModel.h"

#include "SimSystem.h"

#include <QDir>
#include <QFile>
#include <QMetaMethod>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace
{

constexpr int kChannels = 9;

struct Machine
{
    Machine()
    {
        QDir(folder.path()).mkpath(QStringLiteral("Tervane/Mixora"));
        QFile::copy(QStringLiteral(MIXORA_SOURCE_DIR "/tests/engine/product/settings/data/SettingsFull.json"),
                    folder.path() + QStringLiteral("/Tervane/Mixora/Settings.json"));
        mixora::sim::SetRoamingAppDataFolder(folder.path().toStdString());
        ZRMXManager::GetZRMXManager()->LoadSettings();
        ZRMXMixerConfigurationService::instance()->loadConfiguration();
        channels.rebuild();
    }
    QTemporaryDir folder;
    ZRMXChannelListModel channels;
    std::shared_ptr<OutputModel> local = std::make_shared<OutputModel>(1);
    std::shared_ptr<OutputModel> stream = std::make_shared<OutputModel>(2);
};

Machine& TheMachine()
{
    static Machine* machine = new Machine();
    return *machine;
}

// A window's row of strips and its two output strips, built as the window
// builds them: the channel strips come from the channel list view, the
// output strips are the window's own output views.
struct Row
{
    Row()
    {
        Machine& machine = TheMachine();
        window.resize(143 * kChannels + 40, 420);
        auto* list = new ZRMXChannelListView(&window);
        list->setGeometry(0, 0, 143 * kChannels + 40, 290);
        list->reset();
        const auto inputs = machine.channels.inputModels();
        for (int i = 0; i < kChannels && i < static_cast<int>(inputs.size()); ++i)
        {
            InputMixerView* strip = list->addChannel(false);
            strip->setModelId(inputs[i]->modelId());
            meters.push_back(strip->levelmeter());
            levels.push_back(inputs[i]->levelmeterModel());
            channels.push_back(std::make_unique<InputMixerViewModel>(inputs[i], strip));
        }
        for (const auto& model : {machine.local, machine.stream})
        {
            auto* strip = new OutputView(&window);
            strip->setGeometry(0, 295 + 60 * static_cast<int>(outputs.size()), 898, 57);
            meters.push_back(strip->levelmeter());
            levels.push_back(model->levelmeterModel());
            outputs.push_back(std::make_unique<OutputViewModel>(model, strip));
        }
        window.show();
        QCoreApplication::processEvents();
    }
    void start()
    {
        for (auto& channel : channels)
            channel->levelmeterViewModel()->start();
    }
    void stop()
    {
        for (auto& channel : channels)
            channel->levelmeterViewModel()->stop(false);
        for (auto& output : outputs)
            output->levelmeterViewModel()->stop(false);
    }
    void raise()
    {
        for (ZRQTLevelmeterStereoBase* meter : meters)
        {
            meter->setLeftLevel(0.5);
            meter->setRightLevel(0.5);
        }
    }

    QWidget window;
    std::vector<ZRQTLevelmeterStereoBase*> meters;
    std::vector<std::shared_ptr<ZRQTLevelmeterStereoModelInterface>> levels;
    std::vector<std::unique_ptr<InputMixerViewModel>> channels;
    std::vector<std::unique_ptr<OutputViewModel>> outputs;
};

void Tick()
{
    static const QMetaMethod timeout = QMetaMethod::fromSignal(&QTimer::timeout);
    timeout.invoke(ZRQTLevelmeterStereoViewModel::sharedTimer(), Qt::DirectConnection);
}

void FeedDirectly(Row& row)
{
    for (size_t i = 0; i < row.meters.size(); ++i)
    {
        row.meters[i]->setLeftLevel(row.levels[i]->leftLevel());
        row.meters[i]->setRightLevel(row.levels[i]->rightLevel());
    }
}

void BM_RowTick_Changing(benchmark::State& state)
{
    Row row;
    row.start();
    for (auto _ : state)
    {
        state.PauseTiming();
        row.raise();
        state.ResumeTiming();
        Tick();
    }
    row.stop();
    QCoreApplication::processEvents();
}
BENCHMARK(BM_RowTick_Changing);

void BM_DirectFeed_Changing(benchmark::State& state)
{
    Row row;
    for (auto _ : state)
    {
        state.PauseTiming();
        row.raise();
        state.ResumeTiming();
        FeedDirectly(row);
    }
    row.stop();
    QCoreApplication::processEvents();
}
BENCHMARK(BM_DirectFeed_Changing);

void BM_RowTick_Unchanged(benchmark::State& state)
{
    Row row;
    row.start();
    Tick();
    QCoreApplication::processEvents();
    for (auto _ : state)
        Tick();
    row.stop();
}
BENCHMARK(BM_RowTick_Unchanged);

void BM_DirectFeed_Unchanged(benchmark::State& state)
{
    Row row;
    row.stop();
    FeedDirectly(row);
    QCoreApplication::processEvents();
    for (auto _ : state)
        FeedDirectly(row);
}
BENCHMARK(BM_DirectFeed_Unchanged);

} // namespace

int main(int argc, char** argv)
{
    return mixora::bench::RunBenchmarksOnTheGuiThread(argc, argv);
}
