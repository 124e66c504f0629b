/*
 * Builds the broken-microphone overlay from its designer form and dresses it with the shared
 * fonts, microphone and waveform pictures and link buttons of ZRMXOverlayView. A click on the
 * repair button becomes repairActionTriggered.
 */
#include "ZRMXBrokenMicOverlayView.h"

#include "ui_ZRMXBrokenMicOverlayView.h"

#include "ZRQTSafeConnect.h"

ZRMXBrokenMicOverlayView::ZRMXBrokenMicOverlayView(QWidget* parent)
    : ZRMXOverlayView(parent), mUi(new Ui::ZRMXBrokenMicOverlayView)
{
    // setupUi must run first, because every call below reads widgets from the form.
    mUi->setupUi(this);
    customizeButtonsLayout(mUi->buttonsLayout);
    setHeaderFont(mUi->labelMessageHeader);
    setBodyFont(mUi->labelMessageBody);
    setMicrophoneImage(mUi->labelMicImage);
    setWaveImage(mUi->labelWaveImage);
    connectLinkButtons(mUi->buttonSupport, mUi->buttonVisitWebsite);
    // The signal goes out through emitOwnSignal so that isDeliveringOwnSignal() is true while its
    // receivers run.
    ZRQTSafeConnect::connect(mUi->repairButton, &QPushButton::clicked, this,
                             [this] { emitOwnSignal(&ZRMXBrokenMicOverlayView::repairActionTriggered); });
}

ZRMXBrokenMicOverlayView::~ZRMXBrokenMicOverlayView()
{
    delete mUi;
}
