// The page "stream-mix-help": the stream-mix strip's device button with the
// help popover open below it, as the stream-mix help view model shows it.

#include "GalleryPage.h"

#include "ZRMXAudioDevicePopup.h"
#include "ZRMXPopoverButton.h"
#include "ZRMXStreamMixHelpViewModel.h"
#include "ZRMXStyle.h"
#include "ZRQTSVGIconDescription.h"

#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace
{

QWidget* StreamMixHelpPage(const QStringList&)
{
    auto* window = new QWidget;
    window->setWindowTitle(QStringLiteral("Stream-mix help"));
    window->setObjectName(QStringLiteral("centralWidget"));
    window->setStyleSheet(ZRMXStyle::mainWindowStyleSheet());
    window->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(40, 40, 40, 40);

    auto* strip = new QWidget(window);
    strip->setObjectName(QStringLiteral("outputStrip"));
    strip->setStyleSheet(
        QStringLiteral("QWidget#outputStrip { background: %1 }").arg(ZRMXStyle::panelBackgroundColor().name()));
    strip->setAttribute(Qt::WA_StyledBackground);
    strip->setFixedWidth(320);
    auto* stripLayout = new QVBoxLayout(strip);
    stripLayout->setContentsMargins(16, 12, 16, 12);
    auto* device = new ZRMXAudioDevicePopup(strip);
    device->disableRemoveButton();
    device->setBackgroundColor(ZRMXStyle::darkColor());
    device->setNameAlignment(Qt::AlignLeft);
    device->setName(QStringLiteral("Mixora (Stream)"));
    ZRQTSVGIconDescription stream(QStringLiteral("output-stream.svg"), false);
    ZRMXStyle::singleIconColor(stream, QColor(0xc8, 0xc8, 0xc8));
    device->setIcon(stream, QColor(), QSize(24, 24));
    stripLayout->addWidget(device);
    stripLayout->addStretch(1);
    strip->setFixedHeight(120);
    layout->addWidget(strip, 0, Qt::AlignLeft | Qt::AlignTop);
    layout->addStretch(1);

    // The view model lives as long as the window; the window's deletion
    // takes the popover (and the help view in it) first.
    auto* viewModel = new ZRMXStreamMixHelpViewModel(window);
    viewModel->setParent(window);
    QTimer::singleShot(300, window, [viewModel, device] { viewModel->showPopover(device->nameButton()); });

    window->resize(560, 460);
    mixora::gallery::PlaceWindow(window, 20, 20);
    return window;
}

} // namespace

MIXORA_GALLERY_PAGE("stream-mix-help", StreamMixHelpPage)
