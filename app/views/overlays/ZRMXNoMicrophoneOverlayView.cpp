/*
 * Builds the no-microphone overlay from its designer form and applies the shared fonts, microphone
 * and waveform pictures and the support and website link buttons of ZRMXOverlayView.
 */
#include "ZRMXNoMicrophoneOverlayView.h"

#include "ui_ZRMXNoMicrophoneOverlayView.h"

ZRMXNoMicrophoneOverlayView::ZRMXNoMicrophoneOverlayView(QWidget* parent)
    : ZRMXOverlayView(parent), mUi(new Ui::ZRMXNoMicrophoneOverlayView)
{
    mUi->setupUi(this);
    customizeButtonsLayout(mUi->buttonsLayout);
    setHeaderFont(mUi->labelMessageHeader);
    setBodyFont(mUi->labelMessageBody);
    setMicrophoneImage(mUi->labelMicImage);
    setWaveImage(mUi->labelWaveImage);
    connectLinkButtons(mUi->buttonSupport, mUi->buttonVisitWebsite);
}

ZRMXNoMicrophoneOverlayView::~ZRMXNoMicrophoneOverlayView()
{
    delete mUi;
}
