#include "ZRMXOverlayPresenter.h"

#include "ZRMXBrokenMicOverlayView.h"
#include "ZRMXFirmwareUpdateOverlayView.h"
#include "ZRMXFirstStartWizardOverlayView.h"
#include "ZRMXLoadingOverlayView.h"
#include "ZRMXNoMicrophoneOverlayView.h"
#include "ZRMXStyle.h"
#include "ZRMXViewResources.h"
#include "ZRMXWizardFinishedOverlayView.h"
#include "ZRQTSVGIconButton.h"

#include "support/EventWait.h"
#include "support/UserInput.h"
#include "support/ViewModelsTestApplication.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace
{

using mixora::apptest::RunUntil;

// The kinds with their show operation and type test.
struct Kind
{
    const char* name;
    std::function<void(ZRMXOverlayPresenter&)> show;
    bool (ZRMXOverlayPresenter::*is)() const;
};

const std::vector<Kind>& Kinds()
{
    static const std::vector<Kind> kinds = {
        {"loading", [](ZRMXOverlayPresenter& p) { p.showLoadingOverlay(); }, &ZRMXOverlayPresenter::isLoadingOverlay},
        {"no microphone", [](ZRMXOverlayPresenter& p) { p.showNoMicrophoneOverlay(); },
         &ZRMXOverlayPresenter::isNoMicrophoneOverlay},
        {"firmware update", [](ZRMXOverlayPresenter& p) { p.showFirmwareUpdateOverlay(); },
         &ZRMXOverlayPresenter::isFirmwareUpdateOverlay},
        {"broken microphone", [](ZRMXOverlayPresenter& p) { p.showBrokenMicOverlay(); },
         &ZRMXOverlayPresenter::isBrokenMicOverlay},
        {"wizard", [](ZRMXOverlayPresenter& p) { p.showFirstStartWizardOverlay(); },
         &ZRMXOverlayPresenter::isFirstStartWizardOverlay},
        {"wizard finished", [](ZRMXOverlayPresenter& p) { p.showWizardFinishedOverlay(); },
         &ZRMXOverlayPresenter::isWizardFinishedOverlay},
    };
    return kinds;
}

// A shown host of the main window's size with a child of its own, and a
// presenter over it without an owner.
class OverlayPresenter : public ::testing::Test
{
protected:
    OverlayPresenter()
    {
        mixora::test::ViewModelsTestApplication();
        ZRMXLoadViewResources();
        host = std::make_unique<QWidget>();
        content = new QPushButton(QStringLiteral("mixer"), host.get());
        host->resize(930, 515);
        host->move(20, 20);
        host->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        presenter.host = host.get();
    }
    ~OverlayPresenter() override { presenter.removeOverlay(); }

    // Lets overlays released with deleteLater go.
    static void RunDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    int OverlayChildren() const
    {
        return host->findChildren<ZRMXOverlayView*>(QString(), Qt::FindDirectChildrenOnly).size();
    }

    std::unique_ptr<QWidget> host;
    QPushButton* content = nullptr;
    ZRMXOverlayPresenter presenter;
};

TEST_F(OverlayPresenter, EveryKindIsPlacedOverTheWholeHostAndReplacesTheOneBefore)
{
    EXPECT_FALSE(presenter.hasOverlay());
    for (const Kind& kind : Kinds())
    {
        kind.show(presenter);
        RunDeferredDeletes();
        ASSERT_TRUE(presenter.hasOverlay()) << kind.name;
        ZRMXOverlayView* overlay = presenter.currentOverlay;
        EXPECT_EQ(host.get(), overlay->parentWidget()) << kind.name;
        EXPECT_EQ(host->rect(), overlay->geometry()) << kind.name;
        EXPECT_EQ(ZRMXStyle::overlayStyleSheet(), overlay->styleSheet()) << kind.name;
        EXPECT_TRUE(overlay->isVisible()) << kind.name;
        // Only this kind's test holds, and only one overlay is left.
        for (const Kind& other : Kinds())
            EXPECT_EQ(&other == &kind, (presenter.*other.is)()) << kind.name << " / " << other.name;
        EXPECT_EQ(1, OverlayChildren()) << kind.name;
        // Above the window's content: what is at its place is the overlay.
        QWidget* hit = host->childAt(content->geometry().center());
        EXPECT_TRUE(hit == overlay || overlay->isAncestorOf(hit)) << kind.name;
    }
}

TEST_F(OverlayPresenter, TheSameKindTwiceKeepsTheOverlayItHas)
{
    presenter.showLoadingOverlay();
    QPointer<ZRMXOverlayView> loading = presenter.currentOverlay.data();
    presenter.showLoadingOverlay();
    EXPECT_EQ(loading.data(), presenter.currentOverlay.data());
    EXPECT_EQ(1, OverlayChildren());

    // The wizard keeps its step.
    ZRMXFirstStartWizardOverlayView* wizard = presenter.showFirstStartWizardOverlay();
    ASSERT_NE(nullptr, wizard);
    wizard->setStep(3);
    EXPECT_EQ(wizard, presenter.showFirstStartWizardOverlay());
    EXPECT_EQ(3, wizard->step());

    ZRMXWizardFinishedOverlayView* finished = presenter.showWizardFinishedOverlay();
    ASSERT_NE(nullptr, finished);
    EXPECT_EQ(finished, presenter.showWizardFinishedOverlay());
}

TEST_F(OverlayPresenter, AnotherKindDeletesTheCurrentOverlayFirst)
{
    presenter.showLoadingOverlay();
    QPointer<ZRMXOverlayView> loading = presenter.currentOverlay.data();
    presenter.showNoMicrophoneOverlay();
    EXPECT_TRUE(loading.isNull());
    EXPECT_FALSE(presenter.isLoadingOverlay());
    EXPECT_TRUE(presenter.isNoMicrophoneOverlay());

    QPointer<ZRMXOverlayView> noMicrophone = presenter.currentOverlay.data();
    presenter.removeOverlay();
    EXPECT_TRUE(noMicrophone.isNull());
    EXPECT_FALSE(presenter.hasOverlay());
    presenter.removeOverlay(); // nothing to remove
    EXPECT_FALSE(presenter.hasOverlay());
    EXPECT_EQ(0, OverlayChildren());
}

// Replaced or removed from outside its own signals (a device notification,
// say), every kind is deleted before the call returns; the wizard's overlay
// has told its end by then.
TEST_F(OverlayPresenter, AnOverlayReplacedOrRemovedFromOutsideGoesAtOnce)
{
    for (size_t i = 0; i < Kinds().size(); ++i)
    {
        const Kind& kind = Kinds()[i];
        const Kind& next = Kinds()[(i + 1) % Kinds().size()];
        kind.show(presenter);
        QPointer<ZRMXOverlayView> replaced = presenter.currentOverlay.data();
        ASSERT_FALSE(replaced.isNull()) << kind.name;
        int told = 0;
        if (auto* wizard = qobject_cast<ZRMXFirstStartWizardOverlayView*>(replaced.data()))
            QObject::connect(wizard, &ZRMXFirstStartWizardOverlayView::beingDeleted, [&told] { ++told; });
        next.show(presenter);
        EXPECT_TRUE(replaced.isNull()) << kind.name << " replaced by " << next.name;
        EXPECT_EQ(std::string(kind.name) == "wizard" ? 1 : 0, told) << kind.name;
        EXPECT_EQ(1, OverlayChildren()) << kind.name;

        kind.show(presenter);
        QPointer<ZRMXOverlayView> removed = presenter.currentOverlay.data();
        presenter.removeOverlay();
        EXPECT_TRUE(removed.isNull()) << kind.name << " removed";
        EXPECT_EQ(0, OverlayChildren()) << kind.name;
    }
}

// The wizard overlay goes from the reaction to its own NEXT: it leaves the
// screen at once and is deleted after the click has been delivered.
TEST_F(OverlayPresenter, AnOverlayReplacedFromItsOwnSignalGoesAfterwards)
{
    ZRMXFirstStartWizardOverlayView* wizard = presenter.showFirstStartWizardOverlay();
    ASSERT_NE(nullptr, wizard);
    QPointer<ZRMXFirstStartWizardOverlayView> guard(wizard);
    QSignalSpy deleted(wizard, &ZRMXFirstStartWizardOverlayView::beingDeleted);
    wizard->setStep(5);
    bool keptDuringTheSignal = false;
    QObject::connect(wizard, &ZRMXFirstStartWizardOverlayView::clickedNext,
                     [&]
                     {
                         presenter.showWizardFinishedOverlay();
                         keptDuringTheSignal = !guard.isNull() && !guard->isVisible();
                     });
    QTest::mouseClick(wizard->buttonNext(), Qt::LeftButton);

    EXPECT_TRUE(keptDuringTheSignal) << "deleted inside its own signal";
    EXPECT_TRUE(presenter.isWizardFinishedOverlay());
    RunDeferredDeletes();
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(1, deleted.count());
    EXPECT_EQ(1, OverlayChildren());
}

// "Repair…" switches to the firmware-update overlay; the broken-microphone
// overlay goes once its click is delivered.
TEST_F(OverlayPresenter, RepairSwitchesToTheFirmwareUpdateOverlay)
{
    presenter.showBrokenMicOverlay();
    QPointer<ZRMXOverlayView> broken = presenter.currentOverlay.data();
    auto* repair = broken->findChild<QPushButton*>(QStringLiteral("repairButton"));
    ASSERT_NE(nullptr, repair);
    QTest::mouseClick(repair, Qt::LeftButton);

    EXPECT_TRUE(presenter.isFirmwareUpdateOverlay());
    EXPECT_EQ(host->rect(), presenter.currentOverlay->geometry());
    EXPECT_TRUE(presenter.currentOverlay->isVisible());
    RunDeferredDeletes();
    EXPECT_TRUE(broken.isNull());
    EXPECT_EQ(1, OverlayChildren());

    // While the firmware-update overlay is current a repair keeps it.
    QPointer<ZRMXOverlayView> firmware = presenter.currentOverlay.data();
    presenter.onRepairActionTriggered();
    EXPECT_EQ(firmware.data(), presenter.currentOverlay.data());
}

TEST_F(OverlayPresenter, WithoutAHostNoOverlayIsLeft)
{
    presenter.showLoadingOverlay();
    QPointer<ZRMXOverlayView> loading = presenter.currentOverlay.data();
    presenter.host = nullptr;
    presenter.showNoMicrophoneOverlay();
    EXPECT_TRUE(loading.isNull());
    EXPECT_FALSE(presenter.hasOverlay());
    EXPECT_EQ(nullptr, presenter.showFirstStartWizardOverlay());
    EXPECT_EQ(nullptr, presenter.showWizardFinishedOverlay());
    presenter.onRepairActionTriggered();
    EXPECT_FALSE(presenter.hasOverlay());
    presenter.placeOverlay();
    EXPECT_EQ(0, OverlayChildren());
}

// What lives now: the host's tree, every widget, the application's
// children and the top-level windows.
struct LiveObjects
{
    int hostTree;
    int widgets;
    int applicationChildren;
    int topLevelWidgets;
    bool operator==(const LiveObjects& other) const
    {
        return hostTree == other.hostTree && widgets == other.widgets &&
               applicationChildren == other.applicationChildren && topLevelWidgets == other.topLevelWidgets;
    }
};

LiveObjects CountLiveObjects(const QWidget* host)
{
    return {host->findChildren<QObject*>().size(), QApplication::allWidgets().size(),
            QCoreApplication::instance()->children().size(), QApplication::topLevelWidgets().size()};
}

std::ostream& operator<<(std::ostream& out, const LiveObjects& live)
{
    return out << "host tree " << live.hostTree << ", widgets " << live.widgets << ", application children "
               << live.applicationChildren << ", top-level widgets " << live.topLevelWidgets;
}

// Replacing the overlay a thousand times, every kind in turn and the repair
// among them, with the events run between (paints show the wizard's
// highlight, deferred deletes run): every object an overlay brought goes
// with it and nothing piles up on the host or the application. Leaked
// memory is reported by the sanitizer pass.
TEST_F(OverlayPresenter, AThousandReplacementsLeaveNoObjectBehind)
{
    int made = 0;
    // Outlives the test: an overlay left by a failed check goes later.
    const auto destroyed = std::make_shared<int>(0);
    QPointer<ZRMXOverlayView> tracked;
    const auto replace = [&](int round)
    {
        const Kind& kind = Kinds()[static_cast<size_t>(round) % Kinds().size()];
        kind.show(presenter);
        if (presenter.isBrokenMicOverlay() && (round / static_cast<int>(Kinds().size())) % 2 == 0)
            presenter.onRepairActionTriggered();
        QCoreApplication::processEvents();
        RunDeferredDeletes();
        ASSERT_TRUE(presenter.hasOverlay()) << round;
        if (tracked.data() == presenter.currentOverlay.data())
            return;
        // Everything the new overlay is made of, counted when it goes.
        tracked = presenter.currentOverlay.data();
        QList<QObject*> parts = tracked->findChildren<QObject*>();
        parts.append(tracked.data());
        for (QObject* part : parts)
            QObject::connect(part, &QObject::destroyed, [destroyed] { ++*destroyed; });
        made += parts.size();
    };

    // One round of every kind first: what Qt and the style make once.
    const int kinds = static_cast<int>(Kinds().size());
    for (int round = 0; round < kinds; ++round)
        replace(round);
    const LiveObjects before = CountLiveObjects(host.get());
    const int trackedBefore = made - *destroyed;

    for (int round = kinds; round < kinds + 1000; ++round)
        replace(round);
    // Back at the kind the first round ended with.
    while (!presenter.isWizardFinishedOverlay())
        replace(static_cast<int>(Kinds().size()) - 1);

    EXPECT_EQ(before, CountLiveObjects(host.get()));
    EXPECT_EQ(1, OverlayChildren());
    EXPECT_GT(made, 1000);
    EXPECT_EQ(trackedBefore, made - *destroyed) << "only the current overlay's objects are alive";

    presenter.removeOverlay();
    RunDeferredDeletes();
    EXPECT_EQ(made, *destroyed);
    EXPECT_EQ(0, OverlayChildren());
}

// The overlay follows the host; a host deleted first takes its overlay along
// and the presenter forgets it.
TEST_F(OverlayPresenter, TheOverlayFollowsTheHostAndGoesWithIt)
{
    presenter.showNoMicrophoneOverlay();
    host->resize(1200, 700);
    EXPECT_EQ(QRect(0, 0, 1200, 700), presenter.currentOverlay->geometry());
    auto* late = new QPushButton(QStringLiteral("late"), host.get());
    late->show();
    EXPECT_EQ(presenter.currentOverlay.data(), host->children().last());

    host.reset();
    EXPECT_FALSE(presenter.hasOverlay());
    presenter.host = nullptr;
}

} // namespace
