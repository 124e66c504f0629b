#include "ZRMXWizardHighlightAnimation.h"

#include "ZRMXViewResources.h"

#include "support/EventWait.h"
#include "support/GuiApplication.h"
#include "support/UserInput.h"

#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

namespace
{

using mixora::apptest::GuiApplicationFirst;
using mixora::apptest::RunUntil;

const QString kWhiteHighlight = QStringLiteral(":/images/wizard-highlight-rgb255255255-48.gif");
const QString kDarkHighlight = QStringLiteral(":/images/wizard-highlight-rgb292929-48.gif");

// A shown host with two targets and a 32 x 32 animation over it, as the
// wizard overlay holds one.
class HighlightAnimation : public ::testing::Test
{
protected:
    HighlightAnimation()
    {
        ZRMXLoadViewResources();
        host = std::make_unique<QWidget>();
        host->resize(600, 400);
        host->move(30, 30);
        targetA = new QPushButton(QStringLiteral("A"), host.get());
        targetA->setGeometry(100, 200, 80, 30);
        targetB = new QPushButton(QStringLiteral("B"), host.get());
        targetB->setGeometry(400, 100, 80, 30);
        animation = std::make_unique<ZRMXWizardHighlightAnimation>(host.get(), QSize(32, 32), kWhiteHighlight);
        host->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        RestTheMouse();
    }

    // The mouse rests over an empty corner of the host. Two moves: a move
    // to where the mouse already is (as a previous test left it) is dropped,
    // and the widget under it would not learn that the mouse came in.
    void RestTheMouse()
    {
        QTest::mouseMove(host.get(), QPoint(5, 5));
        QTest::mouseMove(host.get(), QPoint(6, 6));
    }

    QLabel* Label() const { return host->findChild<QLabel*>(); }
    QMovie* Movie() const { return Label() != nullptr ? Label()->movie() : nullptr; }
    bool Showing() const { return Label()->isVisible() && Movie()->state() == QMovie::Running; }

    // The mouse moves from an empty corner onto the widget's middle.
    void MoveOnto(QWidget* widget)
    {
        RestTheMouse();
        QTest::mouseMove(widget, widget->rect().center());
    }

    GuiApplicationFirst mApplication;
    std::unique_ptr<QWidget> host;
    QPushButton* targetA = nullptr;
    QPushButton* targetB = nullptr;
    std::unique_ptr<ZRMXWizardHighlightAnimation> animation;
};

TEST_F(HighlightAnimation, PlacesItselfByModeAndLoops)
{
    ASSERT_NE(nullptr, Label());
    EXPECT_TRUE(Label()->isHidden());
    EXPECT_EQ(32, animation->width());
    EXPECT_EQ(32, animation->height());

    animation->showHighlight(targetA, QPoint(-35, 5), 0);
    EXPECT_TRUE(Showing());
    EXPECT_EQ(QRect(65, 205, 32, 32), Label()->geometry());
    EXPECT_EQ(QSize(32, 32), Movie()->scaledSize());
    EXPECT_EQ(kWhiteHighlight, Movie()->fileName());

    // Moving while playing neither restarts nor stops the movie.
    QSignalSpy states(Movie(), &QMovie::stateChanged);
    animation->showHighlight(targetA, QPoint(10, 20), 1);
    EXPECT_EQ(QRect(10, 20, 32, 32), Label()->geometry());
    EXPECT_EQ(0, states.count());

    // The file loops by itself, and keeps running when it reports an end.
    animation->showHighlight(targetA, QPoint(-35, 5), 0);
    Movie()->setSpeed(5000);
    QSignalSpy frames(Movie(), &QMovie::frameChanged);
    ASSERT_TRUE(RunUntil([&] { return frames.count() > 2 * Movie()->frameCount(); }));
    EXPECT_EQ(QMovie::Running, Movie()->state());

    animation->showHighlight(nullptr, QPoint(0, 0), 0); // ignored
    EXPECT_TRUE(Showing());
}

TEST_F(HighlightAnimation, HidingFromCodeEmitsNothingAnEnterOnTheLabelDoes)
{
    QSignalSpy hidden(animation.get(), &ZRMXWizardHighlightAnimation::hiddenHighlightAnimation);
    animation->showHighlight(targetA, QPoint(-35, 5), 0);
    animation->hideHighlight();
    EXPECT_FALSE(Label()->isVisible());
    EXPECT_EQ(QMovie::NotRunning, Movie()->state());
    QCoreApplication::processEvents();
    EXPECT_EQ(QMovie::NotRunning, Movie()->state()); // stopping is no end to restart from
    EXPECT_EQ(0, hidden.count());

    animation->showHighlight(targetA, QPoint(-35, 5), 0);
    ASSERT_TRUE(Showing());
    MoveOnto(Label());
    EXPECT_EQ(1, hidden.count());
    EXPECT_FALSE(Label()->isVisible());
    EXPECT_EQ(QMovie::NotRunning, Movie()->state());

    // The target filter went with it: entering the target now says nothing.
    MoveOnto(targetA);
    EXPECT_EQ(1, hidden.count());
}

TEST_F(HighlightAnimation, TheWatchFollowsTheTargetAndIsFreshAfterADismissal)
{
    QSignalSpy hidden(animation.get(), &ZRMXWizardHighlightAnimation::hiddenHighlightAnimation);
    animation->showHighlight(targetA, QPoint(-35, 5), 0);
    animation->showHighlight(targetB, QPoint(-35, 5), 0);
    EXPECT_EQ(QRect(365, 105, 32, 32), Label()->geometry());
    MoveOnto(targetA);
    EXPECT_EQ(0, hidden.count());
    EXPECT_TRUE(Showing());
    MoveOnto(targetB);
    EXPECT_EQ(1, hidden.count());
    EXPECT_FALSE(Label()->isVisible());

    // Shown again on the same target: a new watch, so the next entry hides
    // it again.
    animation->showHighlight(targetB, QPoint(-35, 5), 0);
    EXPECT_TRUE(Showing());
    MoveOnto(targetB);
    EXPECT_EQ(2, hidden.count());
    EXPECT_FALSE(Label()->isVisible());

    // The same after hiding from code.
    animation->showHighlight(targetB, QPoint(-35, 5), 0);
    animation->hideHighlight();
    MoveOnto(targetB);
    EXPECT_EQ(2, hidden.count());
    animation->showHighlight(targetB, QPoint(-35, 5), 0);
    MoveOnto(targetB);
    EXPECT_EQ(3, hidden.count());
}

TEST_F(HighlightAnimation, MovieFileChangesOnlyWhileStopped)
{
    animation->showHighlight(targetA, QPoint(-35, 5), 0);
    animation->setMovieFile(kDarkHighlight);
    EXPECT_EQ(kWhiteHighlight, Movie()->fileName());
    EXPECT_EQ(QMovie::Running, Movie()->state());

    animation->hideHighlight();
    animation->setMovieFile(kDarkHighlight);
    EXPECT_EQ(kDarkHighlight, Movie()->fileName());
    animation->showHighlight(targetA, QPoint(-35, 5), 0);
    EXPECT_TRUE(Showing());
    EXPECT_EQ(QSize(32, 32), Movie()->scaledSize());
    EXPECT_EQ(QSize(32, 32), Movie()->currentPixmap().size());
}

TEST_F(HighlightAnimation, AnEmptyFileShowsNothingAndDoesNotSpin)
{
    ZRMXWizardHighlightAnimation empty(host.get(), QSize(32, 32), QString());
    QLabel* label = nullptr;
    for (QLabel* candidate : host->findChildren<QLabel*>())
        if (candidate != Label() && candidate->movie() != nullptr && candidate->movie()->fileName().isEmpty())
            label = candidate;
    ASSERT_NE(nullptr, label);
    empty.showHighlight(targetA, QPoint(0, 0), 0);
    EXPECT_NE(QMovie::Running, label->movie()->state());
    empty.hideHighlight();
}

TEST_F(HighlightAnimation, ATargetOrHostDestroyedFirstLeavesNothingDangling)
{
    QSignalSpy hidden(animation.get(), &ZRMXWizardHighlightAnimation::hiddenHighlightAnimation);
    animation->showHighlight(targetA, QPoint(-35, 5), 0);
    delete targetA;
    targetA = nullptr;
    animation->showHighlight(targetB, QPoint(-35, 5), 0);
    EXPECT_TRUE(Showing());
    MoveOnto(targetB);
    EXPECT_EQ(1, hidden.count());

    // A detached watch whose target goes, then the host with the label.
    animation->showHighlight(targetB, QPoint(-35, 5), 0);
    animation->hideHighlight();
    delete targetB;
    targetB = nullptr;
    host.reset();
    EXPECT_EQ(0, animation->width());
    EXPECT_EQ(0, animation->height());
    animation->hideHighlight();
    animation->setMovieFile(kDarkHighlight);
    animation.reset();
}

} // namespace
