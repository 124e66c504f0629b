// mixora: no-unity-build (names also used by a neighbouring test file: Near)
#include "ZRQTLevelmeterBarH.h"
#include "ZRQTLevelmeterHStereo.h"
#include "ZRQTLevelmeterStereoViewModel.h"

#include "support/QtCoreTestApplication.h"

#include <QCoreApplication>
#include <QEasingCurve>
#include <QImage>
#include <QPropertyAnimation>
#include <QTimer>
#include <cmath>
#include <gtest/gtest.h>

using mixora::test::RunLoopUntil;
using mixora::test::TestApplication;

namespace
{

// A model that returns fixed levels and ignores writes. Only leftLevel counts its calls, so reads
// shows how many times a view model pulled from it.
class FixedLevels : public ZRQTLevelmeterStereoModelInterface
{
public:
    FixedLevels(double left, double right) : left(left), right(right) {}
    double leftLevel() override
    {
        ++reads;
        return left;
    }
    void setLeftLevel(double) override {}
    double rightLevel() override { return right; }
    void setRightLevel(double) override {}

    double left;
    double right;
    int reads = 0;
};

// Counts the paint events that reach the bar.
class CountingBar : public ZRQTLevelmeterBarH
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++paints;
        ZRQTLevelmeterBarH::paintEvent(event);
    }
};

// The grabbed images are converted to RGB32, so alpha is not compared.
bool Near(QRgb pixel, int r, int g, int b, int tolerance = 6)
{
    return std::abs(qRed(pixel) - r) <= tolerance && std::abs(qGreen(pixel) - g) <= tolerance &&
           std::abs(qBlue(pixel) - b) <= tolerance;
}

bool IsBlack(QRgb pixel)
{
    return Near(pixel, 0, 0, 0, 0);
}

// The x of the first black pixel on the middle row, the painted width.
int PaintedWidth(const QImage& image)
{
    // The middle row avoids the edges. If no black pixel appears, the bar is painted across the
    // full width.
    const int y = image.height() / 2;
    for (int x = 0; x < image.width(); ++x)
        if (IsBlack(image.pixel(x, y)))
            return x;
    return image.width();
}

QImage Paint(ZRQTLevelmeterBarH& bar)
{
    return bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

class LevelmeterBar : public ::testing::Test
{
protected:
    // A 400-pixel width makes each level map to 400 × level pixels.
    void SetUp() override { bar.resize(400, 10); }
    mixora::test::ApplicationFirst application;
    ZRQTLevelmeterBarH bar;
};

} // namespace

TEST_F(LevelmeterBar, PaintsTheLevelsShareOfTheWidthOverAPositionalGradient)
{
    bar.setLevel(0.5);
    QImage image = Paint(bar);
    // A level of 0.5 paints 0.5 × 400 = 200 pixels, and the rest stays black.
    EXPECT_EQ(200, PaintedWidth(image));
    for (int x = 0; x < 200; x += 7)
        EXPECT_TRUE(Near(image.pixel(x, 5), 32, 185, 84)) << "x " << x;

    bar.setLevel(0.9);
    image = Paint(bar);
    EXPECT_EQ(360, PaintedWidth(image));
    EXPECT_TRUE(Near(image.pixel(250, 5), 32, 185, 84));
    // 0.9 paints 360 pixels. Green holds at x 250, and at x 328, 0.82 of the width, the colour is
    // the yellow.
    EXPECT_TRUE(Near(image.pixel(328, 5), 208, 217, 35));
    // Past the yellow stop the colour runs toward red.
    const QRgb end = image.pixel(359, 5);
    EXPECT_GT(qRed(end), 200);
    EXPECT_LT(qGreen(end), 217);
    EXPECT_GT(qGreen(end), 35);

    struct Case
    {
        double level;
        int width;
    } cases[] = {{0.0, 0}, {-0.5, 0}, {1.0, 400}, {7.5, 400}, {1e300, 400}, {std::nan(""), 0}};
    for (const Case& c : cases)
    {
        bar.setLevel(c.level);
        EXPECT_EQ(c.width, PaintedWidth(Paint(bar))) << "level " << c.level;
    }
}

TEST_F(LevelmeterBar, ADisabledBarPaintsBlack)
{
    bar.setLevel(0.9);
    bar.setEnabled(false);
    // A disabled bar paints no level at all, but it keeps the level, so re-enabling shows 360
    // pixels again.
    EXPECT_EQ(0, PaintedWidth(Paint(bar)));
    bar.setEnabled(true);
    EXPECT_EQ(360, PaintedWidth(Paint(bar)));
}

TEST_F(LevelmeterBar, AFallGlidesWithOutQuintAndARiseJumpsAndEndsIt)
{
    bar.setDecayAnimationDuration(1000);
    bar.setLevel(0.8);
    EXPECT_DOUBLE_EQ(0.8, bar.currentLevel());
    // The first level is set at once, with no animation.
    EXPECT_EQ(nullptr, bar.decayAnimation());

    bar.setLevel(0.1);
    EXPECT_DOUBLE_EQ(0.1, bar.level());
    QPropertyAnimation* decay = bar.decayAnimation();
    ASSERT_NE(nullptr, decay);
    EXPECT_EQ(1000, decay->duration());
    EXPECT_EQ(QEasingCurve::OutQuint, decay->easingCurve().type());
    EXPECT_EQ(QAbstractAnimation::Running, decay->state());

    // Fast, then slow: a tenth of the time covers far more than a tenth of
    // the way.
    decay->setCurrentTime(100);
    // The shown level is start minus span times eased progress. OutQuint at 0.1 is 1 − 0.9^5 ≈
    // 0.4095, so the level is 0.8 − 0.7 × 0.4095 ≈ 0.513.
    const double expected = 0.8 - 0.7 * QEasingCurve(QEasingCurve::OutQuint).valueForProgress(0.1);
    EXPECT_NEAR(expected, bar.currentLevel(), 1e-9);
    // 0.513 lies well below 0.59, the level a linear glide would reach after a tenth of the time.
    EXPECT_LT(bar.currentLevel(), 0.8 - 0.7 * 0.3);

    // 0.7 is above the shown 0.513, so it is a rise: the level jumps to 0.7 and the glide is
    // dropped.
    bar.setLevel(0.7);
    EXPECT_DOUBLE_EQ(0.7, bar.currentLevel());
    EXPECT_EQ(nullptr, bar.decayAnimation());

    // A glide that runs to its end lands on the target and is gone.
    bar.setLevel(0.2);
    ASSERT_NE(nullptr, bar.decayAnimation());
    bar.decayAnimation()->setCurrentTime(1000);
    EXPECT_DOUBLE_EQ(0.2, bar.currentLevel());
    EXPECT_EQ(nullptr, bar.decayAnimation());

    // A real glide, driven by the event loop.
    bar.setLevel(0.9);
    bar.setDecayAnimationDuration(50);
    bar.setLevel(0.3);
    // Right after the fall starts, the shown level has not moved yet.
    EXPECT_DOUBLE_EQ(0.9, bar.currentLevel());
    EXPECT_TRUE(RunLoopUntil([&] { return bar.decayAnimation() == nullptr; }));
    EXPECT_DOUBLE_EQ(0.3, bar.currentLevel());
}

TEST_F(LevelmeterBar, WithoutDecayEveryChangeShowsAtOnce)
{
    // The decay duration starts at 0, so a fall shows at once with no animation.
    bar.setLevel(0.8);
    bar.setLevel(0.1);
    EXPECT_DOUBLE_EQ(0.1, bar.currentLevel());
    EXPECT_EQ(nullptr, bar.decayAnimation());

    // Turning the decay off during a glide jumps to the target.
    bar.setDecayAnimationDuration(1000);
    bar.setLevel(0.9);
    bar.setLevel(0.4);
    ASSERT_NE(nullptr, bar.decayAnimation());
    // Setting the duration to 0 ends the running glide and jumps to its target.
    bar.setDecayAnimationDuration(0);
    EXPECT_EQ(nullptr, bar.decayAnimation());
    EXPECT_DOUBLE_EQ(0.4, bar.currentLevel());
}

TEST(LevelmeterBarRepaint, TheSameLevelTwiceRepaintsNothing)
{
    TestApplication();
    CountingBar bar;
    bar.resize(400, 10);
    bar.show();
    ASSERT_TRUE(RunLoopUntil([&] { return bar.paints > 0; }));
    // The extra processEvents flushes paints still queued from showing the bar, so they do not
    // count below.
    QCoreApplication::processEvents();

    bar.paints = 0;
    bar.setLevel(0.5);
    EXPECT_TRUE(RunLoopUntil([&] { return bar.paints > 0; }));
    QCoreApplication::processEvents();
    bar.paints = 0;
    bar.setLevel(0.5);
    // Repeating the level, and setting the shown level to what it already is, schedules no paint.
    bar.setCurrentLevel(0.5);
    QCoreApplication::processEvents();
    // The events are processed twice so any queued update has a chance to arrive before the count
    // is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(0, bar.paints);
}

namespace
{

class LevelmeterViewModel : public ::testing::Test
{
protected:
    // The meter is shown because ticks skip a hidden view.
    void SetUp() override { meter.show(); }
    // The timer is shared and static, so it is stopped here to keep it from ticking into later
    // tests.
    void TearDown() override { ZRQTLevelmeterStereoViewModel::stopTimer(); }

    // Invoking the timeout signal by name simulates one tick without running the timer.
    static void EmitTick() { QMetaObject::invokeMethod(ZRQTLevelmeterStereoViewModel::sharedTimer(), "timeout"); }

    mixora::test::ApplicationFirst application;
    ZRQTLevelmeterHStereo meter;
    std::shared_ptr<FixedLevels> model = std::make_shared<FixedLevels>(0.25, 0.75);
};

} // namespace

TEST_F(LevelmeterViewModel, TicksFeedTheViewFromTheModel)
{
    ZRQTLevelmeterStereoViewModel viewModel(model, &meter);
    // One tick reads both model levels into the meter, which passes them on to its two bars.
    viewModel.tick();
    EXPECT_DOUBLE_EQ(0.25, meter.leftLevel());
    EXPECT_DOUBLE_EQ(0.75, meter.rightLevel());
    EXPECT_DOUBLE_EQ(0.25, meter.topBar()->level());
    EXPECT_DOUBLE_EQ(0.75, meter.bottomBar()->level());

    // Disabled: fed 0, and both bars follow the meter's state.
    meter.setEnabled(false);
    EXPECT_FALSE(meter.topBar()->isEnabled());
    viewModel.tick();
    EXPECT_DOUBLE_EQ(0.0, meter.leftLevel());
    EXPECT_DOUBLE_EQ(0.0, meter.rightLevel());
    meter.setEnabled(true);
    viewModel.tick();
    EXPECT_DOUBLE_EQ(0.25, meter.leftLevel());

    // Hidden: not updated.
    model->left = 0.5;
    meter.hide();
    // The hidden meter keeps 0.25 although the model now says 0.5.
    viewModel.tick();
    EXPECT_DOUBLE_EQ(0.25, meter.leftLevel());
    meter.show();

    // The model is gone: 0, without an error.
    model.reset();
    viewModel.tick();
    EXPECT_DOUBLE_EQ(0.0, meter.leftLevel());
    EXPECT_DOUBLE_EQ(0.0, meter.rightLevel());
}

TEST_F(LevelmeterViewModel, OneSharedTimerDrivesEveryStartedViewModelOnce)
{
    ZRQTLevelmeterHStereo second;
    second.show();
    auto secondModel = std::make_shared<FixedLevels>(0.5, 0.5);
    ZRQTLevelmeterStereoViewModel first(model, &meter);
    ZRQTLevelmeterStereoViewModel other(secondModel, &second);

    EmitTick();
    // A view model that has not been started is not driven by the shared timer.
    EXPECT_EQ(0, model->reads); // not started

    first.start();
    // A second start adds no second connection: each tick below reads the model once.
    first.start();
    other.start();
    EmitTick();
    EXPECT_EQ(1, model->reads);
    EXPECT_EQ(1, secondModel->reads);
    EXPECT_DOUBLE_EQ(0.5, second.leftLevel());

    // The running timer reaches both.
    ZRQTLevelmeterStereoViewModel::startTimer(1);
    EXPECT_TRUE(RunLoopUntil([&] { return model->reads > 3 && secondModel->reads > 3; }));
    ZRQTLevelmeterStereoViewModel::stopTimer();
    EXPECT_FALSE(ZRQTLevelmeterStereoViewModel::sharedTimer()->isActive());

    // Stopped without reset the last levels stay; with reset they are 0.
    first.stop(false);
    const int reads = model->reads;
    EmitTick();
    EXPECT_EQ(reads, model->reads);
    EXPECT_DOUBLE_EQ(0.25, meter.leftLevel());
    other.stop(true);
    EXPECT_DOUBLE_EQ(0.0, second.leftLevel());
    EXPECT_DOUBLE_EQ(0.0, second.rightLevel());
    // Stopping again changes nothing, starting again reconnects.
    first.stop(true);
    EXPECT_DOUBLE_EQ(0.25, meter.leftLevel());
    first.start();
    EmitTick();
    EXPECT_EQ(reads + 1, model->reads);
}

TEST_F(LevelmeterViewModel, AViewDestroyedFirstIsDropped)
{
    auto* view = new ZRQTLevelmeterHStereo();
    view->show();
    ZRQTLevelmeterStereoViewModel viewModel(model, view);
    viewModel.start();
    EmitTick();
    EXPECT_EQ(1, model->reads);
    delete view;
    EmitTick();
    // After its view is deleted, the view model no longer reads the model on a tick.
    EXPECT_EQ(1, model->reads);
    // Stopping must still be possible once the view is gone.
    viewModel.stop(true);
}

TEST(LevelmeterHStereo, FormLayoutAndDecayReachBothBars)
{
    TestApplication();
    ZRQTLevelmeterHStereo meter;
    EXPECT_EQ(QStringLiteral("ZRQTLevelmeterHStereo"), meter.objectName());
    EXPECT_EQ(QSize(400, 57), meter.size());
    EXPECT_EQ(QStringLiteral("mTopBar"), meter.topBar()->objectName());
    EXPECT_EQ(QStringLiteral("mBottomBar"), meter.bottomBar()->objectName());
    meter.setDecayAnimationDuration(1000);
    EXPECT_EQ(1000, meter.topBar()->decayAnimationDuration());
    EXPECT_EQ(1000, meter.bottomBar()->decayAnimationDuration());

    meter.show();
    QCoreApplication::processEvents();
    // Margins 3 above and below, 2 between the bars.
    EXPECT_EQ(3, meter.topBar()->geometry().top());
    // QRect::bottom() is the last row itself, so bottom() + 3 as the next top leaves 2 empty rows
    // between the bars.
    EXPECT_EQ(meter.topBar()->geometry().bottom() + 3, meter.bottomBar()->geometry().top());
    // bottom() + 1 = 54 = 57 − 3 shows the 3-row margin below the lower bar.
    EXPECT_EQ(57 - 3, meter.bottomBar()->geometry().bottom() + 1);
    EXPECT_EQ(400, meter.topBar()->width());
}
