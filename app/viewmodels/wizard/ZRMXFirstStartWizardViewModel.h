#pragma once

// Drives the first-start wizard overlay. It keeps the wizard's own channel
// list, monitor-mix output and output-selection view models over the wizard
// model, shows them on the overlay page in front, moves through the four
// pages on NEXT and BACK, and advances a page's step once the user has done
// what the page asks: choosing a monitor-mix output (page 1, step 1 to 2) or
// adding a first channel (page 2, step 3 to 4). Choosing an output and moving
// the mic/PC balance go through the wizard's double-monitoring alerts. While
// the wizard runs the control server reads the mixer through this object:
// there is no stream-mix output, and switching the listened mix does
// nothing.
//
// Pages and the overlay steps they show:
//   page 0 welcome         step 0
//   page 1 select output   step 1, 2 once an output was chosen
//   page 2 add a channel   step 3, 4 once a channel was added
//   page 3 route audio     step 5; NEXT here emits wizardFinished()
// A page shows the step it had reached when the user comes back to it.
//
// Held by a shared reference. The overlay belongs to the overlay presenter;
// this object only watches it. GUI thread only.

#include "ZRMXOutputSelector.h"
#include "ZRMXWebSocketDatasourceBase.h"

#include <QMetaObject>
#include <QPointer>
#include <map>
#include <memory>

class ZRMXChannelListViewModel;
class ZRMXDoubleMonitoringAlertService;
class ZRMXFirstStartWizardModel;
class ZRMXFirstStartWizardOverlayView;
class ZRMXTervaneMicHardwareSettingsReader;

class ZRMXFirstStartWizardViewModel : public ZRMXWebSocketDatasourceBase
{
    Q_OBJECT

public:
    // Page 0, nothing built yet.
    explicit ZRMXFirstStartWizardViewModel(QObject* parent = nullptr);
    ~ZRMXFirstStartWizardViewModel() override;
    ZRMXFirstStartWizardViewModel(const ZRMXFirstStartWizardViewModel&) = delete;
    ZRMXFirstStartWizardViewModel& operator=(const ZRMXFirstStartWizardViewModel&) = delete;

    // Builds the view models over the model and wires them and the overlay;
    // called once, right after construction. With the model gone nothing is
    // built: the overlay's buttons then do nothing.
    void setup(std::weak_ptr<ZRMXFirstStartWizardModel> model, ZRMXFirstStartWizardOverlayView* overlay,
               std::shared_ptr<ZRMXTervaneMicHardwareSettingsReader> reader);

    // The monitor mix's output device changed outside the wizard (the device
    // went away): the wizard's strip and output selection follow.
    void setLocalOutput(const ZRMX_Settings::ZRMXOutputSelector& output, bool skipReconfiguration);

    int currentPage() const { return mCurrentPage; }
    // The step the page shows (0 for a page that does not exist).
    int pageStep(int page) const;
    ZRMXFirstStartWizardOverlayView* overlay() const;
    std::shared_ptr<ZRMXChannelListViewModel> channelListViewModel() const { return mChannelListViewModel; }
    std::shared_ptr<ZRMXDoubleMonitoringAlertService> doubleMonitoringAlertService() const
    {
        return mDoubleMonitoringAlertService;
    }

    // The control server's view of the wizard.
    std::vector<std::shared_ptr<InputMixerViewModel>> inputMixerViewModels() const override;
    std::shared_ptr<OutputViewModel> localOutputViewModel() const override { return mLocalOutputViewModel; }
    // Always empty: the wizard shows no stream-mix output.
    std::shared_ptr<OutputViewModel> streamOutputViewModel() const override { return nullptr; }
    std::shared_ptr<MicSettingsViewModel> micSettingsViewModel() const override;
    std::shared_ptr<ZRMXLocalMixOutputSelectionViewModel> localMixOutputSelectionViewModel() const override
    {
        return mLocalMixOutputSelectionViewModel;
    }
    // The mix the engine monitors.
    MonitorOutputType monitorOutputType() const override;
    // Does nothing: the wizard offers no switch of the listened mix.
    void setOutputType(MonitorOutputType type) override;

signals:
    // NEXT on the last page.
    void wizardFinished();

private:
    void createViewModels(const std::shared_ptr<ZRMXTervaneMicHardwareSettingsReader>& reader);
    void connectPages();
    // The mic/PC balance of the current microphone panel and the device
    // button of the current page's output strip; again after every page
    // change.
    void connectPageControls();
    // Moves the channel list and the output strip onto the page in front.
    void updatePage();
    void navigate(bool back);
    void onChannelAdded();
    void onSelectedOutputChanged(const ZRMX_Settings::ZRMXOutputSelector& output);
    // Shows the step on the overlay, if there is one.
    void showStep(int step);

    int mCurrentPage = 0;
    std::map<int, int> mPageSteps{{0, 0}, {1, 1}, {2, 3}, {3, 5}};
    std::weak_ptr<ZRMXFirstStartWizardModel> mWizardModel;
    QPointer<ZRMXFirstStartWizardOverlayView> mOverlay;
    std::shared_ptr<ZRMXChannelListViewModel> mChannelListViewModel;
    std::shared_ptr<OutputViewModel> mLocalOutputViewModel;
    std::shared_ptr<ZRMXLocalMixOutputSelectionViewModel> mLocalMixOutputSelectionViewModel;
    std::shared_ptr<ZRMXDoubleMonitoringAlertService> mDoubleMonitoringAlertService;
    QMetaObject::Connection mRatioConnection;
    QMetaObject::Connection mPopoverConnection;
};
