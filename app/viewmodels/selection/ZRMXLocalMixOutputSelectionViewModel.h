#pragma once

// Which output device the monitor mix plays to, and the list the user picks
// it from: the computer's render devices and the microphone's own
// headphone output, the headphones first. The output chosen before the last
// change is kept, so that a change the user declines can be taken back.
//
// GUI thread only, except the device observer's function, which the engine
// calls on its notifying thread; it only posts the rebuild to the GUI
// thread, guarded so that a view model released in the meantime is skipped.

#include "KVObserverDelegate.h"
#include "ZRMXOutputSelector.h"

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
    // With a parent the list follows the engine's device notifications.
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

    // Rebuilds the list from the engine's outputs and checks the selected
    // output's row again.
    void reloadOutputs();
    // The user chose a row; the list has checked it already. A row outside
    // the list selects no output.
    void onSelectionChanged(int row);

    std::shared_ptr<SelectionListViewModel> list() const { return mList; }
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

    std::shared_ptr<SelectionListViewModel> mList;
    QPointer<QWidget> mParentWidget;
    KVObserverDelegate mDeviceObserver;
    bool mObserverAttached = false;
    std::vector<ZRMX_Settings::ZRMXOutputSelector> mOutputs;
    ZRMX_Settings::ZRMXOutputSelector mSelectedOutput;
    ZRMX_Settings::ZRMXOutputSelector mPreviousOutput;
};
