/*
 * Lists the selectable local-mix outputs in a popover and tracks which one is selected. Each
 * reload asks the manager for every available output, keeps the selectable ones in a stable order
 * and builds rows with a separator wherever IsTervaneMicrophone changes between neighbours. It
 * then checks mSelectedOutput again and only then gives the list back to the view. The view's
 * selection signal reaches onSelectionChanged, which moves the old output to mPreviousOutput,
 * takes the checked row's output and announces it; restorePreviousOutput returns to the output
 * before that.
 */
#include "ZRMXLocalMixOutputSelectionViewModel.h"

#include "LocalMixOutputSelectionView.h"
#include "SelectionListViewModel.h"
#include "ZRMXManager.h"
#include "ZRMXPopoverView.h"
#include "ZRMXSelectionDeviceObserver.h"
#include "ZRMXSelectionPopover.h"
#include "ZRMXViewHelpers.h"
#include "ZRQTSafeConnect.h"

#include <QString>
#include <QWidget>
#include <algorithm>

using ZRMX_Settings::ZRMXOutputSelector;

// The list is made here and lives as long as this object, so mList is set from construction on.
ZRMXLocalMixOutputSelectionViewModel::ZRMXLocalMixOutputSelectionViewModel(QWidget* parentWidget)
    : QObject(nullptr), mList(std::make_shared<SelectionListViewModel>())
{
    // Without a parent widget no device observer is attached; mObserverAttached stays false, so
    // the destructor does not detach.
    if (parentWidget == nullptr)
        return;
    mParentWidget = parentWidget;
    ZRMXSelectionDeviceObserver::attach(mDeviceObserver, this, &ZRMXLocalMixOutputSelectionViewModel::onDevicesChanged);
    mObserverAttached = true;
}

ZRMXLocalMixOutputSelectionViewModel::~ZRMXLocalMixOutputSelectionViewModel()
{
    // Detaching waits for a notification that is running.
    if (mObserverAttached)
        ZRMXSelectionDeviceObserver::detach(mDeviceObserver);
    QObject::disconnect(mViewConnection);
    if (mPopover)
        mPopover->disconnect(this);
    // A panel that no popover took has no other owner.
    if (mView && mView->parent() == nullptr)
        delete mView.data();
}

void ZRMXLocalMixOutputSelectionViewModel::showPopover(QWidget* anchor)
{
    if (anchor == nullptr)
        return;
    // The close handler only forgets the view, so nothing is announced when this popover closes.
    ZRMXSelectionPopover::renew(mView, mList, mPopover, mAnnouncing > 0, mParentWidget, this,
                                [this] { mView = nullptr; });
    if (!mPopover)
        return;
    reloadOutputs();
    connectView();
    mPopover->showAt(anchor);
    if (mView)
        mView->focusList();
}

void ZRMXLocalMixOutputSelectionViewModel::closePopover()
{
    ZRMXViewHelpers::hideIfVisible(mPopover);
    mView = nullptr;
    discardPopover();
}

void ZRMXLocalMixOutputSelectionViewModel::hidePopover()
{
    // Closes without discarding: mPopover is kept, and the next showPopover renews it.
    if (mPopover)
        mPopover->close();
}

void ZRMXLocalMixOutputSelectionViewModel::discardPopover()
{
    ZRMXSelectionPopover::discard(mPopover, this, mAnnouncing > 0);
}

void ZRMXLocalMixOutputSelectionViewModel::onDevicesChanged()
{
    if (mPopover && mPopover->isVisible())
        reloadOutputs();
}

void ZRMXLocalMixOutputSelectionViewModel::connectView()
{
    if (!mView)
        return;
    QObject::disconnect(mViewConnection);
    mViewConnection =
        ZRQTSafeConnect::connect(mView.data(), &LocalMixOutputSelectionView::localMixOutputSelectionChanged, this,
                                 &ZRMXLocalMixOutputSelectionViewModel::onSelectionChanged);
}

std::vector<ZRMX_Settings::ZRMXOutputSelector>
ZRMXLocalMixOutputSelectionViewModel::listedOutputs(const std::vector<ZRMXOutputSelector>& available)
{
    std::vector<ZRMXOutputSelector> outputs;
    // stable_sort keeps outputs that compare equal in the manager's order, e.g. two outputs of the
    // same kind stay as the manager listed them.
    std::copy_if(available.begin(), available.end(), std::back_inserter(outputs), ZRMXViewHelpers::isSelectableOutput);
    std::stable_sort(outputs.begin(), outputs.end(), ZRMXViewHelpers::outputOrderLess);
    return outputs;
}

void ZRMXLocalMixOutputSelectionViewModel::reloadOutputs()
{
    if (!mView || !mList)
        return;
    // The view drops the model before the rows are cleared and refilled and gets it back at the
    // end, since appending and clearing announce nothing.
    mView->clearModel();
    mList->clear();
    mOutputs = listedOutputs(
        ZRMXManager::GetZRMXManager()->GetAvailableOutputs(ZRMX_Settings::ZRMXOutputTypeUnspecified, std::string()));
    for (size_t i = 0; i < mOutputs.size(); ++i)
    {
        const ZRMXOutputSelector& output = mOutputs[i];
        SelectionListItem row;
        row.text = QString::fromStdString(output.GetName());
        row.iconName = ZRMXViewHelpers::outputIconName(output.GetTerminalType());
        row.id = output.GetOutputId();
        // One line between the headphone output and the other devices.
        row.separator = i > 0 && output.IsTervaneMicrophone() != mOutputs[i - 1].IsTervaneMicrophone();
        mList->appendRow(row);
    }
    // Selecting the same output again makes mPreviousOutput equal to it, so restorePreviousOutput
    // after a reload keeps the current choice.
    const ZRMXOutputSelector selected = mSelectedOutput;
    setSelectedOutput(selected);
    mView->setModel(mList);
}

void ZRMXLocalMixOutputSelectionViewModel::setSelectedOutput(const ZRMXOutputSelector& output)
{
    // Every call moves the old selection into mPreviousOutput, so only one step back is kept.
    mPreviousOutput = mSelectedOutput;
    mSelectedOutput = output;
    checkOutput(mSelectedOutput);
}

void ZRMXLocalMixOutputSelectionViewModel::selectOutput(const ZRMXOutputSelector& output)
{
    setSelectedOutput(output);
    // Unlike setSelectedOutput, this tells the receivers about the new output.
    emit selectedOutputChanged(output);
}

void ZRMXLocalMixOutputSelectionViewModel::restorePreviousOutput()
{
    mSelectedOutput = mPreviousOutput;
    // Neither mPreviousOutput nor the receivers are touched; calling it twice gives the same
    // output.
    checkOutput(mSelectedOutput);
}

void ZRMXLocalMixOutputSelectionViewModel::checkOutput(const ZRMXOutputSelector& output)
{
    if (!mList)
        return;
    // An output that is not in the current list, such as an unavailable one or an empty selector,
    // unchecks every row.
    const auto found = std::find(mOutputs.begin(), mOutputs.end(), output);
    if (found == mOutputs.end())
    {
        // A negative row is set without any announcement, and the view's connection stays as it
        // is.
        mList->setCheckedRow(-1);
        return;
    }
    // A row checked by the program is not the user's choice.
    QObject::disconnect(mViewConnection);
    mViewConnection = {};
    mList->setCheckedRow(static_cast<int>(found - mOutputs.begin()));
    connectView();
}

void ZRMXLocalMixOutputSelectionViewModel::onSelectionChanged(int row)
{
    mPreviousOutput = mSelectedOutput;
    // The reported row and the list's checked row must both be in range; the output comes from the
    // checked row, and any other case announces an empty selector.
    if (mList && row >= 0 && row < static_cast<int>(mOutputs.size()) && mList->checkedRow() >= 0 &&
        mList->checkedRow() < static_cast<int>(mOutputs.size()))
        mSelectedOutput = mOutputs[static_cast<size_t>(mList->checkedRow())];
    else
        mSelectedOutput = ZRMXOutputSelector();
    // Raised around the emit, so a receiver that closes or reopens the popover has the old one
    // deleted only once the event loop runs again.
    ++mAnnouncing;
    emit selectedOutputChanged(mSelectedOutput);
    --mAnnouncing;
}
