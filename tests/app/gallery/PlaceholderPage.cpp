// The page "placeholder": the channel row with two strips and three empty
// slots after them, at rest, highlighted (kept) and at rest again.

#include "GalleryPage.h"

#include "ZRMXHorizontalScrollableWidgetList.h"
#include "ZRMXInputPlaceholderView.h"
#include "ZRMXStyle.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace
{

// Ignores its arguments: two label strips stand in for channels, and three placeholder slots fill
// the rest of the channel row.
QWidget* PlaceholderPage(const QStringList&)
{
    auto* window = new QWidget;
    window->setWindowTitle(QStringLiteral("Input placeholder"));
    // The style sheet's rules can select this widget by its object name, and WA_StyledBackground
    // lets a plain QWidget paint the background the style sheet gives it.
    window->setObjectName(QStringLiteral("centralWidget"));
    window->setStyleSheet(ZRMXStyle::mainWindowStyleSheet());
    window->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 16, 0, 16);

    auto* row = new ZRMXHorizontalScrollableWidgetList(window);
    row->setBackgroundColor(ZRMXStyle::darkColor());
    for (const char* name : {"System", "Game"})
    {
        auto* strip = new QLabel(QLatin1String(name));
        strip->setObjectName(QStringLiteral("strip"));
        strip->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        strip->setStyleSheet(QStringLiteral("QLabel#strip { background: %1; border-radius: 4px; padding-top: 12px }")
                                 .arg(ZRMXStyle::panelBackgroundColor().name()));
        strip->setFixedSize(143, 240);
        row->addWidget(strip);
    }
    // The slots take channel indices 3 to 5, so their numbers follow the two strips. Only slot 4,
    // the middle one, is highlighted and kept so; slots 3 and 5 stay at rest with hover enabled.
    for (int index = 3; index <= 5; ++index)
    {
        auto* slot = new ZRMXInputPlaceholderView();
        slot->setFixedHeight(248);
        slot->setChannelIndex(index);
        slot->setHoverEnabled(true);
        if (index == 4)
        {
            slot->setKeepHighlighted(true);
            slot->setHighlighted(true);
        }
        row->addWidget(slot);
    }
    layout->addWidget(row);

    window->resize(820, 300);
    mixora::gallery::PlaceWindow(window, 20, 20);
    return window;
}

} // namespace

MIXORA_GALLERY_PAGE("placeholder", PlaceholderPage)
