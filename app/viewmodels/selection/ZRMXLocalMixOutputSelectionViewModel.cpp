#include "ZRMXLocalMixOutputSelectionViewModel.h"

#include "SelectionListViewModel.h"
#include "ZRMXAppHelpers.h"
#include "ZRMXConstants.h"
#include "ZRMXManager.h"

#include <QString>
#include <QWidget>
#include <algorithm>

namespace
{

using ZRMX_Settings::ZRMXOutputSelector;

bool isSelectableOutput(const ZRMXOutputSelector& output)
{
    return output.GetType() == ZRMX_Settings::ZRMXOutputTypeRenderDevice ||
           output.GetType() == ZRMX_Settings::ZRMXOutputTypeMicrophoneHeadphone;
}

QString outputIconName(const ZRMXOutputSelector& output)
{
    const ZRMX_Settings::ZRMXOutputTerminalType terminal = output.GetTerminalType();
    return terminal == ZRMX_Settings::ZRMXOutputTerminalTypeHeadphones ||
                   terminal == ZRMX_Settings::ZRMXOutputTerminalTypeHeadset
               ? QStringLiteral("icons-24-x-24-outputs-device.svg")
               : QStringLiteral("monitorOutputPopover_speakers.svg");
}

} // namespace

ZRMXLocalMixOutputSelectionViewModel::ZRMXLocalMixOutputSelectionViewModel(QWidget* parentWidget)
    : QObject(nullptr), mList(std::make_shared<SelectionListViewModel>())
{
    if (parentWidget == nullptr)
        return;
    mParentWidget = parentWidget;
    // The engine calls this on its notifying thread; the view model may be
    // gone before the posted rebuild runs.
    QPointer<ZRMXLocalMixOutputSelectionViewModel> self(this);
    mDeviceObserver.SetCallback(
        [self](void*, const std::string&, ZRAVPropertyKVPair pair, KVCProperty*)
        {
            if (pair.key != kZRMXKeyDeviceObserverNotification ||
                (pair.GetInt() != ZRMXDeviceNotificationOtherDevice && pair.GetInt() != ZRMXDeviceNotificationHost))
                return;
            ZRMXAppHelpers::runOnMainThread(
                [self]()
                {
                    if (self)
                        self->reloadOutputs();
                });
        },
        this);
    ZRMXManager::GetZRMXManager()->AttachDeviceChangeObserver(&mDeviceObserver, ZRMXDeviceNotificationOtherDevice);
    ZRMXManager::GetZRMXManager()->AttachDeviceChangeObserver(&mDeviceObserver, ZRMXDeviceNotificationHost);
    mObserverAttached = true;
}

ZRMXLocalMixOutputSelectionViewModel::~ZRMXLocalMixOutputSelectionViewModel()
{
    // Detaching waits for a notification that is running.
    if (mObserverAttached)
        ZRMXManager::GetZRMXManager()->DetachDeviceChangeObserver(&mDeviceObserver);
    mDeviceObserver.SetCallback(nullptr, nullptr);
}

std::vector<ZRMX_Settings::ZRMXOutputSelector>
ZRMXLocalMixOutputSelectionViewModel::listedOutputs(const std::vector<ZRMXOutputSelector>& available)
{
    std::vector<ZRMXOutputSelector> outputs;
    std::copy_if(available.begin(), available.end(), std::back_inserter(outputs), isSelectableOutput);
    std::stable_sort(outputs.begin(), outputs.end(),
                     [](const ZRMXOutputSelector& a, const ZRMXOutputSelector& b)
                     {
                         if (a.IsTervaneMicrophone() != b.IsTervaneMicrophone())
                             return a.IsTervaneMicrophone();
                         return a.GetName() < b.GetName();
                     });
    return outputs;
}

void ZRMXLocalMixOutputSelectionViewModel::reloadOutputs()
{
    if (!mList)
        return;
    mList->clear();
    mOutputs = listedOutputs(
        ZRMXManager::GetZRMXManager()->GetAvailableOutputs(ZRMX_Settings::ZRMXOutputTypeUnspecified, std::string()));
    for (size_t i = 0; i < mOutputs.size(); ++i)
    {
        const ZRMXOutputSelector& output = mOutputs[i];
        SelectionListItem row;
        row.text = QString::fromStdString(output.GetName());
        row.iconName = outputIconName(output);
        row.id = output.GetOutputId();
        // One line between the headphone output and the other devices.
        row.separator = i > 0 && output.IsTervaneMicrophone() != mOutputs[i - 1].IsTervaneMicrophone();
        mList->appendRow(row);
    }
    const ZRMXOutputSelector selected = mSelectedOutput;
    setSelectedOutput(selected);
}

void ZRMXLocalMixOutputSelectionViewModel::setSelectedOutput(const ZRMXOutputSelector& output)
{
    mPreviousOutput = mSelectedOutput;
    mSelectedOutput = output;
    checkOutput(mSelectedOutput);
}

void ZRMXLocalMixOutputSelectionViewModel::selectOutput(const ZRMXOutputSelector& output)
{
    setSelectedOutput(output);
    emit selectedOutputChanged(output);
}

void ZRMXLocalMixOutputSelectionViewModel::restorePreviousOutput()
{
    mSelectedOutput = mPreviousOutput;
    checkOutput(mSelectedOutput);
}

void ZRMXLocalMixOutputSelectionViewModel::checkOutput(const ZRMXOutputSelector& output)
{
    if (!mList)
        return;
    const auto found = std::find(mOutputs.begin(), mOutputs.end(), output);
    mList->setCheckedRow(found == mOutputs.end() ? -1 : static_cast<int>(found - mOutputs.begin()));
}

void ZRMXLocalMixOutputSelectionViewModel::onSelectionChanged(int row)
{
    mPreviousOutput = mSelectedOutput;
    if (mList && row >= 0 && row < static_cast<int>(mOutputs.size()) && mList->checkedRow() >= 0 &&
        mList->checkedRow() < static_cast<int>(mOutputs.size()))
        mSelectedOutput = mOutputs[static_cast<size_t>(mList->checkedRow())];
    else
        mSelectedOutput = ZRMXOutputSelector();
    emit selectedOutputChanged(mSelectedOutput);
}
