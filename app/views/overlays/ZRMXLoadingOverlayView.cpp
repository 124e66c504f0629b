/*
 * Builds the loading overlay from its form with the shared fonts, microphone picture and link
 * buttons, and puts a GIF movie on the waveform label in place of the waveform. showOverlay()
 * sizes and starts the movie. The movie's finished signal calls restartAnimation(), which starts
 * the movie again unless a restart is already running. The destructor cuts that connection before
 * it stops the movie.
 */
#include "ZRMXLoadingOverlayView.h"

#include "ui_ZRMXLoadingOverlayView.h"

#include "TervaneHelper.h"
#include "ZRQTSafeConnect.h"

#include <QMovie>

ZRMXLoadingOverlayView::ZRMXLoadingOverlayView(QWidget* parent)
    : ZRMXOverlayView(parent), mUi(new Ui::ZRMXLoadingOverlayView)
{
    mUi->setupUi(this);
    customizeButtonsLayout(mUi->buttonsLayout);
    setHeaderFont(mUi->labelMessageHeader);
    setBodyFont(mUi->labelMessageBody);
    setMicrophoneImage(mUi->labelMicImage);

    // The animation has one resolution. Its file plays once by itself; the
    // restart makes it loop.
    const std::string path = TervaneHelper::imageFilePath("loadingEngineAnimation", ":/images", "gif");
    // The movie is made a child of the overlay.
    mMovie = new QMovie(QString::fromStdString(path), QByteArray(), this);
    mUi->labelWaveImage->setMovie(mMovie);
    mRestartConnection =
        ZRQTSafeConnect::connect(mMovie, &QMovie::finished, this, &ZRMXLoadingOverlayView::restartAnimation);

    connectLinkButtons(mUi->buttonSupport, mUi->buttonVisitWebsite);
}

ZRMXLoadingOverlayView::~ZRMXLoadingOverlayView()
{
    if (mMovie != nullptr)
    {
        // The connection is cut before stop(), so stopping cannot reach restartAnimation().
        QObject::disconnect(mRestartConnection);
        mMovie->stop();
        delete mMovie;
        mMovie = nullptr;
    }
    delete mUi;
}

void ZRMXLoadingOverlayView::showOverlay()
{
    ZRMXOverlayView::showOverlay();
    if (mMovie != nullptr)
    {
        // The scaled size is set before start(), so the first frame is already drawn at 81 x 55.
        mMovie->setScaledSize(QSize(81, 55));
        mMovie->start();
    }
}

void ZRMXLoadingOverlayView::restartAnimation()
{
    if (mMovie == nullptr || mRestarting)
        return;
    mRestarting = true;
    mMovie->start();
    // The flag is cleared once start() returns, so only a finished report from inside this start()
    // is dropped and later ones restart normally.
    mRestarting = false;
}
