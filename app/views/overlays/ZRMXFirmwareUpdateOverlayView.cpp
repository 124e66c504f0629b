/*
 * Builds the firmware-update overlay from its designer form and dresses it with the shared header
 * and body fonts, microphone and waveform pictures and the two help-link buttons. It has no
 * signals of its own.
 */
#include "ZRMXFirmwareUpdateOverlayView.h"

#include "ui_ZRMXFirmwareUpdateOverlayView.h"

ZRMXFirmwareUpdateOverlayView::ZRMXFirmwareUpdateOverlayView(QWidget* parent)
    : ZRMXOverlayView(parent), mUi(new Ui::ZRMXFirmwareUpdateOverlayView)
{
    mUi->setupUi(this);
    customizeButtonsLayout(mUi->buttonsLayout);
    setHeaderFont(mUi->labelMessageHeader);
    setBodyFont(mUi->labelMessageBody);
    setMicrophoneImage(mUi->labelMicImage);
    setWaveImage(mUi->labelWaveImage);
    connectLinkButtons(mUi->buttonSupport, mUi->buttonVisitWebsite);
}

ZRMXFirmwareUpdateOverlayView::~ZRMXFirmwareUpdateOverlayView()
{
    delete mUi;
}
