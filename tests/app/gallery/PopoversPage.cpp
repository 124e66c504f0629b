// The page "popovers": device popups as the channel strips and the output
// strip show them (short, long and elided names, icons on their channel
// colours), the channel row with its spacing, and a popover open below one
// of the name buttons.

#include "GalleryPage.h"

#include "ZRMXAudioDevicePopup.h"
#include "ZRMXHorizontalScrollableWidgetList.h"
#include "ZRMXPopoverButton.h"
#include "ZRMXPopoverView.h"
#include "ZRMXStyle.h"
#include "ZRQTSVGIconDescription.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace
{

ZRQTSVGIconDescription ChannelIcon(const char* file)
{
    ZRQTSVGIconDescription icon(QLatin1String(file), false);
    ZRMXStyle::channelIconColors(icon);
    return icon;
}

// A channel strip's frame with its device popup at the top.
QWidget* Strip(const QString& name, const char* icon, const QColor& colour, ZRMXAudioDevicePopup** popupOut = nullptr)
{
    auto* strip = new QWidget();
    strip->setObjectName(QStringLiteral("strip"));
    strip->setStyleSheet(QStringLiteral("QWidget#strip { background: %1; border-radius: 4px }")
                             .arg(ZRMXStyle::panelBackgroundColor().name()));
    strip->setAttribute(Qt::WA_StyledBackground);
    strip->setFixedSize(143, 220);
    auto* layout = new QVBoxLayout(strip);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* popup = new ZRMXAudioDevicePopup(strip);
    popup->disableRemoveButton();
    popup->setName(name);
    popup->setIcon(ChannelIcon(icon), colour, QSize(16, 16));
    layout->addWidget(popup);
    layout->addStretch(1);
    if (popupOut != nullptr)
        *popupOut = popup;
    return strip;
}

QWidget* PopoversPage(const QStringList&)
{
    auto* window = new QWidget;
    window->setWindowTitle(QStringLiteral("Popovers"));
    window->setObjectName(QStringLiteral("centralWidget"));
    window->setStyleSheet(ZRMXStyle::mainWindowStyleSheet());
    window->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 16, 0, 16);
    layout->setSpacing(16);

    auto* heading = new QLabel(QStringLiteral("INPUTS"), window);
    heading->setContentsMargins(16, 0, 0, 0);
    layout->addWidget(heading);

    // The channel row: 16 px before the first strip, 8 px between strips.
    auto* row = new ZRMXHorizontalScrollableWidgetList(window);
    row->setBackgroundColor(ZRMXStyle::darkColor());
    row->setFixedHeight(230);
    ZRMXAudioDevicePopup* anchorPopup = nullptr;
    row->addWidget(Strip(QStringLiteral("System"), "inputs-system.svg", ZRMXStyle::channelColorIndigo()));
    row->addWidget(Strip(QStringLiteral("Game"), "inputs-game.svg", ZRMXStyle::channelColorGreen(), &anchorPopup));
    row->addWidget(Strip(QStringLiteral("Headset Microphone (Wireless Controller)"), "inputs-aux.svg",
                         ZRMXStyle::channelColorTurquoise()));
    row->addWidget(Strip(QStringLiteral("Tessel Microphone"), "inputs-mic.svg", ZRMXStyle::channelColorBlue()));
    layout->addWidget(row);

    // The output strip's popup: dark, the name at the left, a 24 px icon.
    auto* output = new ZRMXAudioDevicePopup(window);
    output->disableRemoveButton();
    output->setBackgroundColor(ZRMXStyle::darkColor());
    output->setNameAlignment(Qt::AlignLeft);
    output->setName(QStringLiteral("Speakers (High Definition Audio Device)"));
    ZRQTSVGIconDescription speaker(QStringLiteral("monitorOutputPopover_speakers.svg"), false);
    ZRMXStyle::singleIconColor(speaker, QColor(200, 200, 200));
    output->setIcon(speaker, QColor(), QSize(24, 24));
    output->setFixedWidth(300);
    auto* outputs = new QWidget(window);
    outputs->setObjectName(QStringLiteral("outputs"));
    outputs->setStyleSheet(
        QStringLiteral("QWidget#outputs { background: %1 }").arg(ZRMXStyle::panelBackgroundColor().name()));
    outputs->setAttribute(Qt::WA_StyledBackground);
    auto* outputsLayout = new QVBoxLayout(outputs);
    outputsLayout->setContentsMargins(16, 12, 16, 12);
    outputsLayout->addWidget(output);
    // A disabled name button for its greyed arrow and text.
    auto* disabled = new ZRMXAudioDevicePopup(outputs);
    disabled->disableRemoveButton();
    disabled->setName(QStringLiteral("Disabled device"));
    disabled->nameButton()->setEnabled(false);
    disabled->setFixedWidth(300);
    outputsLayout->addWidget(disabled);
    layout->addWidget(outputs);
    layout->addStretch(1);

    // A popover below the second strip's name button.
    auto* popover = new ZRMXPopoverView(window);
    auto* content = new QWidget();
    content->setFixedWidth(220);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    for (const char* text : {"Mixora System", "Mixora Music", "Mixora Game", "Tessel Microphone"})
        contentLayout->addWidget(new QLabel(QLatin1String(text), content));
    popover->setContentWidget(content);
    popover->setDirection(1);
    QTimer::singleShot(300, window, [popover, anchorPopup] { popover->showAt(anchorPopup->nameButton()); });

    window->resize(760, 560);
    mixora::gallery::PlaceWindow(window, 20, 20);
    return window;
}

} // namespace

MIXORA_GALLERY_PAGE("popovers", PopoversPage)
