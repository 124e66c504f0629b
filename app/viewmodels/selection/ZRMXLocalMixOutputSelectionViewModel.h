#pragma once

// Which output device the monitor mix plays to, and the popover the user
// picks it from: the computer's render devices and the microphone's own
// headphone output, the headphones first. The output chosen before the last
// change is kept, so that a change the user declines can be taken back.
// While the popover is open its list follows the engine's device
// notifications.
//
// GUI thread only, except the device observer's function (see
// ZRMXSelectionDeviceObserver.h).

#include "KVObserverDelegate.h"
#include "LocalMixOutputSelectionView.h"
#include "ZRMXOutputSelector.h"
#include "ZRMXPopoverView.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

class QWidget;
class SelectionListViewModel;

class ZRMXLocalMixOutputSelectionViewModel : public QObject
{
    Q_OBJECT

public:
    // The parent widget becomes the parent of the popovers; without one no
    // popover is shown and no notification is heard.
    explicit ZRMXLocalMixOutputSelectionViewModel(QWidget* parentWidget);
    ~ZRMXLocalMixOutputSelectionViewModel() override;
    ZRMXLocalMixOutputSelectionViewModel(const ZRMXLocalMixOutputSelectionViewModel&) = delete;
    ZRMXLocalMixOutputSelectionViewModel& operator=(const ZRMXLocalMixOutputSelectionViewModel&) = delete;

    ZRMX_Settings::ZRMXOutputSelector currentOutput() const { return mSelectedOutput; }
    // Shows the output the monitor mix uses: the one before becomes the
    // previous output and its row is checked. Emits nothing.
    void setSelectedOutput(const ZRMX_Settings::ZRMXOutputSelector& output);
    // setSelectedOutput, then selectedOutputChanged (a controller's choice).
    void selectOutput(const ZRMX_Settings::ZRMXOutputSelector& output);
    // The previous output is selected again (a declined change); emits
    // nothing.
    void restorePreviousOutput();

    // Opens a new popover below the anchor, the selected output checked.
    void showPopover(QWidget* anchor);
    // Hides and deletes the popover (before overlays and state changes).
    void closePopover();
    // Closes the popover window, as the user would.
    void hidePopover();

    // Rebuilds the open popover's list from the engine's outputs and checks
    // the selected output's row again; nothing without a view.
    void reloadOutputs();
    // The user chose a row; the list has checked it already. A row outside
    // the list selects no output.
    void onSelectionChanged(int row);

    std::shared_ptr<SelectionListViewModel> list() const { return mList; }
    LocalMixOutputSelectionView* view() const { return mView; }
    ZRMXPopoverView* popover() const { return mPopover; }
    // The listed outputs; row i stands for output i.
    const std::vector<ZRMX_Settings::ZRMXOutputSelector>& outputs() const { return mOutputs; }

    // The outputs the monitor mix can play to, in list order: render devices
    // and the microphone's headphone output, the headphones first, the rest
    // by name.
    static std::vector<ZRMX_Settings::ZRMXOutputSelector>
    listedOutputs(const std::vector<ZRMX_Settings::ZRMXOutputSelector>& available);

signals:
    void selectedOutputChanged(ZRMX_Settings::ZRMXOutputSelector output);

private:
    void checkOutput(const ZRMX_Settings::ZRMXOutputSelector& output);
    void connectView();
    // On the GUI thread after a device notification: the open popover's list
    // is rebuilt.
    void onDevicesChanged();
    void discardPopover();

    QPointer<LocalMixOutputSelectionView> mView;
    std::shared_ptr<SelectionListViewModel> mList;
    QPointer<QWidget> mParentWidget;
    KVObserverDelegate mDeviceObserver;
    bool mObserverAttached = false;
    std::vector<ZRMX_Settings::ZRMXOutputSelector> mOutputs;
    ZRMX_Settings::ZRMXOutputSelector mSelectedOutput;
    ZRMX_Settings::ZRMXOutputSelector mPreviousOutput;
    QPointer<ZRMXPopoverView> mPopover;
    QMetaObject::Connection mViewConnection;
    // Set while the user's choice is announced: a popover discarded then is
    // deleted once the event loop runs again, as its list still runs.
    int mAnnouncing = 0;
};
