#pragma once

// The popover in which the user picks the input of a new channel: every
// available input that no channel uses, the virtual channels first. A pick
// is announced with selectedDeviceChanged (selectedInput then tells which
// input it was) and the popover closes; every close is announced with
// popoverClosed, carrying the picked input's id or an empty one. While the
// popover is open its list follows the engine's device notifications.
//
// GUI thread only, except the device observer's function (see
// ZRMXSelectionDeviceObserver.h).

#include "KVObserverDelegate.h"
#include "ZRMXAddInputMixerView.h"
#include "ZRMXInputID.h"
#include "ZRMXInputSelector.h"
#include "ZRMXPopoverView.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

class QWidget;
class SelectionListViewModel;

class ZRMXAddInputMixerViewModel : public QObject
{
    Q_OBJECT

public:
    // The parent widget becomes the parent of the popovers.
    explicit ZRMXAddInputMixerViewModel(QWidget* parentWidget);
    ~ZRMXAddInputMixerViewModel() override;
    ZRMXAddInputMixerViewModel(const ZRMXAddInputMixerViewModel&) = delete;
    ZRMXAddInputMixerViewModel& operator=(const ZRMXAddInputMixerViewModel&) = delete;

    void setParentWidget(QWidget* parentWidget);
    // Opens a new popover below the anchor listing the inputs that are not
    // in use.
    void showPopover(QWidget* anchor, const std::vector<ZRMX_Settings::ZRMXInputSelector>& inputsInUse);
    // The offered input the user picked; an empty selector when none.
    ZRMX_Settings::ZRMXInputSelector selectedInput() const;
    void closePopover();
    // Rebuilds the open popover's list.
    void reloadInputs();

    ZRMXAddInputMixerView* view() const { return mView; }
    ZRMXPopoverView* popover() const { return mPopover; }
    std::shared_ptr<SelectionListViewModel> list() const { return mList; }
    const std::vector<ZRMX_Settings::ZRMXInputSelector>& offeredInputs() const { return mOfferedInputs; }

signals:
    void selectedDeviceChanged();
    void popoverClosed(ZRMXInputID selectedInput);

private:
    void connectView();
    void onInputChosen();
    void onPopoverClosed();
    // On the GUI thread after a device notification: the open popover's list
    // is rebuilt.
    void onDevicesChanged();
    void discardPopover();

    QPointer<ZRMXAddInputMixerView> mView;
    std::shared_ptr<SelectionListViewModel> mList;
    QPointer<QWidget> mParentWidget;
    QMetaObject::Connection mViewConnection;
    std::vector<ZRMX_Settings::ZRMXInputSelector> mOfferedInputs;
    std::vector<ZRMX_Settings::ZRMXInputSelector> mInputsInUse;
    QPointer<ZRMXPopoverView> mPopover;
    KVObserverDelegate mDeviceObserver;
    // Set while a pick or a close of the popover is announced: a popover
    // discarded then (its receivers may close the popovers) is deleted once
    // the event loop runs again, as its list or its close event still runs.
    bool mAnnouncing = false;
};
