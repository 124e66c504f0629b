/*
 * Runs the first-start wizard as an overlay: a stack of five pages, back and next buttons, page
 * dots and an animated highlight on the control to use next. setStep maps a step from 0 to 5 onto
 * a stacked page, the buttons, the dots and the select-output texts, then asks for a repaint.
 * paintEvent shows the current step's highlight unless that step's highlight was already hidden
 * once, which mDismissedSteps records. Clicks on buttons and pages leave as the overlay's own
 * signals, and the owner picks the next step.
 */
#include "ZRMXFirstStartWizardOverlayView.h"

#include "ui_ZRMXFirstStartWizardOverlayView.h"

#include "OutputView.h"
#include "ZRMXAudioDevicePopup.h"
#include "ZRMXFirstStartRouteAudioPage.h"
#include "ZRMXFirstStartWelcomePage.h"
#include "ZRMXHorizontalScrollableWidgetList.h"
#include "ZRMXInputPlaceholderView.h"
#include "ZRMXStyle.h"
#include "ZRMXWizardHighlightAnimation.h"
#include "ZRMXWizardPageNumberView.h"
#include "ZRMXWizardStripPages.h"
#include "ZRQTSVGIconButton.h"
#include "ZRQTSVGIconDescription.h"
#include "ZRQTSafeConnect.h"

#include <QLabel>
#include <QPoint>
#include <QSizePolicy>
#include <QStackedWidget>

namespace
{

// Three dots: steps 1 and 2 share the first, steps 3 and 4 the second, and step 5 has the third.
constexpr int kPageCount = 3;
// Size of the highlight animation; showStepHighlight reads it back through width and height to
// place it.
const QSize kHighlightSize(32, 32);
const QSize kNavigationIconSize(16, 16);

// The stacked page each step shows; -1 leaves the current one.
int StackedPageOfStep(int step)
{
    // Indexed by step: 0 gives page 0 (welcome), 1 and 2 both give page 1 (select output), 3 gives
    // 2, 4 gives 3, 5 gives 4. Step 6 or -1 gives -1.
    static const int kPages[] = {0, 1, 1, 2, 3, 4};
    return step >= 0 && step <= 5 ? kPages[step] : -1;
}

QString HighlightFile(const char* baseName)
{
    // For example "wizard-highlight-rgb292929-48" becomes
    // ":/images/wizard-highlight-rgb292929-48.gif", a path into the Qt resources.
    return QStringLiteral(":/images/%1.gif").arg(QLatin1String(baseName));
}

ZRQTSVGIconDescription NavigationIcon(const QString& file)
{
    ZRQTSVGIconDescription description(file, false);
    const QColor dark(0x11, 0x11, 0x11);
    QColor faded = dark;
    faded.setAlphaF(0.2);
    // Dark when normal or pressed, mid grey on hover and dark at 20 % alpha when disabled, which
    // is how NEXT looks on step 1.
    description.setColor(dark, ZRQTSVGIconDescription::Normal, 0);
    description.setColor(dark, ZRQTSVGIconDescription::Pressed, 0);
    description.setColor(QColor(0x66, 0x66, 0x66), ZRQTSVGIconDescription::Hovered, 0);
    description.setColor(faded, ZRQTSVGIconDescription::Disabled, 0);
    return description;
}

} // namespace

ZRMXFirstStartWizardOverlayView::ZRMXFirstStartWizardOverlayView(QWidget* parent)
    : ZRMXOverlayView(parent), mUi(new Ui::ZRMXFirstStartWizardOverlayView)
{
    mUi->setupUi(this);
    applyPageStyles();
    setUpNavigationButtons();
    // Dots for the three numbered pages; setStep(0) hides them again for the welcome page.
    mUi->pageNumberView->setPageCount(kPageCount);
    mUi->pageNumberView->setCurrentPage(0);
    // Created after setupUi and before connectSignals, which connects to it; it has no file until
    // a step picks its gif.
    mHighlight = new ZRMXWizardHighlightAnimation(this, kHighlightSize, QString());
    connectSignals();
    mHighlight->hideHighlight();
    // Step 0 is the welcome page, with no dots and no navigation buttons.
    setStep(0);
}

ZRMXFirstStartWizardOverlayView::~ZRMXFirstStartWizardOverlayView()
{
    // Emitted before anything is torn down.
    emit beingDeleted();
    // Frees the form struct only; the page widgets are children and are deleted later with the
    // overlay.
    delete mUi;
    mUi = nullptr;
    mDismissedSteps.clear();
    // Before the widgets it watches go with the overlay.
    delete mHighlight;
    mHighlight = nullptr;
}

void ZRMXFirstStartWizardOverlayView::applyPageStyles()
{
    setHeaderFont(mUi->welcomePage->labelHeader());
    setBodyFont(mUi->welcomePage->labelMessage());
    setHeaderFont(mUi->routeAudioPage->labelHeader());
    setBodyFont(mUi->routeAudioPage->labelMessage());

    // The strip pages are reached through the stack's indices 1 to 3 by way of
    // ZRMXWizardStripPages, not through the form's members.
    ZRMXFirstStartSelectOutputPage* selectOutput = selectOutputPage();
    setHeaderFont(ZRMXWizardStripPages::labelHeader(selectOutput));
    setBodyFont(ZRMXWizardStripPages::labelDescription(selectOutput));
    ZRMXFirstStartAddFirstChannelPage* addFirstChannel = addFirstChannelPage();
    setHeaderFont(ZRMXWizardStripPages::labelHeader(addFirstChannel));
    setBodyFont(ZRMXWizardStripPages::labelDescription(addFirstChannel));

    // Both wizard channel lists get a white background; a list for which scrollableList gives null
    // is skipped.
    for (ZRMXChannelListView* list : {ZRMXWizardStripPages::channelListView(addFirstChannel),
                                      ZRMXWizardStripPages::channelListView(allChannelsPage())})
        if (ZRMXHorizontalScrollableWidgetList* scrollable = ZRMXWizardStripPages::scrollableList(list))
            scrollable->setBackgroundColor(ZRMXStyle::whiteColor());
}

void ZRMXFirstStartWizardOverlayView::setUpNavigationButtons()
{
    // Hidden buttons keep their room, so that the dots stay centred.
    for (ZRQTSVGIconButton* button : {mUi->buttonBack, mUi->buttonNext})
    {
        QSizePolicy policy = button->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        button->setSizePolicy(policy);
        button->setIconSize(kNavigationIconSize);
    }
    mUi->buttonBack->iconTextLayout = 1;
    mUi->buttonBack->setIconDescription(NavigationIcon(QStringLiteral("wizard_left.svg")));
    mUi->buttonNext->iconTextLayout = 2;
    mUi->buttonNext->setIconDescription(NavigationIcon(QStringLiteral("wizard_right.svg")));
}

void ZRMXFirstStartWizardOverlayView::connectSignals()
{
    // Emitted as the overlay's own signals: the last page's NEXT replaces
    // the overlay from inside its delivery.
    const auto next = [this] { emitOwnSignal(&ZRMXFirstStartWizardOverlayView::clickedNext); };
    // GET STARTED, the route-audio page's done and NEXT all end in the same clickedNext.
    ZRQTSafeConnect::connect(mUi->buttonNext, &QPushButton::clicked, this, next);
    ZRQTSafeConnect::connect(mUi->welcomePage, &ZRMXFirstStartWelcomePage::clickedGetStarted, this, next);
    ZRQTSafeConnect::connect(mUi->routeAudioPage, &ZRMXFirstStartRouteAudioPage::clickedDone, this, next);
    ZRQTSafeConnect::connect(mUi->buttonBack, &QPushButton::clicked, this,
                             [this] { emitOwnSignal(&ZRMXFirstStartWizardOverlayView::clickedBack); });
    ZRQTSafeConnect::connect(mUi->routeAudioPage, &ZRMXFirstStartRouteAudioPage::clickedSoundSettings, this,
                             [this] { emitOwnSignal(&ZRMXFirstStartWizardOverlayView::clickedSoundSettings); });
    // Records the step that was current when its highlight was hidden, so paintEvent does not
    // bring it back on that step; only the destructor clears the set.
    ZRQTSafeConnect::connect(mHighlight, &ZRMXWizardHighlightAnimation::hiddenHighlightAnimation, this,
                             [this] { mDismissedSteps.insert(mStep); });
}

void ZRMXFirstStartWizardOverlayView::setStep(int step)
{
    // The previous step's highlight goes first; the new step's highlight comes with the repaint.
    if (mHighlight != nullptr)
        mHighlight->hideHighlight();
    mStep = step;

    // Step 1: BACK hidden, NEXT shown but disabled. Step 3: BACK shown, NEXT shown and enabled.
    mUi->buttonBack->setVisible(step >= 3);
    mUi->buttonNext->setVisible(step >= 1);
    mUi->buttonNext->setEnabled(step >= 2);

    // An out-of-range step keeps the current page.
    const int page = StackedPageOfStep(step);
    if (page >= 0)
        mUi->stackedWidget->setCurrentIndex(page);

    // The select-output texts are enabled on steps 0 and 1 and dimmed from step 2 on, while the
    // same page is still shown.
    setSelectOutputTextEnabled(step <= 1);
    // mStep is already the new step, so this is the new step's strip; the device icon shows from
    // step 2 on. Steps 0 and 5 have no strip and skip it.
    if (OutputView* output = currentLocalOutputView())
        output->setDeviceIconVisible(step > 1);

    ZRMXWizardPageNumberView* dots = mUi->pageNumberView;
    // Only step 0 hides the dots and only step 1 shows them; the other steps keep their visibility
    // and only move the current dot.
    switch (step)
    {
    case 0:
        dots->hide();
        break;
    case 1:
        dots->show();
        dots->setCurrentPage(0);
        break;
    case 2:
        dots->setCurrentPage(0);
        break;
    case 3:
    case 4:
        dots->setCurrentPage(1);
        break;
    case 5:
        dots->setCurrentPage(2);
        break;
    default:
        break;
    }
    // The step's highlight appears with the next paint.
    update();
}

void ZRMXFirstStartWizardOverlayView::setSelectOutputTextEnabled(bool enabled)
{
    ZRMXWizardStripPages::setTextEnabled(selectOutputPage(), enabled);
}

ZRMXFirstStartSelectOutputPage* ZRMXFirstStartWizardOverlayView::selectOutputPage() const
{
    // Index 1 of the stack is the select-output page, the one StackedPageOfStep gives for steps 1
    // and 2.
    return ZRMXWizardStripPages::asSelectOutputPage(mUi->stackedWidget->widget(1));
}

ZRMXFirstStartAddFirstChannelPage* ZRMXFirstStartWizardOverlayView::addFirstChannelPage() const
{
    return ZRMXWizardStripPages::asAddFirstChannelPage(mUi->stackedWidget->widget(2));
}

ZRMXFirstStartAllChannelsPage* ZRMXFirstStartWizardOverlayView::allChannelsPage() const
{
    return ZRMXWizardStripPages::asAllChannelsPage(mUi->stackedWidget->widget(3));
}

ZRMXChannelListView* ZRMXFirstStartWizardOverlayView::currentChannelListView() const
{
    // Only steps 3 and 4 show a channel list; every other step gives null.
    if (mStep == 3)
        return ZRMXWizardStripPages::channelListView(addFirstChannelPage());
    if (mStep == 4)
        return ZRMXWizardStripPages::channelListView(allChannelsPage());
    return nullptr;
}

OutputView* ZRMXFirstStartWizardOverlayView::currentLocalOutputView() const
{
    // Null on steps 0 and 5 (welcome and route audio) and on any out-of-range step.
    switch (mStep)
    {
    case 1:
    case 2:
        return ZRMXWizardStripPages::localOutputView(selectOutputPage());
    case 3:
        return ZRMXWizardStripPages::localOutputView(addFirstChannelPage());
    case 4:
        return ZRMXWizardStripPages::localOutputView(allChannelsPage());
    default:
        return nullptr;
    }
}

ZRMXFirstStartWelcomePage* ZRMXFirstStartWizardOverlayView::welcomePage() const
{
    return mUi->welcomePage;
}

ZRMXFirstStartRouteAudioPage* ZRMXFirstStartWizardOverlayView::routeAudioPage() const
{
    return mUi->routeAudioPage;
}

ZRQTSVGIconButton* ZRMXFirstStartWizardOverlayView::buttonBack() const
{
    return mUi->buttonBack;
}

ZRQTSVGIconButton* ZRMXFirstStartWizardOverlayView::buttonNext() const
{
    return mUi->buttonNext;
}

ZRMXWizardPageNumberView* ZRMXFirstStartWizardOverlayView::pageNumberView() const
{
    return mUi->pageNumberView;
}

QStackedWidget* ZRMXFirstStartWizardOverlayView::stackedWidget() const
{
    return mUi->stackedWidget;
}

void ZRMXFirstStartWizardOverlayView::paintEvent(QPaintEvent* event)
{
    // Runs on every paint until the step's highlight has been dismissed; a step without a target
    // returns early inside showStepHighlight.
    if (mHighlight != nullptr && mDismissedSteps.count(mStep) == 0)
        showStepHighlight();
    ZRMXOverlayView::paintEvent(event);
}

void ZRMXFirstStartWizardOverlayView::showStepHighlight()
{
    QWidget* target = nullptr;
    const char* file = nullptr;
    QPoint offset;
    // The animation's size, 32 by 32 from kHighlightSize, places it relative to the target.
    const int aw = mHighlight->width();
    const int ah = mHighlight->height();

    switch (mStep)
    {
    case 1:
    {
        OutputView* output = ZRMXWizardStripPages::localOutputView(selectOutputPage());
        target = output != nullptr ? output->devicePopoverButton() : nullptr;
        file = "wizard-highlight-rgb414141-48";
        if (target != nullptr)
            offset = QPoint(target->width() - aw, (target->height() - ah) / 2);
        break;
    }
    case 2:
        target = mUi->buttonNext;
        file = "wizard-highlight-rgb255255255-48";
        // Left of NEXT with a 3-pixel gap: x = -32 - 3 = -35, and a 40-pixel-high button gives y =
        // 4.
        offset = QPoint(-aw - 3, (target->height() - ah) / 2);
        break;
    case 3:
    {
        ZRMXInputPlaceholderView* placeholder =
            ZRMXWizardStripPages::placeholderAt(ZRMXWizardStripPages::channelListView(addFirstChannelPage()), 0);
        target = placeholder;
        file = "wizard-highlight-rgb292929-48";
        if (placeholder != nullptr)
        {
            // Centred between the channel number drawn on the empty slot
            // and the slot's right edge.
            const int tw = placeholder->width();
            const int th = placeholder->height();
            // With tw 100, text width 20 and aw 32: x = (20 + 300 - 64) / 4 = 64. With th 120,
            // bottom margin 20 and ah 32: y = (120 - 20 - 32) / 2 = 34.
            offset = QPoint((placeholder->addButtonTextWidth() + 3 * tw - 2 * aw) / 4,
                            (th - placeholder->bottomMargin() - ah) / 2);
        }
        break;
    }
    case 5:
        target = mUi->routeAudioPage->labelSoundSettings();
        file = "wizard-highlight-rgb255255255-48";
        if (target != nullptr)
            offset = QPoint(target->width() + 3, (target->height() - ah) / 2);
        break;
    // Steps 0 and 4 have no highlight.
    default:
        break;
    }
    // A lookup that gave null, or a step without a highlight, leaves nothing to show.
    if (target == nullptr || file == nullptr)
        return;
    mHighlight->setMovieFile(HighlightFile(file));
    mHighlight->showHighlight(target, offset, 0);
}
