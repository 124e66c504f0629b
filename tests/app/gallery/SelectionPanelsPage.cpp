// The page "selection-panels": the choice panels in their popovers below the
// control that opens them. Without an argument (or with "output") the
// monitor mix's output panel below its strip's device button, the
// headphones checked and the computer's devices after a separator;
// "add-input" the add-input panel below an empty slot's add button, the
// virtual channels first and the devices after a separator, without check
// marks; "input-selection" a channel's panel below its name button, with
// the name field, the remove button and the channel's input checked.

#include "GalleryPage.h"

#include "InputMixerSelectionView.h"
#include "LocalMixOutputSelectionView.h"
#include "SelectionListViewModel.h"
#include "ZRMXAddInputMixerView.h"
#include "ZRMXPopoverView.h"
#include "ZRMXStyle.h"

#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace
{

struct GalleryRow
{
    const char* text;
    bool separator;
    const char* iconName;
};

std::shared_ptr<SelectionListViewModel> GalleryList(std::initializer_list<GalleryRow> rows)
{
    auto list = std::make_shared<SelectionListViewModel>();
    for (const GalleryRow& row : rows)
    {
        SelectionListItem item;
        item.text = QString::fromUtf8(row.text);
        item.separator = row.separator;
        item.iconName = QLatin1String(row.iconName);
        item.id = row.text;
        list->appendRow(item);
    }
    return list;
}

// The virtual channels and the devices, as an input list shows them.
std::shared_ptr<SelectionListViewModel> InputRows()
{
    return GalleryList({{"System", false, "inputDevice_virtual.svg"},
                        {"Music", false, "inputDevice_virtual.svg"},
                        {"Browser", false, "inputDevice_virtual.svg"},
                        {"Voice Chat", false, "inputDevice_virtual.svg"},
                        {"SFX", false, "inputDevice_virtual.svg"},
                        {"Aux 2", false, "inputDevice_virtual.svg"},
                        {"Microphone (USB Camera Audio)", true, "icons-16-x-16-inputs-aux.svg"},
                        {"Line In (High Definition Audio Device)", false, "icons-16-x-16-inputs-aux.svg"}});
}

QWidget* SelectionPanelsPage(const QStringList& arguments)
{
    const QString kind = arguments.isEmpty() ? QStringLiteral("output") : arguments.first();
    auto* window = new QWidget;
    window->setWindowTitle(QStringLiteral("Selection panels"));
    window->setObjectName(QStringLiteral("centralWidget"));
    window->setStyleSheet(ZRMXStyle::mainWindowStyleSheet());
    window->setAttribute(Qt::WA_StyledBackground);

    std::shared_ptr<SelectionListViewModel> list;
    QWidget* panel = nullptr;
    QPushButton* anchor = nullptr;
    std::function<void()> focus;
    if (kind == QLatin1String("add-input"))
    {
        anchor = new QPushButton(QStringLiteral("+"), window);
        anchor->setGeometry(200, 20, 40, 40);
        list = InputRows();
        auto* addInput = new ZRMXAddInputMixerView();
        addInput->setModel(list);
        panel = addInput;
        focus = [addInput] { addInput->setFocus(); };
    }
    else if (kind == QLatin1String("input-selection"))
    {
        anchor = new QPushButton(QStringLiteral("Music"), window);
        anchor->setGeometry(60, 20, 143, 28);
        list = InputRows();
        auto* selection = new InputMixerSelectionView();
        selection->setModel(list);
        // The channel's input checked, as its view model fills the panel.
        list->checkById("Music");
        selection->setName(QStringLiteral("Tunes"));
        selection->setDefaultName(QStringLiteral("Music"));
        selection->connectListSelection(true);
        panel = selection;
        focus = [selection] { selection->focusList(Qt::PopupFocusReason); };
    }
    else
    {
        anchor = new QPushButton(QStringLiteral("Headphones"), window);
        anchor->setGeometry(220, 20, 160, 28);
        list = GalleryList({{"Microphone headphones", false, "icons-24-x-24-outputs-device.svg"},
                            {"Speakers (High Definition Audio)", true, "monitorOutputPopover_speakers.svg"},
                            {"Monitor (DisplayPort)", false, "monitorOutputPopover_speakers.svg"},
                            {"USB Headset", false, "icons-24-x-24-outputs-device.svg"}});
        list->setCheckedRow(0);
        auto* output = new LocalMixOutputSelectionView();
        output->setModel(list);
        panel = output;
        focus = [output] { output->focusList(); };
    }
    // The list lives as long as the window.
    QObject::connect(window, &QObject::destroyed, [list]() mutable { list.reset(); });

    auto* popover = new ZRMXPopoverView(window);
    popover->setContentWidget(panel);
    popover->setDirection(ZRQTPopup::DirectionBelow);
    QTimer::singleShot(300, window,
                       [popover, anchor, focus]
                       {
                           popover->showAt(anchor);
                           focus();
                       });

    window->resize(600, 440);
    mixora::gallery::PlaceWindow(window, 20, 20);
    return window;
}

} // namespace

MIXORA_GALLERY_PAGE("selection-panels", SelectionPanelsPage)
