// The page "selection-panels": the monitor mix's output panel in a popover
// below its strip's device button, the headphones checked and the computer's
// devices after a separator.

#include "GalleryPage.h"

#include "LocalMixOutputSelectionView.h"
#include "SelectionListViewModel.h"
#include "ZRMXPopoverView.h"
#include "ZRMXStyle.h"

#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <memory>

namespace
{

QWidget* SelectionPanelsPage(const QStringList&)
{
    auto* window = new QWidget;
    window->setWindowTitle(QStringLiteral("Selection panels"));
    window->setObjectName(QStringLiteral("centralWidget"));
    window->setStyleSheet(ZRMXStyle::mainWindowStyleSheet());
    window->setAttribute(Qt::WA_StyledBackground);

    auto* anchor = new QPushButton(QStringLiteral("Headphones"), window);
    anchor->setGeometry(220, 20, 160, 28);

    // The list lives as long as the window.
    auto list = std::make_shared<SelectionListViewModel>();
    const struct
    {
        const char* text;
        bool separator;
    } rows[] = {{"Microphone headphones", false},
                {"Speakers (High Definition Audio)", true},
                {"Monitor (DisplayPort)", false},
                {"USB Headset", false}};
    for (const auto& row : rows)
    {
        SelectionListItem item;
        item.text = QLatin1String(row.text);
        item.separator = row.separator;
        item.iconName = QStringLiteral("icons-24-x-24-outputs-device.svg");
        item.id = row.text;
        list->appendRow(item);
    }
    list->setCheckedRow(0);
    QObject::connect(window, &QObject::destroyed, [list]() mutable { list.reset(); });

    auto* panel = new LocalMixOutputSelectionView();
    panel->setModel(list);
    auto* popover = new ZRMXPopoverView(window);
    popover->setContentWidget(panel);
    popover->setDirection(1);
    QTimer::singleShot(300, window,
                       [popover, anchor, panel]
                       {
                           popover->showAt(anchor);
                           panel->focusList();
                       });

    window->resize(600, 380);
    mixora::gallery::PlaceWindow(window, 20, 20);
    return window;
}

} // namespace

MIXORA_GALLERY_PAGE("selection-panels", SelectionPanelsPage)
