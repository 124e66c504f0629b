/*
 * Manages the popover of an existing channel. showPopover records the channel's input model and
 * its own input id, drops that input from the exclusions, renews the view, list and popover
 * through the shared helper, fills and checks the list, connects the view's three signals and
 * shows the popover. Name edits, input checks and remove clicks come back through setName,
 * onCheckedInputIdChanged and onRemoveClicked; each of these raises the mAnnouncing counter while
 * it emits. mCheckedInputId keeps the choice between rebuilds, so device-driven reloads check the
 * same input again.
 */
#include "ZRMXInputMixerSelectionViewModel.h"

#include "InputMixerModel.h"
#include "InputMixerSelectionView.h"
#include "SelectionListViewModel.h"
#include "ZRMXPopoverView.h"
#include "ZRMXSelectionDeviceObserver.h"
#include "ZRMXSelectionPopover.h"
#include "ZRMXViewHelpers.h"
#include "ZRQTSafeConnect.h"

#include <QWidget>
#include <algorithm>

using ZRMX_Settings::ZRMXInputSelector;

namespace
{

// Counts a view signal being announced for the scope.
class AnnouncingScope
{
public:
    // The count goes up on construction and down on destruction, so every return path of the scope
    // leaves it balanced.
    explicit AnnouncingScope(int& count) : mCount(count) { ++mCount; }
    ~AnnouncingScope() { --mCount; }
    AnnouncingScope(const AnnouncingScope&) = delete;
    AnnouncingScope& operator=(const AnnouncingScope&) = delete;

private:
    int& mCount;
};

} // namespace

ZRMXInputMixerSelectionViewModel::ZRMXInputMixerSelectionViewModel(QWidget* parentWidget)
    : QObject(nullptr), mParentWidget(parentWidget)
{
    ZRMXSelectionDeviceObserver::attach(mDeviceObserver, this, &ZRMXInputMixerSelectionViewModel::onDevicesChanged);
}

ZRMXInputMixerSelectionViewModel::~ZRMXInputMixerSelectionViewModel()
{
    // Detached before the members go, so that no device notification runs on a half-destroyed
    // object.
    ZRMXSelectionDeviceObserver::detach(mDeviceObserver);
    if (mPopover)
        mPopover->disconnect(this);
    // A view still set belongs to a popover that may be gone already; the
    // guarded pointer tells.
    delete mView.data();
    mOfferedInputs.clear();
    mInputsInUse.clear();
    mList.reset();
}

void ZRMXInputMixerSelectionViewModel::setParentWidget(QWidget* parentWidget)
{
    mParentWidget = parentWidget;
}

void ZRMXInputMixerSelectionViewModel::showPopover(const std::weak_ptr<InputMixerModel>& inputModel, QWidget* anchor,
                                                   const std::vector<ZRMXInputSelector>& inputsInUse)
{
    if (anchor == nullptr)
        return;
    const std::shared_ptr<InputMixerModel> model = inputModel.lock();
    // An expired channel model opens nothing and leaves the previous state untouched.
    if (!model)
        return;
    mInputModel = inputModel;
    const ZRMXInputSelector own = model->inputSelector();
    // Taken from the model before the list is built, so refreshSelection checks the channel's
    // current input.
    mCheckedInputId = own.GetInputID();
    setInputsInUse(inputsInUse, own);
    createView();
    if (!mPopover)
        return;
    mPopover->showAt(anchor);
    if (mView)
        mView->focusList(Qt::PopupFocusReason);
}

ZRMXInputSelector ZRMXInputMixerSelectionViewModel::checkedInput() const
{
    // Linear search of the inputs last offered; an id that is not offered, or an empty id, gives
    // an empty selector.
    const auto found =
        std::find_if(mOfferedInputs.begin(), mOfferedInputs.end(),
                     [this](const ZRMXInputSelector& input) { return input.GetInputID() == mCheckedInputId; });
    return found == mOfferedInputs.end() ? ZRMXInputSelector() : *found;
}

void ZRMXInputMixerSelectionViewModel::setInputsInUse(const std::vector<ZRMXInputSelector>& inputsInUse,
                                                      const ZRMXInputSelector& own)
{
    mInputsInUse = inputsInUse;
    // The channel's own input stays listed.
    const auto found = std::find(mInputsInUse.begin(), mInputsInUse.end(), own);
    if (found != mInputsInUse.end())
        mInputsInUse.erase(found);
}

void ZRMXInputMixerSelectionViewModel::createView()
{
    // Without a live channel model no popover is made.
    if (!mInputModel.lock())
        return;
    ZRMXSelectionPopover::renew(mView, mList, mPopover, mAnnouncing > 0, mParentWidget, this,
                                &ZRMXInputMixerSelectionViewModel::onPopoverClosed);
    if (!mPopover)
        return;
    // The list is filled and checked before the view's signals are connected to this object.
    reloadInputs();
    connectView();
}

void ZRMXInputMixerSelectionViewModel::reloadInputs()
{
    if (!mView || !mList)
        return;
    ZRMXSelectionPopover::reloadInputsNotInUse(*mView, mList, mInputsInUse, mOfferedInputs);
    // After every rebuild the name, the placeholder and the checked row are set again from the
    // model and mCheckedInputId.
    refreshSelection();
}

void ZRMXInputMixerSelectionViewModel::refreshSelection()
{
    const std::shared_ptr<InputMixerModel> model = mInputModel.lock();
    if (!mView || !mList || !model)
        return;
    const ZRMXInputSelector input = model->inputSelector();
    const QString shortName = QString::fromStdString(input.GetNameShort());
    // The program's changes below are not the user's choices.
    mView->connectListSelection(false);
    const QString name = QString::fromStdString(model->name());
    // For example, a channel with no name of its own shows its input's short name in the field.
    mView->setName(name.isEmpty() ? shortName : name);
    // An id that is not in the rebuilt list leaves the list's check as it was; an empty id clears
    // it.
    mList->checkById(mCheckedInputId);
    mView->setDefaultName(shortName);
    mView->connectListSelection(true);
}

void ZRMXInputMixerSelectionViewModel::connectView()
{
    if (!mView)
        return;
    ZRQTSafeConnect::connect(mView.data(), &InputMixerSelectionView::nameChanged, this,
                             &ZRMXInputMixerSelectionViewModel::setName);
    ZRQTSafeConnect::connect(mView.data(), &InputMixerSelectionView::checkedInputIdChanged, this,
                             [this](const ZRMXInputID&) { onCheckedInputIdChanged(); });
    ZRQTSafeConnect::connect(mView.data(), &InputMixerSelectionView::removeChannelButtonClicked, this,
                             &ZRMXInputMixerSelectionViewModel::onRemoveClicked);
}

void ZRMXInputMixerSelectionViewModel::setName(const QString& name)
{
    const std::shared_ptr<InputMixerModel> model = mInputModel.lock();
    if (!model || !mView || !mList)
        return;
    // Raised for the whole edit, as nameChanged's receivers may close or replace the popover.
    AnnouncingScope announcing(mAnnouncing);
    const QString current = QString::fromStdString(model->name());
    if (name.isEmpty())
    {
        // An emptied field gives the channel its input's own name back; the
        // field stays empty and shows that name as its placeholder.
        const QString defaultName = QString::fromStdString(model->inputSelector().GetNameShort());
        // For example, emptying the field of a channel already named after its input writes and
        // announces nothing.
        if (current == defaultName)
            return;
        model->setName(defaultName.toStdString());
        mView->setName(QString());
        emit nameChanged(defaultName);
        return;
    }
    // Repeating the current name writes and announces nothing.
    if (name == current)
        return;
    model->setName(name.toStdString());
    if (mView)
        mView->setName(name);
    emit nameChanged(name);
}

void ZRMXInputMixerSelectionViewModel::onCheckedInputIdChanged()
{
    if (!mList)
        return;
    const std::string checked = mList->checkedId();
    // Only a change of id is announced; a report of the input that is already checked is dropped.
    if (checked == mCheckedInputId)
        return;
    mCheckedInputId = checked;
    // The id is stored before announcing, so receivers calling checkedInput already see the new
    // choice.
    AnnouncingScope announcing(mAnnouncing);
    emit checkedInputChanged();
}

void ZRMXInputMixerSelectionViewModel::onRemoveClicked()
{
    AnnouncingScope announcing(mAnnouncing);
    // The click's receivers may remove the channel while the button's click is still running.
    emit removeChannelButtonClicked();
}

void ZRMXInputMixerSelectionViewModel::onPopoverClosed()
{
    // With the view forgotten, reloadInputs, refreshSelection and setName do nothing until the
    // next showPopover.
    mView = nullptr;
}

void ZRMXInputMixerSelectionViewModel::onDevicesChanged()
{
    // Only a visible popover is rebuilt; a hidden one is rebuilt by createView at its next
    // opening.
    if (mPopover && mPopover->isVisible())
        reloadInputs();
}

void ZRMXInputMixerSelectionViewModel::closePopover()
{
    ZRMXViewHelpers::hideIfVisible(mPopover);
    // Cleared before discarding, so nothing later reaches the old view through this object.
    mView = nullptr;
    discardPopover();
}

void ZRMXInputMixerSelectionViewModel::discardPopover()
{
    // The counter is passed as a flag: any depth above zero counts as announcing.
    ZRMXSelectionPopover::discard(mPopover, this, mAnnouncing > 0);
}
