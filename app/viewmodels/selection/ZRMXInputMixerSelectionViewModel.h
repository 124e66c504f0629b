#pragma once

// The popover of an existing channel (opened from its name button): a name
// field, the inputs the channel can be fed from (every available input that
// no other channel uses, the channel's own one checked) and a button that
// removes the channel. Name edits are written to the channel's input model
// and announced with nameChanged; a new input choice is announced with
// checkedInputChanged (checkedInput then tells which input it was), the
// remove button with removeChannelButtonClicked. While the popover is open
// its list follows the engine's device notifications.
//
// GUI thread only, except the device observer's function (see
// ZRMXSelectionDeviceObserver.h).

#include "InputMixerSelectionView.h"
#include "KVObserverDelegate.h"
#include "ZRMXInputID.h"
#include "ZRMXInputSelector.h"
#include "ZRMXPopoverView.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <string>
#include <vector>

class InputMixerModel;
class QWidget;
class SelectionListViewModel;

class ZRMXInputMixerSelectionViewModel : public QObject
{
    Q_OBJECT

public:
    // The parent widget becomes the parent of the popovers.
    explicit ZRMXInputMixerSelectionViewModel(QWidget* parentWidget);
    ~ZRMXInputMixerSelectionViewModel() override;
    ZRMXInputMixerSelectionViewModel(const ZRMXInputMixerSelectionViewModel&) = delete;
    ZRMXInputMixerSelectionViewModel& operator=(const ZRMXInputMixerSelectionViewModel&) = delete;

    void setParentWidget(QWidget* parentWidget);
    // Opens a new popover below the anchor for the channel; the inputs in
    // use are those of all channels (the channel's own one stays listed).
    void showPopover(const std::weak_ptr<InputMixerModel>& inputModel, QWidget* anchor,
                     const std::vector<ZRMX_Settings::ZRMXInputSelector>& inputsInUse);
    // The offered input with the checked id; an empty selector when none.
    ZRMX_Settings::ZRMXInputSelector checkedInput() const;
    // Rebuilds the list and checks the channel's input again; nothing
    // without a view.
    void reloadInputs();
    void closePopover();

    InputMixerSelectionView* view() const { return mView; }
    ZRMXPopoverView* popover() const { return mPopover; }
    std::shared_ptr<SelectionListViewModel> list() const { return mList; }
    const std::vector<ZRMX_Settings::ZRMXInputSelector>& offeredInputs() const { return mOfferedInputs; }

signals:
    void nameChanged(QString name);
    void checkedInputChanged();
    void removeChannelButtonClicked();

private:
    void setInputsInUse(const std::vector<ZRMX_Settings::ZRMXInputSelector>& inputsInUse,
                        const ZRMX_Settings::ZRMXInputSelector& own);
    void createView();
    void refreshSelection();
    void connectView();
    void setName(const QString& name);
    void onCheckedInputIdChanged();
    void onRemoveClicked();
    void onPopoverClosed();
    // On the GUI thread after a device notification: the open popover's list
    // is rebuilt.
    void onDevicesChanged();
    void discardPopover();

    QPointer<InputMixerSelectionView> mView;
    std::shared_ptr<SelectionListViewModel> mList;
    std::weak_ptr<InputMixerModel> mInputModel;
    QPointer<QWidget> mParentWidget;
    KVObserverDelegate mDeviceObserver;
    std::vector<ZRMX_Settings::ZRMXInputSelector> mOfferedInputs;
    std::vector<ZRMX_Settings::ZRMXInputSelector> mInputsInUse;
    std::string mCheckedInputId;
    QPointer<ZRMXPopoverView> mPopover;
    // Set while a signal of the view is announced: a popover discarded then
    // (the receivers remove the channel and close its popover) is deleted
    // once the event loop runs again, as the control that reported still
    // runs.
    int mAnnouncing = 0;
};
