#pragma once

// The overlay that carries the first-start wizard: a white page over the
// whole main window with a navigation row (BACK, page dots, NEXT) above a
// stack of the five wizard pages (welcome, select output, add first channel,
// all channels, route audio). The wizard's view model moves it through steps
// 0 to 5 with setStep(); the overlay decides which page, buttons and dots a
// step shows, and points at the control to use next with an animated
// highlight until the user has moved the mouse onto it once. GUI thread
// only.

#include "ZRMXOverlayView.h"

#include <set>

class OutputView;
class QStackedWidget;
class ZRMXChannelListView;
class ZRMXFirstStartAddFirstChannelPage;
class ZRMXFirstStartAllChannelsPage;
class ZRMXFirstStartRouteAudioPage;
class ZRMXFirstStartSelectOutputPage;
class ZRMXFirstStartWelcomePage;
class ZRMXWizardHighlightAnimation;
class ZRMXWizardPageNumberView;
class ZRQTSVGIconButton;

namespace Ui
{
class ZRMXFirstStartWizardOverlayView;
}

class ZRMXFirstStartWizardOverlayView : public ZRMXOverlayView
{
    Q_OBJECT

public:
    // Built at step 0 (the welcome page) with the highlight hidden.
    explicit ZRMXFirstStartWizardOverlayView(QWidget* parent = nullptr);
    // Emits beingDeleted() before anything is torn down.
    ~ZRMXFirstStartWizardOverlayView() override;

    // Shows a wizard step:
    //   step  page                 BACK     NEXT                 dots
    //   0     welcome              hidden   hidden, disabled     hidden
    //   1     select output        hidden   visible, disabled    shown, page 1
    //   2     select output        hidden   visible, enabled     page 1
    //   3     add first channel    visible  visible, enabled     page 2
    //   4     all channels         visible  visible, enabled     page 2
    //   5     route audio          visible  visible, enabled     page 3
    // The select-output page's texts are enabled up to step 1 and dimmed
    // from step 2 on; the shown output strip shows its device icon from
    // step 2 on. Another step leaves the page and the dots as they are.
    void setStep(int step);
    int step() const { return mStep; }

    // The stacked pages 1 to 3 as their page classes; null when missing.
    ZRMXFirstStartSelectOutputPage* selectOutputPage() const;
    ZRMXFirstStartAddFirstChannelPage* addFirstChannelPage() const;
    ZRMXFirstStartAllChannelsPage* allChannelsPage() const;
    // The channel list of the page shown at steps 3 and 4; null otherwise.
    ZRMXChannelListView* currentChannelListView() const;
    // The monitor-mix output strip of the page shown at steps 1 to 4; null
    // at steps 0 and 5.
    OutputView* currentLocalOutputView() const;

    // The form's widgets, for the wizard's wiring and for tests.
    ZRMXFirstStartWelcomePage* welcomePage() const;
    ZRMXFirstStartRouteAudioPage* routeAudioPage() const;
    ZRQTSVGIconButton* buttonBack() const;
    ZRQTSVGIconButton* buttonNext() const;
    ZRMXWizardPageNumberView* pageNumberView() const;
    QStackedWidget* stackedWidget() const;
    ZRMXWizardHighlightAnimation* highlightAnimation() const { return mHighlight; }
    // Whether the user has already dismissed the step's highlight.
    bool isHighlightDismissed(int step) const { return mDismissedSteps.count(step) != 0; }

signals:
    // NEXT, "GET STARTED" on the welcome page, or the route-audio page's
    // clickedDone().
    void clickedNext();
    void clickedBack();
    // The route-audio page's sound-settings link.
    void clickedSoundSettings();
    // At the start of the destructor.
    void beingDeleted();

protected:
    // Shows the step's highlight beside its target unless the user has
    // dismissed it, then paints the white page.
    void paintEvent(QPaintEvent* event) override;

private:
    void applyPageStyles();
    void setUpNavigationButtons();
    void connectSignals();
    void setSelectOutputTextEnabled(bool enabled);
    void showStepHighlight();

    Ui::ZRMXFirstStartWizardOverlayView* mUi = nullptr;
    int mStep = 0;
    ZRMXWizardHighlightAnimation* mHighlight = nullptr;
    std::set<int> mDismissedSteps;
};
