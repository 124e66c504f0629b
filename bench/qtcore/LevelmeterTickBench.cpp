// A tick of the shared meter timer over 12 stereo meters, unchanged and
// changing levels, against 12 direct model reads (both channels) plus one
// update() per bar in the same run.

#include "BenchGuiThreadMain.h"
#include "ZRQTLevelmeterBarH.h"
#include "ZRQTLevelmeterHStereo.h"
#include "ZRQTLevelmeterStereoViewModel.h"

#include <QMetaMethod>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace
{

constexpr int kMeters = 12;

// A model with fixed levels whose fields are public, so the changing benchmark can move them
// between ticks. The setters only store the level.
class Levels : public ZRQTLevelmeterStereoModelInterface
{
public:
    double leftLevel() override { return left; }
    void setLeftLevel(double level) override { left = level; }
    double rightLevel() override { return right; }
    void setRightLevel(double level) override { right = level; }
    double left = 0.4;
    double right = 0.6;
};

struct Meters
{
    // Twelve meters are stacked 60 px apart in one window, each 57 px high. Each meter gets its
    // own Levels model and a view model bound to that model and meter.
    Meters()
    {
        window.resize(420, 60 * kMeters);
        for (int i = 0; i < kMeters; ++i)
        {
            // Parented to the window, which deletes the meters; the meters vector holds only raw
            // pointers to them.
            auto* meter = new ZRQTLevelmeterHStereo(&window);
            meter->setGeometry(0, 60 * i, 400, 57);
            meter->setDecayAnimationDuration(0);
            meters.push_back(meter);
            models.push_back(std::make_shared<Levels>());
            interfaces.push_back(models.back().get());
            viewModels.push_back(std::make_unique<ZRQTLevelmeterStereoViewModel>(models.back(), meter));
        }
        // Showing the window and handling its events first keeps that work out of the timed loops.
        window.show();
        QCoreApplication::processEvents();
    }

    // Declared before viewModels, so the view models are destroyed first, while the meters they
    // point to still exist.
    QWidget window;
    std::vector<ZRQTLevelmeterHStereo*> meters;
    std::vector<std::shared_ptr<Levels>> models;
    // The reference reads through the interface, as the view models do.
    std::vector<ZRQTLevelmeterStereoModelInterface*> interfaces;
    std::vector<std::unique_ptr<ZRQTLevelmeterStereoViewModel>> viewModels;
};

// Emits the shared timer's timeout as the running timer would.
void Tick(const QMetaMethod& timeout)
{
    // With a direct connection the timer's slots run inside invoke, so all of a tick's work falls
    // within the iteration that called it.
    timeout.invoke(ZRQTLevelmeterStereoViewModel::sharedTimer(), Qt::DirectConnection);
}

void BM_Reference_ReadsAndUpdates(benchmark::State& state)
{
    Meters meters;
    double sum = 0.0;
    for (auto _ : state)
    {
        for (int i = 0; i < kMeters; ++i)
        {
            // Hides the pointer from the optimiser so the two reads are made anew in every
            // iteration.
            benchmark::DoNotOptimize(meters.interfaces[i]);
            sum += meters.interfaces[i]->leftLevel();
            sum += meters.interfaces[i]->rightLevel();
            meters.meters[i]->topBar()->update();
            meters.meters[i]->bottomBar()->update();
        }
        benchmark::DoNotOptimize(sum);
    }
    // Handles the queued repaint requests after the timed loop has ended.
    QCoreApplication::processEvents();
}
BENCHMARK(BM_Reference_ReadsAndUpdates);

void BM_Reference_ReadsOnly(benchmark::State& state)
{
    Meters meters;
    double sum = 0.0;
    for (auto _ : state)
    {
        for (int i = 0; i < kMeters; ++i)
        {
            benchmark::DoNotOptimize(meters.interfaces[i]);
            sum += meters.interfaces[i]->leftLevel();
            sum += meters.interfaces[i]->rightLevel();
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Reference_ReadsOnly);

void BM_SharedTimerTick_Unchanged(benchmark::State& state)
{
    Meters meters;
    // Each view model is started on the shared timer, whose timeout the ticks emit directly
    // instead of waiting for it.
    for (auto& viewModel : meters.viewModels)
        viewModel->start();
    const QMetaMethod timeout = QMetaMethod::fromSignal(&QTimer::timeout);
    Tick(timeout); // the levels arrive once; from then on nothing changes
    QCoreApplication::processEvents();
    for (auto _ : state)
        Tick(timeout);
    // Every started view model is stopped before Meters and its view models go.
    for (auto& viewModel : meters.viewModels)
        viewModel->stop(false);
}
BENCHMARK(BM_SharedTimerTick_Unchanged);

void BM_SharedTimerTick_Changing(benchmark::State& state)
{
    Meters meters;
    for (auto& viewModel : meters.viewModels)
        viewModel->start();
    const QMetaMethod timeout = QMetaMethod::fromSignal(&QTimer::timeout);
    bool high = false;
    for (auto _ : state)
    {
        // The levels alternate between two sets, so each tick sees values that differ from the
        // previous tick's.
        high = !high;
        for (auto& model : meters.models)
        {
            model->left = high ? 0.8 : 0.3;
            model->right = high ? 0.7 : 0.2;
        }
        Tick(timeout);
    }
    for (auto& viewModel : meters.viewModels)
        viewModel->stop(false);
    QCoreApplication::processEvents();
}
BENCHMARK(BM_SharedTimerTick_Changing);

} // namespace

int main(int argc, char** argv)
{
    // Hands the arguments to the helper that runs the registered benchmarks on the GUI thread.
    return mixora::bench::RunBenchmarksOnTheGuiThread(argc, argv);
}
