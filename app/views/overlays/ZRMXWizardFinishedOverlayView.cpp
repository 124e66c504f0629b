/*
 * Builds the wizard-finished overlay from its form, styles its button blue and sends the button's
 * click out as completeClicked through emitOwnSignal. It uses none of the base's fonts, pictures
 * or link buttons. It paints a translucent dark fill in place of the base's white page.
 */
#include "ZRMXWizardFinishedOverlayView.h"

#include "ui_ZRMXWizardFinishedOverlayView.h"

#include "ZRMXStyle.h"
#include "ZRQTSafeConnect.h"

#include <QPainter>

ZRMXWizardFinishedOverlayView::ZRMXWizardFinishedOverlayView(QWidget* parent)
    : ZRMXOverlayView(parent), mUi(new Ui::ZRMXWizardFinishedOverlayView)
{
    mUi->setupUi(this);
    ZRMXStyle::applyBlueButtonStyle(mUi->missionCompleteButton);
    ZRQTSafeConnect::connect(mUi->missionCompleteButton, &QPushButton::clicked, this,
                             [this] { emitOwnSignal(&ZRMXWizardFinishedOverlayView::completeClicked); });
}

ZRMXWizardFinishedOverlayView::~ZRMXWizardFinishedOverlayView()
{
    delete mUi;
}

void ZRMXWizardFinishedOverlayView::showOverlay()
{
    // This adds nothing to the base behaviour.
    ZRMXOverlayView::showOverlay();
}

void ZRMXWizardFinishedOverlayView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // With alpha 153 of 255, the host shows through. This works because the base constructor
    // turned off the system background.
    painter.fillRect(rect(), QColor(0, 0, 0, 153));
}
