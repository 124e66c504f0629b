/*
 * Runs the add-channel popover. showPopover renews the view, list and popover through the shared
 * selection-popover helper, fills the list with the inputs not in use, connects the view's pick
 * signal and shows the popover below the anchor. A pick announces selectedDeviceChanged, closes
 * the popover and clears the list's check; the close handler then announces popoverClosed and
 * drops the view unless a receiver has already replaced it. Around each announcement mAnnouncing
 * is saved, raised and restored, so a nested announcement leaves the outer one still marked.
 */
#include "ZRMXAddInputMixerViewModel.h"

#include "SelectionListViewModel.h"
#include "ZRMXAddInputMixerView.h"
#include "ZRMXPopoverView.h"
#include "ZRMXSelectionDeviceObserver.h"
#include "ZRMXSelectionPopover.h"
#include "ZRMXViewHelpers.h"
#include "ZRQTSafeConnect.h"

#include <QWidget>
#include <algorithm>

using ZRMX_Settings::ZRMXInputSelector;

ZRMXAddInputMixerViewModel::ZRMXAddInputMixerViewModel(QWidget* parentWidget)
    : QObject(nullptr), mParentWidget(parentWidget)
{
    // The function-local static registers ZRMXInputID with Qt's meta-type system once per process,
    // so it can be carried as a signal argument.
    static const int kInputIdType = qRegisterMetaType<ZRMXInputID>("ZRMXInputID");
    (void)kInputIdType;
    ZRMXSelectionDeviceObserver::attach(mDeviceObserver, this, &ZRMXAddInputMixerViewModel::onDevicesChanged);
}

ZRMXAddInputMixerViewModel::~ZRMXAddInputMixerViewModel()
{
    // Detached first so that no device notification reaches this object while its members are torn
    // down.
    ZRMXSelectionDeviceObserver::detach(mDeviceObserver);
    QObject::disconnect(mViewConnection);
    // The popover's close must not reach a view model that is going.
    if (mPopover)
        mPopover->disconnect(this);
    // A panel that no popover took has no other owner.
    if (mView && mView->parent() == nullptr)
        delete mView.data();
    mOfferedInputs.clear();
    mInputsInUse.clear();
    mList.reset();
}

void ZRMXAddInputMixerViewModel::setParentWidget(QWidget* parentWidget)
{
    mParentWidget = parentWidget;
}

void ZRMXAddInputMixerViewModel::showPopover(QWidget* anchor, const std::vector<ZRMXInputSelector>& inputsInUse)
{
    if (anchor == nullptr)
        return;
    // mAnnouncing is passed on so that a popover replaced during an announcement is deleted only
    // once the event loop runs again.
    ZRMXSelectionPopover::renew(mView, mList, mPopover, mAnnouncing, mParentWidget, this,
                                &ZRMXAddInputMixerViewModel::onPopoverClosed);
    // Without a popover nothing is shown, and the inputs in use stay as they were.
    if (!mPopover)
        return;
    // Kept so that device notifications rebuild the list with the same exclusions.
    mInputsInUse = inputsInUse;
    reloadInputs();
    connectView();
    mPopover->showAt(anchor);
    mView->setFocus();
}

ZRMXInputSelector ZRMXAddInputMixerViewModel::selectedInput() const
{
    if (!mView)
        return ZRMXInputSelector();
    const std::string id = mView->selectedInputId();
    if (id.empty())
        return ZRMXInputSelector();
    // The view reports only an id; the full selector comes from the inputs last offered, so an id
    // that vanished in a rebuild yields an empty selector.
    const auto found = std::find_if(mOfferedInputs.begin(), mOfferedInputs.end(),
                                    [&id](const ZRMXInputSelector& input) { return input.GetInputID() == id; });
    return found == mOfferedInputs.end() ? ZRMXInputSelector() : *found;
}

void ZRMXAddInputMixerViewModel::closePopover()
{
    ZRMXViewHelpers::hideIfVisible(mPopover);
    // With the view cleared first, onPopoverClosed announces an empty id if it runs after this
    // point.
    mView = nullptr;
    discardPopover();
}

void ZRMXAddInputMixerViewModel::reloadInputs()
{
    if (!mView || !mList)
        return;
    ZRMXSelectionPopover::reloadInputsNotInUse(*mView, mList, mInputsInUse, mOfferedInputs);
}

void ZRMXAddInputMixerViewModel::connectView()
{
    if (!mView)
        return;
    // The old connection is dropped first, so repeated calls never leave two connections that
    // would report one pick twice.
    QObject::disconnect(mViewConnection);
    mViewConnection = ZRQTSafeConnect::connect(mView.data(), &ZRMXAddInputMixerView::selectedInputIdChanged, this,
                                               [this](const ZRMXInputID&) { onInputChosen(); });
}

void ZRMXAddInputMixerViewModel::onInputChosen()
{
    // The receivers add the channel (with selectedInput) and may close the
    // popovers; the list that reports the pick is still running.
    const bool announcing = mAnnouncing;
    // Restoring the saved value instead of clearing it keeps an outer announcement marked when
    // this runs inside one.
    mAnnouncing = true;
    emit selectedDeviceChanged();
    if (mPopover)
        mPopover->close();
    QObject::disconnect(mViewConnection);
    mViewConnection = {};
    // The next opening starts with no row checked; a negative row is set without any announcement.
    if (mList)
        mList->setCheckedRow(-1);
    // Connects whatever view is current now, which differs from the old one if a receiver opened a
    // new popover.
    connectView();
    mAnnouncing = announcing;
}

void ZRMXAddInputMixerViewModel::onPopoverClosed()
{
    ZRMXAddInputMixerView* closing = mView.data();
    const bool announcing = mAnnouncing;
    mAnnouncing = true;
    // The closing view is read before announcing because receivers may replace mView; a close with
    // no view carries an empty id.
    emit popoverClosed(closing != nullptr ? closing->selectedInputId() : std::string());
    mAnnouncing = announcing;
    // A receiver may have opened a new popover meanwhile.
    if (mView.data() == closing)
        mView = nullptr;
}

void ZRMXAddInputMixerViewModel::onDevicesChanged()
{
    // A hidden popover is left as it is; showPopover rebuilds the list at every opening.
    if (mPopover && mPopover->isVisible())
        reloadInputs();
}

void ZRMXAddInputMixerViewModel::discardPopover()
{
    ZRMXSelectionPopover::discard(mPopover, this, mAnnouncing);
}
