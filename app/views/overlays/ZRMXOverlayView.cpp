/*
 * Implements the overlay base. The constructor and event() keep an event filter on the current
 * parent, and eventFilter() copies the parent's new size and raises the overlay again when the
 * parent gets a child. The two background attributes leave all drawing to paintEvent(), so a
 * subclass can replace the white fill. The form helpers set fonts and pictures on labels and wire
 * the link buttons through ConnectClick. A click then reaches openSupportLink() or
 * openWebsiteLink(), and openUrl() passes only http and https addresses to the desktop.
 */
#include "ZRMXOverlayView.h"

#include "TervaneHelper.h"
#include "ZRMXAppConstants.h"
#include "ZRMXStyle.h"
#include "ZRMXUpdateManager.h"
#include "ZRQTSafeConnect.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QResizeEvent>
#include <QSvgRenderer>
#include <QUrl>

namespace
{

const char* const kImagesDirectory = ":/images";

// Connects a button's click to an overlay operation; the connection ends with
// the button, and an overlay gone first is not called.
void ConnectClick(QObject* object, ZRMXOverlayView* overlay, void (ZRMXOverlayView::*open)())
{
    // A null object is skipped without a log entry; only an object that is not a button is logged.
    if (object == nullptr)
        return;
    auto* button = qobject_cast<QAbstractButton*>(object);
    if (button == nullptr)
    {
        ZRQTSafeConnect::LogQString(QStringLiteral("SafeConnection failed"));
        return;
    }
    // The lambda holds a QPointer, so a click after the overlay is gone finds it null. The button
    // is the connection's context object, so the connection lasts as long as the button.
    QPointer<ZRMXOverlayView> guard(overlay);
    ZRQTSafeConnect::connect(button, &QAbstractButton::clicked, button,
                             [guard, open]
                             {
                                 if (guard)
                                     (guard.data()->*open)();
                             });
}

} // namespace

ZRMXOverlayView::ZRMXOverlayView(QWidget* parent) : QWidget(parent)
{
    // With no system background and a translucent one, Qt fills nothing first, and paintEvent()
    // alone decides what appears.
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    if (parent != nullptr)
    {
        // This filter is what lets the parent's resize and child-added events reach eventFilter().
        parent->installEventFilter(this);
        // raise() puts the overlay above the siblings that already exist.
        raise();
    }
}

ZRMXOverlayView::~ZRMXOverlayView() = default;

void ZRMXOverlayView::showOverlay()
{
    show();
}

void ZRMXOverlayView::setMicrophoneImage(QLabel* label)
{
    if (label == nullptr)
        return;
    const std::string path = TervaneHelper::imageFilePathForWidget(this, "microphone", kImagesDirectory, "png");
    label->setPixmap(QPixmap(QString::fromStdString(path)));
}

void ZRMXOverlayView::setWaveImage(QLabel* label)
{
    if (label == nullptr)
        return;
    // A label of empty size gives a null pixmap. It is set as it is, which clears the label, and
    // nothing is rendered.
    QPixmap pixmap(label->size());
    if (!pixmap.isNull())
    {
        // A new QPixmap has undefined contents, so it is cleared to transparent before the SVG is
        // drawn.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        QSvgRenderer renderer(QStringLiteral(":/images/waveForm.svg"));
        // If the SVG cannot be loaded, the label gets the blank transparent pixmap.
        if (renderer.isValid())
            renderer.render(&painter, QRectF(pixmap.rect()));
    }
    label->setPixmap(pixmap);
}

void ZRMXOverlayView::setHeaderFont(QWidget* widget, int pixelSize)
{
    if (widget == nullptr)
        return;
    // For example, pixelSize 0 or -5 gives the style's overlay header size, and 22 gives 22.
    const int size = pixelSize <= 0 ? ZRMXStyle::overlayHeaderFontSize() : pixelSize;
    const QString rule = QStringLiteral("QLabel#%1{font-family: %2;font-weight: bold;font-size: %3px}")
                             .arg(widget->objectName(), ZRMXStyle::headerFontFamily(), QString::number(size));
    widget->setStyleSheet(widget->styleSheet() + QLatin1Char(' ') + rule);
}

void ZRMXOverlayView::setBodyFont(QWidget* widget, int pixelSize)
{
    if (widget == nullptr)
        return;
    QFont font;
    // For an int, below 1 is the same test as the header font's 0 or less. A fresh QFont keeps the
    // default family; only the pixel size is set.
    font.setPixelSize(pixelSize < 1 ? ZRMXStyle::overlayBodyFontSize() : pixelSize);
    widget->setFont(font);
}

void ZRMXOverlayView::customizeButtonsLayout(QBoxLayout*) {}

void ZRMXOverlayView::connectLinkButtons(QObject* supportButton, QObject* websiteButton)
{
    ConnectClick(supportButton, this, &ZRMXOverlayView::openSupportLink);
    ConnectClick(websiteButton, this, &ZRMXOverlayView::openWebsiteLink);
}

void ZRMXOverlayView::openSupportLink()
{
    openUrl(QString::fromStdString(ZRMXUpdateManager::helpLinkUrl(kZRMXHelpKeyNoMicrophoneHelp.toStdString())));
}

void ZRMXOverlayView::openWebsiteLink()
{
    openUrl(QString::fromStdString(ZRMXUpdateManager::helpLinkUrl(kZRMXHelpKeyNoMicrophoneWebsite.toStdString())));
}

void ZRMXOverlayView::openUrl(const QString& url)
{
    // TolerantMode lets loosely typed text parse. The checks below decide whether it is opened.
    const QUrl address(url, QUrl::TolerantMode);
    if (!address.isValid() || address.isLocalFile())
        return;
    const QString scheme = address.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return;
    QDesktopServices::openUrl(address);
}

bool ZRMXOverlayView::event(QEvent* event)
{
    switch (event->type())
    {
    // This event arrives while the old parent is still set, so the filter can still be removed
    // from it.
    case QEvent::ParentAboutToChange:
        if (QWidget* oldParent = parentWidget())
            oldParent->removeEventFilter(this);
        break;
    // This event arrives after the new parent is set. A null new parent leaves nothing watched.
    case QEvent::ParentChange:
        if (QWidget* newParent = parentWidget())
        {
            newParent->installEventFilter(this);
            raise();
        }
        break;
    default:
        break;
    }
    // Both cases only observe; every event still reaches QWidget::event.
    return QWidget::event(event);
}

bool ZRMXOverlayView::eventFilter(QObject* watched, QEvent* event)
{
    // Only events of the current parent count; events of any other watched object pass untouched.
    if (watched == parent())
    {
        // Only the size follows the parent; the position stays, so the overlay covers the parent
        // only while it sits at 0,0.
        if (event->type() == QEvent::Resize)
            resize(static_cast<QResizeEvent*>(event)->size());
        else if (event->type() == QEvent::ChildAdded)
            raise();
    }
    return QObject::eventFilter(watched, event);
}

void ZRMXOverlayView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The opaque white takes the place of the background that the attributes above left unpainted.
    painter.fillRect(rect(), ZRMXStyle::whiteColor());
}
