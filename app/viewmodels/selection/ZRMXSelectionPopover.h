#pragma once

// The popover of the selection view models: a fresh panel with a fresh list
// in a popover below its anchor, discarded once it is closed or replaced,
// and the input lists that offer the inputs no channel uses. GUI thread only.

#include "SelectionListViewModel.h"
#include "ZRMXEngineHelpers.h"
#include "ZRMXPopoverView.h"
#include "ZRMXViewHelpers.h"
#include "ZRQTSafeConnect.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

namespace ZRMXSelectionPopover
{

// Forgets the popover and deletes it: at once, or from the event loop while
// the owner announces one of its signals (a receiver that closes the
// popovers may be running inside the popover's own code).
inline void discard(QPointer<ZRMXPopoverView>& popover, QObject* owner, bool announcing)
{
    if (!popover)
        return;
    ZRMXPopoverView* discarded = popover.data();
    popover = nullptr;
    discarded->disconnect(owner);
    if (announcing)
        discarded->deleteLater();
    else
        delete discarded;
}

// Makes a fresh panel and list and discards the earlier popover (with the
// panel it holds); a panel of an earlier call that no popover took is
// deleted. With a parent widget, the panel goes into a new popover that
// opens below its anchor and whose close runs onClosed on the owner;
// without one there is no popover.
template <typename Panel, typename Owner, typename OnClosed>
void renew(QPointer<Panel>& view, std::shared_ptr<SelectionListViewModel>& list, QPointer<ZRMXPopoverView>& popover,
           bool announcing, QWidget* parentWidget, Owner* owner, OnClosed onClosed)
{
    if (view && view->parent() == nullptr)
        delete view.data();
    view = new Panel();
    list = std::make_shared<SelectionListViewModel>();
    discard(popover, owner, announcing);
    if (parentWidget == nullptr)
        return;
    popover = new ZRMXPopoverView(parentWidget);
    popover->setContentWidget(view);
    popover->setDirection(ZRQTPopup::DirectionBelow);
    ZRQTSafeConnect::connect(popover.data(), &ZRMXPopoverView::closed, owner, onClosed);
}

// Fills the panel's list afresh, nothing checked, with the engine's available
// inputs that are not in use; offered holds those inputs before the panel
// shows the list.
template <typename Panel>
void reloadInputsNotInUse(Panel& view, const std::shared_ptr<SelectionListViewModel>& list,
                          const std::vector<ZRMX_Settings::ZRMXInputSelector>& inputsInUse,
                          std::vector<ZRMX_Settings::ZRMXInputSelector>& offered)
{
    view.clearModel();
    list->clear();
    list->setCheckedRow(-1);
    offered = ZRMXViewHelpers::inputsNotInUse(ZRMXEngineHelpers::availableInputs(), inputsInUse);
    ZRMXViewHelpers::fillInputSelectionList(offered, list);
    view.setModel(list);
}

} // namespace ZRMXSelectionPopover
