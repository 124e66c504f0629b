/*
 * Builds the route-audio page and loads its picture. The sound-settings label becomes a text link:
 * the page filters the label's events and restyles its colour from them.
 */
#include "ZRMXFirstStartRouteAudioPage.h"

#include "ui_ZRMXFirstStartRouteAudioPage.h"

#include "TervaneHelper.h"
#include "ZRMXStyle.h"
#include "ZRMXViewHelpers.h"

#include <QEvent>
#include <QPixmap>

ZRMXFirstStartRouteAudioPage::ZRMXFirstStartRouteAudioPage(QWidget* parent)
    : QWidget(parent), mUi(new Ui::ZRMXFirstStartRouteAudioPage)
{
    mUi->setupUi(this);
    // Starts dark, the same colour the filter restores on Leave.
    setLinkColor(ZRMXStyle::darkColor());
    mUi->labelSoundSettings->installEventFilter(this);
    const std::string path =
        TervaneHelper::imageFilePathForWidget(this, "windows_route_app_audio", ZRMXStyle::kImagesFolder, "png");
    // A path that names no readable image gives a null pixmap, so the label then shows no picture.
    mUi->labelImage->setPixmap(QPixmap(QString::fromStdString(path)));
}

ZRMXFirstStartRouteAudioPage::~ZRMXFirstStartRouteAudioPage()
{
    delete mUi;
}

QLabel* ZRMXFirstStartRouteAudioPage::labelHeader() const
{
    return mUi->labelHeader;
}

QLabel* ZRMXFirstStartRouteAudioPage::labelMessage() const
{
    return mUi->labelMessage;
}

QLabel* ZRMXFirstStartRouteAudioPage::labelSoundSettings() const
{
    return mUi->labelSoundSettings;
}

bool ZRMXFirstStartRouteAudioPage::eventFilter(QObject* watched, QEvent* event)
{
    // Only the link is handled; any other watched object goes straight to the base filter.
    if (watched != mUi->labelSoundSettings)
        return QWidget::eventFilter(watched, event);

    switch (event->type())
    {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        setLinkColor(ZRMXStyle::darkColor());
        emit clickedSoundSettings();
        break;
    case QEvent::Leave:
        setLinkColor(ZRMXStyle::darkColor());
        break;
    // Release and Enter both leave the mouse over the link, so both set the hover grey; a press
    // turns the link dark until the release.
    case QEvent::MouseButtonRelease:
    case QEvent::Enter:
        setLinkColor(ZRMXStyle::midGreyColor());
        break;
    default:
        break;
    }
    // Gets each event of the link after the colour change, whatever its type.
    ZRMXViewHelpers::updateHandCursor(mUi->labelSoundSettings, event);
    // The base filter's result lets the label still receive the event.
    return QWidget::eventFilter(watched, event);
}

void ZRMXFirstStartRouteAudioPage::setLinkColor(const QColor& color)
{
    mUi->labelSoundSettings->setStyleSheet(QStringLiteral("QLabel { color: %1 }").arg(color.name()));
}
