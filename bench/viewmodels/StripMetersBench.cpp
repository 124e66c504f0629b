// The meters of a window's row: nine channel view models and the two output
// view models, each over a strip face that holds a stereo meter of the
// strips' size, started as the channel list and the main view model start
// them; one tick of the shared timer feeds all eleven. The reference feeds
// the same eleven meters from the same level models directly. The engine
// has the full settings file loaded (ten inputs, nine taken); no mixer
// runs, so every level reads as 0. "Changing" sets each meter to 0.5 before
// the tick (outside the timing), so that every tick moves every bar.

#include "InputMixerModel.h"
#include "InputMixerViewBase.h"
#include "InputMixerViewModel.h"
#include "OutputModel.h"
#include "OutputViewBase.h"
#include "OutputViewModel.h"
#include "ZRMXChannelListModel.h"
#include "ZRMXLevelmeterStereoModels.h"
#include "ZRMXManager.h"
#include "ZRMXMixerConfigurationService.h"
#include "ZRQTLevelmeterHStereo.h"
#include "ZRQTLevelmeterStereoViewModel.h"

#include "SimSystem.h"

#include <QApplication>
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

// A strip that is only its meter, as wide as a channel strip's.
class MeterStrip : public InputMixerViewBase
{
public:
    explicit MeterStrip(QWidget* parent) : InputMixerViewBase(parent), meter(new ZRQTLevelmeterHStereo(this))
    {
        meter->setGeometry(16, 40, 111, 20);
        meter->setDecayAnimationDuration(0);
    }
    void setLocalGain(int) override {}
    void setStreamGain(int) override {}
    void setLocalMuted(bool) override {}
    void setStreamMuted(bool) override {}
    void setLinked(bool) override {}
    void setAvailable(bool) override {}
    void setName(const QString&) override {}
    void setInputIcon(const ZRQTSVGIconDescription&, const QColor&) override {}
    void setInputIconVisible(bool) override {}
    ZRQTLevelmeterStereoBase* levelmeter() const override { return meter; }
    bool nameButtonIconDescription(ZRQTSVGIconDescription&) const override { return false; }
    void setNameButtonIconDescription(const ZRQTSVGIconDescription&) override {}
    ZRQTLevelmeterHStereo* meter;
};

class MeterOutput : public OutputViewBase
{
public:
    explicit MeterOutput(QWidget* parent) : OutputViewBase(parent), meter(new ZRQTLevelmeterHStereo(this))
    {
        meter->setGeometry(360, 18, 216, 20);
        meter->setDecayAnimationDuration(0);
    }
    void setVolume(int) override {}
    void setMuted(bool) override {}
    void setOutputSelector(const ZRMX_Settings::ZRMXOutputSelector&) override {}
    ZRQTLevelmeterStereoBase* levelmeter() const override { return meter; }
    ZRQTLevelmeterHStereo* meter;
};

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

// A window's row of strips and its two output strips.
struct Row
{
    Row()
    {
        Machine& machine = TheMachine();
        window.resize(143 * kChannels, 400);
        const auto inputs = machine.channels.inputModels();
        for (int i = 0; i < kChannels && i < static_cast<int>(inputs.size()); ++i)
        {
            auto* strip = new MeterStrip(&window);
            strip->setGeometry(143 * i, 0, 143, 275);
            meters.push_back(strip->meter);
            levels.push_back(inputs[i]->levelmeterModel());
            channels.push_back(std::make_unique<InputMixerViewModel>(inputs[i], strip));
        }
        for (const auto& model : {machine.local, machine.stream})
        {
            auto* strip = new MeterOutput(&window);
            strip->setGeometry(0, 280 + 60 * static_cast<int>(outputs.size()), 898, 57);
            meters.push_back(strip->meter);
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
        for (ZRQTLevelmeterHStereo* meter : meters)
        {
            meter->setLeftLevel(0.5);
            meter->setRightLevel(0.5);
        }
    }

    QWidget window;
    std::vector<ZRQTLevelmeterHStereo*> meters;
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
