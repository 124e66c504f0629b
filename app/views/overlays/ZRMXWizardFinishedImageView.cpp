/*
 * Paints the wizard-finished picture. It loads the picture at paint time and keeps it as a QIcon,
 * along with the density it was loaded for. setPictureLoadObserver() stores a function pointer in
 * a file-level variable that all instances share, and paintEvent() calls it with each path it
 * loads.
 */
#include "ZRMXWizardFinishedImageView.h"

#include "TervaneHelper.h"
#include "ZRQTRenderHints.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>

namespace
{
// One observer for every instance; it is null until one is set.
ZRMXWizardFinishedImageView::PictureLoadObserver s_pictureLoadObserver = nullptr;
}

ZRMXWizardFinishedImageView::ZRMXWizardFinishedImageView(QWidget* parent) : QWidget(parent) {}

ZRMXWizardFinishedImageView::~ZRMXWizardFinishedImageView() = default;

void ZRMXWizardFinishedImageView::setPictureLoadObserver(PictureLoadObserver observer)
{
    s_pictureLoadObserver = observer;
}

void ZRMXWizardFinishedImageView::paintEvent(QPaintEvent*)
{
    // For example, a ratio of 1.0 gives false and 1.25 or 2.0 give true, so a move between 1.25
    // and 2.0 keeps the cached picture.
    const bool highResolution = devicePixelRatioF() > 1.0;
    if (!mPicture || mPictureIsHighResolution != highResolution)
    {
        const QString path = QString::fromStdString(
            TervaneHelper::imageFilePathForScale("MissionComplete", ":/images", "png", highResolution));
        // The observer is called before the load, with the path about to be read.
        if (s_pictureLoadObserver != nullptr)
            s_pictureLoadObserver(path);
        mPicture = std::make_unique<QIcon>(QPixmap(path));
        mPictureIsHighResolution = highResolution;
    }

    QPainter painter(this);
    painter.setRenderHints(ZRQTRenderHints);
    mPicture->paint(&painter, rect(), Qt::AlignCenter, QIcon::Normal, QIcon::Off);
}
