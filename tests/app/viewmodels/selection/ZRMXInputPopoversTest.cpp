// The add-input and input selection popovers on the real engine and the
// simulated machine: opened under an anchor, rows picked with the mouse and
// the keyboard, the inputs in use left out, the name field written to the
// channel, device notifications while open rebuilding the list with the
// choice kept, and receivers that close the popover while it reports.

#include "ZRMXAddInputMixerViewModel.h"
#include "ZRMXInputMixerSelectionViewModel.h"

#include "InputMixerModel.h"
#include "InputMixerSelectionView.h"
#include "SelectionListViewModel.h"
#include "ZRMXAddInputMixerView.h"
#include "ZRMXAppHelpers.h"
#include "ZRMXEngineHelpers.h"
#include "ZRMXPopoverView.h"
#include "ZRMXSelectionListView.h"
#include "ZRMXViewHelpers.h"
#include "ZRQTStyledPushButton.h"

#include "../../core/models/support/ZRMXServiceOnEngine.h"
#include "support/EventWait.h"
#include "support/UserInput.h"
#include "support/ViewModelsTestApplication.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace input_popovers_test
{

using mixora::apptest::RunUntil;
using ZRMX_Settings::ZRMXInputSelector;

// The ids of a list's rows: the offered inputs in display order (the model
// shows no ids, and checking rows to read them would be a pick).
std::vector<std::string> ListedIds(const std::vector<ZRMXInputSelector>& offered)
{
    // Uses the same ZRMXViewHelpers::orderInputs ordering that the tests compare rows against, so
    // entry i is taken as the id of row i.
    std::vector<std::string> ids;
    for (const ZRMXInputSelector& input : ZRMXViewHelpers::orderInputs(offered))
        ids.push_back(input.GetInputID());
    return ids;
}

bool Contains(const std::vector<std::string>& ids, const std::string& id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The driver's eight channels in their fixed order, by the short names that
// the lists show.
const std::vector<std::string> kChannelsInOrder = {"System", "Music", "Browser", "Voice Chat",
                                                   "SFX",    "Game",  "Aux 1",   "Aux 2"};

// The texts of a list's rows before its first separator: on this machine the
// group of the virtual channels.
std::vector<std::string> FirstGroup(const SelectionListViewModel& list)
{
    // Row 0 is taken even if it carries SeparatorRole. The loop stops at the first later
    // separator, so a list with no separator gives every row's text.
    std::vector<std::string> texts;
    for (int row = 0; row < list.rowCount(); ++row)
    {
        const QModelIndex index = list.index(row);
        if (row > 0 && index.data(SelectionListViewModel::SeparatorRole).toBool())
            break;
        texts.push_back(index.data(Qt::DisplayRole).toString().toStdString());
    }
    return texts;
}

// The engine with its configuration loaded, a shown window with an anchor
// button as the popovers' parent, and the machine's notifications handed to
// threads of their own as the program's dispatcher does.
class InputPopovers : public ZRMXServiceOnEngine
{
protected:
    // Requires the shared test application before the engine fixture starts. It then builds the
    // 640x480 window with the anchor at (40, 20) and waits for the window to be exposed, so that
    // popover placement and synthetic clicks work on a mapped window.
    void SetUp() override
    {
        ASSERT_NE(nullptr, mixora::test::ViewModelsTestApplication());
        ZRMXServiceOnEngine::SetUp();
        parent = std::make_unique<QWidget>();
        parent->resize(640, 480);
        parent->move(40, 40);
        anchor = new QPushButton(QStringLiteral("Add"), parent.get());
        anchor->setGeometry(40, 20, 120, 28);
        parent->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(parent.get()));
        available = ZRMXEngineHelpers::availableInputs();
        // Needs at least six inputs, because tests take inputs of three types and still compare
        // row counts against available.size().
        ASSERT_GE(available.size(), 6u);
        // Each notification task runs on a detached thread. dispatched counts the tasks handed
        // over and dispatchedDone counts the finished ones, so the two are equal once no task is
        // still running.
        engine()->dispatcher = [this](std::function<void()> task)
        {
            ++dispatched;
            std::thread(
                [this, task]
                {
                    task();
                    ++dispatchedDone;
                })
                .detach();
        };
    }
    void TearDown() override
    {
        // Waits until every detached task has finished before the dispatcher is cleared and the
        // engine fixture is torn down.
        RunUntil([this] { return dispatchedDone.load() == dispatched.load(); });
        engine()->dispatcher = nullptr;
        // Deleting the window also deletes the anchor and any popover parented to it, before the
        // engine goes away.
        parent.reset();
        ZRMXServiceOnEngine::TearDown();
    }

    // The first available input of that type.
    ZRMXInputSelector InputOfType(ZRMX_Settings::ZRMXInputType type) const
    {
        // When no input matches, records a non-fatal failure and returns an empty selector, so the
        // test goes on with an input that no row carries.
        for (const ZRMXInputSelector& input : available)
            if (input.GetType() == type)
                return input;
        ADD_FAILURE() << "no input of type " << type;
        return ZRMXInputSelector();
    }
    // A capture device's endpoint changes its state; the machine's
    // notification threads have told the engine, and the engine its
    // observers, when this returns.
    bool SetCaptureState(const ZRMXInputSelector& input, DWORD state)
    {
        // Returns false if the simulated endpoint cannot be changed, or if RunUntil gives up
        // before every dispatched task has finished.
        if (!mixora::sim::SetEndpointState(input.GetDevicePath(), state))
            return false;
        mixora::sim::WaitForNotifications();
        Update();
        return RunUntil([this] { return dispatchedDone.load() == dispatched.load(); });
    }
    // Everything posted to the GUI thread so far has run.
    static void RunPostedWork()
    {
        // Posts one more task through runOnMainThread and spins the event loop until it has run.
        bool ran = false;
        ZRMXAppHelpers::runOnMainThread([&] { ran = true; });
        ASSERT_TRUE(RunUntil([&] { return ran; }));
    }
    static QPoint RowCentre(ZRMXSelectionListView* list, int row)
    {
        // visualRect is in viewport coordinates, which is why ClickRow sends its click to the
        // list's viewport and not to the list itself.
        return list->visualRect(list->model()->index(row, 0)).center();
    }
    static void ClickRow(ZRMXSelectionListView* list, int row)
    {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, RowCentre(list, row));
    }

    std::unique_ptr<QWidget> parent;
    QPushButton* anchor = nullptr;
    std::vector<ZRMXInputSelector> available;
    // Atomic because the detached threads increment these while the test thread reads them inside
    // RunUntil.
    std::atomic<int> dispatched{0};
    std::atomic<int> dispatchedDone{0};
};

// --- add input ---------------------------------------------------------------

class AddInputPopover : public InputPopovers
{
protected:
    void SetUp() override
    {
        InputPopovers::SetUp();
        // After a fatal failure in the base setup the window may not exist, so no view model is
        // built.
        if (HasFatalFailure())
            return;
        viewModel = std::make_unique<ZRMXAddInputMixerViewModel>(parent.get());
        // The channel list adds the channel with the input it is told.
        QObject::connect(viewModel.get(), &ZRMXAddInputMixerViewModel::selectedDeviceChanged,
                         [this]
                         {
                             // Logs the order of the signals. The chosen input is read inside the
                             // receiver because once the popover has closed, selectedInput() is
                             // empty again.
                             events.push_back("selected");
                             chosen.push_back(viewModel->selectedInput());
                         });
        QObject::connect(viewModel.get(), &ZRMXAddInputMixerViewModel::popoverClosed,
                         [this](const ZRMXInputID& id) { events.push_back("closed:" + id); });
    }
    void TearDown() override
    {
        viewModel.reset();
        InputPopovers::TearDown();
    }
    // inUse are the inputs other channels already use, which the list leaves out. The asserts stop
    // the test unless the popover is shown and exposed and its view exists.
    void Open(const std::vector<ZRMXInputSelector>& inUse)
    {
        viewModel->showPopover(anchor, inUse);
        ASSERT_NE(nullptr, viewModel->popover());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(viewModel->popover()));
        ASSERT_NE(nullptr, viewModel->view());
    }
    ZRMXSelectionListView* List() const { return viewModel->view()->listView(); }

    std::unique_ptr<ZRMXAddInputMixerViewModel> viewModel;
    std::vector<std::string> events;
    std::vector<ZRMXInputSelector> chosen;
};

TEST_F(AddInputPopover, ListsEveryAvailableInputThatNoChannelUses)
{
    // With two inputs in use, available.size() - 2 rows remain. Every other input must be offered,
    // and at least one of them must be an external capture device.
    const ZRMXInputSelector microphone = InputOfType(ZRMX_Settings::ZRMXInputTypeTervaneMicrophone);
    const ZRMXInputSelector channel = InputOfType(ZRMX_Settings::ZRMXInputTypeVirtualChannel);
    Open({microphone, channel});

    EXPECT_TRUE(viewModel->popover()->isVisible());
    EXPECT_EQ(viewModel->view(), viewModel->popover()->contentWidget());
    // Below the anchor.
    EXPECT_GE(viewModel->popover()->geometry().top(), anchor->mapToGlobal(QPoint(0, anchor->height())).y() - 1);
    // After opening, focus may sit on the list or on its containing view.
    EXPECT_TRUE(List()->hasFocus() || viewModel->view()->hasFocus());

    SelectionListViewModel& list = *viewModel->list();
    EXPECT_EQ(List()->model(), &list);
    ASSERT_EQ(static_cast<int>(available.size()) - 2, list.rowCount());
    const std::vector<std::string> ids = ListedIds(viewModel->offeredInputs());
    EXPECT_FALSE(Contains(ids, microphone.GetInputID()));
    EXPECT_FALSE(Contains(ids, channel.GetInputID()));
    bool captureListed = false;
    for (const ZRMXInputSelector& input : available)
        if (input != microphone && input != channel)
        {
            EXPECT_TRUE(Contains(ids, input.GetInputID())) << input.GetName();
            captureListed = captureListed || input.GetType() == ZRMX_Settings::ZRMXInputTypeExternalDevice;
        }
    EXPECT_TRUE(captureListed);
    // The virtual channels come first, by their short names; the list only
    // picks, so no check marks.
    const ZRMXInputSelector first = ZRMXViewHelpers::orderInputs(viewModel->offeredInputs()).front();
    ASSERT_EQ(ZRMX_Settings::ZRMXInputTypeVirtualChannel, first.GetType());
    EXPECT_EQ(QString::fromStdString(first.GetNameShort()), list.index(0).data(Qt::DisplayRole).toString());
    // The row shows the short name, not the longer endpoint name that starts with the program's
    // name.
    EXPECT_FALSE(list.index(0).data(Qt::DisplayRole).toString().startsWith(QStringLiteral("Mixora")));
    // The add list only picks, so on opening no check mark is answered, no row is checked and no
    // input is selected.
    EXPECT_FALSE(list.index(0).data(Qt::CheckStateRole).isValid());
    EXPECT_EQ(-1, list.checkedRow());
    EXPECT_TRUE(viewModel->selectedInput().empty());
}

// The machine names its channels' endpoints "System (Mixora System)" and so
// on; the list shows them in the fixed order all the same.
TEST_F(AddInputPopover, TheVirtualChannelsComeInTheirFixedOrder)
{
    // Nothing is in use, so all eight channels are offered and form the first group.
    Open({});
    EXPECT_EQ(kChannelsInOrder, FirstGroup(*viewModel->list()));
}

TEST_F(AddInputPopover, WithEveryInputInUseTheListIsEmpty)
{
    // With every input in use the popover still opens, and it holds an empty list.
    Open(available);
    EXPECT_TRUE(viewModel->popover()->isVisible());
    EXPECT_EQ(0, viewModel->list()->rowCount());
    EXPECT_TRUE(viewModel->offeredInputs().empty());
}

// A pick by mouse or keyboard adds the picked input and closes the popover,
// reporting the input's id.
struct PickCase
{
    // row is the listed row that act picks. Keyboard actions start from current row 0, so Down
    // picks row 1 at once, while Space and Return pick row 0.
    const char* name;
    std::function<void(ZRMXSelectionListView*)> act;
    int row;
};

TEST_F(AddInputPopover, APickIsAnnouncedThenThePopoverClosesWithItsId)
{
    const std::vector<PickCase> cases = {
        {"click on the first row", [](ZRMXSelectionListView* list) { ClickRow(list, 0); }, 0},
        {"click on the fourth row", [](ZRMXSelectionListView* list) { ClickRow(list, 3); }, 3},
        {"arrow down", [](ZRMXSelectionListView* list) { QTest::keyClick(list, Qt::Key_Down); }, 1},
        {"space on the current row", [](ZRMXSelectionListView* list) { QTest::keyClick(list, Qt::Key_Space); }, 0},
        {"return on the current row", [](ZRMXSelectionListView* list) { QTest::keyClick(list, Qt::Key_Return); }, 0},
    };
    for (const PickCase& pick : cases)
    {
        SCOPED_TRACE(pick.name);
        // Each pick closes the popover, so the logs are cleared and the popover is reopened on
        // every case.
        events.clear();
        chosen.clear();
        Open({InputOfType(ZRMX_Settings::ZRMXInputTypeTervaneMicrophone)});
        // Kept in a local so its visibility can be read after the pick has closed it.
        ZRMXPopoverView* popover = viewModel->popover();
        List()->setFocus();
        const std::vector<ZRMXInputSelector> offered = viewModel->offeredInputs();
        // The expected id is worked out from the offered order before the pick changes anything.
        const std::string expected = ListedIds(viewModel->offeredInputs())[static_cast<size_t>(pick.row)];
        pick.act(List());

        // The selection signal comes strictly before popoverClosed, and the close carries the
        // picked input's id.
        ASSERT_EQ((std::vector<std::string>{"selected", "closed:" + expected}), events);
        ASSERT_EQ(1u, chosen.size());
        EXPECT_EQ(expected, chosen.front().GetInputID());
        EXPECT_FALSE(chosen.front().empty());
        EXPECT_FALSE(popover->isVisible());
        // After the pick the view is gone, the list has no checked row and selectedInput is empty,
        // so only the signal receiver sees the pick.
        EXPECT_EQ(nullptr, viewModel->view());
        EXPECT_EQ(-1, viewModel->list()->checkedRow());
        EXPECT_TRUE(viewModel->selectedInput().empty());
    }
}

// (600, 460) lies in the window's lower right, away from the popover that opens under the anchor
// at the top left.
TEST_F(AddInputPopover, DismissedWithoutAPickOnlyClosesWithAnEmptyId)
{
    Open({});
    ZRMXPopoverView* popover = viewModel->popover();
    // A click beside the balloon, on the window below it.
    QTest::mouseClick(parent.get(), Qt::LeftButton, Qt::NoModifier, QPoint(600, 460));
    // The popover is not hidden at once, so RunUntil waits for it. The close then reports an empty
    // id and no selection.
    ASSERT_TRUE(RunUntil([&] { return !popover->isVisible(); }));
    EXPECT_EQ((std::vector<std::string>{"closed:"}), events);
    EXPECT_TRUE(chosen.empty());
    EXPECT_TRUE(viewModel->selectedInput().empty());
}

TEST_F(AddInputPopover, ReopeningBuildsANewPopoverAndClosingDeletesIt)
{
    Open({});
    QPointer<ZRMXPopoverView> first = viewModel->popover();
    const std::weak_ptr<SelectionListViewModel> firstList = viewModel->list();
    Open({available.front()});
    // Reopening destroys the previous popover and releases its list model, and the QPointer and
    // the weak_ptr observe this. The new list leaves out the one input in use.
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(firstList.expired());
    EXPECT_EQ(static_cast<int>(available.size()) - 1, viewModel->list()->rowCount());

    QPointer<ZRMXPopoverView> second = viewModel->popover();
    // closePopover deletes the popover at once and emits no popoverClosed. The second call, with
    // nothing open, must be harmless.
    viewModel->closePopover();
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(nullptr, viewModel->popover());
    EXPECT_EQ(nullptr, viewModel->view());
    // Hidden by its view model: no close is announced.
    EXPECT_TRUE(events.empty());
    viewModel->closePopover();
}

TEST_F(AddInputPopover, WithoutAnAnchorOrAParentNothingIsShown)
{
    // A null anchor shows nothing.
    viewModel->showPopover(nullptr, {});
    EXPECT_EQ(nullptr, viewModel->popover());
    EXPECT_EQ(nullptr, viewModel->view());

    // A view model built without a parent widget shows nothing but still has an empty list object
    // and no selection.
    ZRMXAddInputMixerViewModel orphan(nullptr);
    orphan.showPopover(anchor, {});
    EXPECT_EQ(nullptr, orphan.popover());
    ASSERT_NE(nullptr, orphan.list());
    EXPECT_EQ(0, orphan.list()->rowCount());
    EXPECT_TRUE(orphan.selectedInput().empty());
    // Given a parent later, it shows.
    orphan.setParentWidget(parent.get());
    // After setParentWidget, the same showPopover call opens the popover.
    orphan.showPopover(anchor, {});
    ASSERT_NE(nullptr, orphan.popover());
    EXPECT_TRUE(orphan.popover()->isVisible());
    orphan.closePopover();
}

// Unplugging the capture device while the popover is open rebuilds the list with one row fewer,
// and the list view keeps showing the view model's current list model. After the device is plugged
// back in, the rows return and the input in use is still left out.
TEST_F(AddInputPopover, ACaptureDeviceThatGoesAndComesWhileOpenIsFollowed)
{
    const ZRMXInputSelector capture = InputOfType(ZRMX_Settings::ZRMXInputTypeExternalDevice);
    const ZRMXInputSelector channel = InputOfType(ZRMX_Settings::ZRMXInputTypeVirtualChannel);
    Open({channel});
    const int rows = viewModel->list()->rowCount();
    ASSERT_TRUE(Contains(ListedIds(viewModel->offeredInputs()), capture.GetInputID()));

    ASSERT_TRUE(SetCaptureState(capture, DEVICE_STATE_UNPLUGGED));
    ASSERT_TRUE(RunUntil([&] { return viewModel->list()->rowCount() == rows - 1; }));
    EXPECT_FALSE(Contains(ListedIds(viewModel->offeredInputs()), capture.GetInputID()));
    EXPECT_EQ(List()->model(), viewModel->list().get());

    ASSERT_TRUE(SetCaptureState(capture, DEVICE_STATE_ACTIVE));
    ASSERT_TRUE(RunUntil([&] { return viewModel->list()->rowCount() == rows; }));
    // The input in use is still left out, and the rebuilt list still picks.
    EXPECT_FALSE(Contains(ListedIds(viewModel->offeredInputs()), channel.GetInputID()));
    // Starts from no checked row, as after opening, before clicking the last row.
    viewModel->list()->setCheckedRow(-1);
    const std::string expected = ListedIds(viewModel->offeredInputs()).back();
    // rows - 1 is the last row, whose id is the last of the ordered offered inputs.
    ClickRow(List(), rows - 1);
    ASSERT_EQ(1u, chosen.size());
    EXPECT_EQ(expected, chosen.front().GetInputID());
}

// Once the popover is closed, device changes leave the offered inputs as they were when it closed.
TEST_F(AddInputPopover, NotificationsWhileClosedChangeNothing)
{
    const ZRMXInputSelector capture = InputOfType(ZRMX_Settings::ZRMXInputTypeExternalDevice);
    Open({});
    const std::vector<ZRMXInputSelector> offered = viewModel->offeredInputs();
    viewModel->popover()->close();
    ASSERT_TRUE(SetCaptureState(capture, DEVICE_STATE_UNPLUGGED));
    // Lets any rebuild that was posted to the GUI thread run before the sizes are compared.
    RunPostedWork();
    EXPECT_EQ(offered.size(), viewModel->offeredInputs().size());
    ASSERT_TRUE(SetCaptureState(capture, DEVICE_STATE_ACTIVE));
    RunPostedWork();
}

TEST_F(AddInputPopover, AReceiverThatClosesThePopoversDuringThePickIsSafe)
{
    // Both receivers call closePopover from inside the signal that is reporting. The pick is still
    // recorded once and non-empty, popover() is null right after, and RunUntil waits for the
    // widget to be deleted.
    QObject::connect(viewModel.get(), &ZRMXAddInputMixerViewModel::selectedDeviceChanged,
                     [this] { viewModel->closePopover(); });
    QObject::connect(viewModel.get(), &ZRMXAddInputMixerViewModel::popoverClosed,
                     [this] { viewModel->closePopover(); });
    Open({});
    QPointer<ZRMXPopoverView> popover = viewModel->popover();
    ClickRow(List(), 1);
    ASSERT_EQ(1u, chosen.size());
    EXPECT_FALSE(chosen.front().empty());
    EXPECT_EQ(nullptr, viewModel->popover());
    ASSERT_TRUE(RunUntil([&] { return popover.isNull(); }));

    // Dismissed, with a receiver that closes the popovers on the close.
    Open({});
    popover = viewModel->popover();
    QTest::mouseClick(parent.get(), Qt::LeftButton, Qt::NoModifier, QPoint(600, 460));
    // On dismissal the closing receiver runs inside popoverClosed, and the empty-id close is still
    // logged last.
    ASSERT_TRUE(RunUntil([&] { return popover.isNull(); }));
    EXPECT_EQ("closed:", events.back());
}

TEST_F(AddInputPopover, APopoverDeletedWithItsParentIsForgotten)
{
    Open({});
    // Deleting the window deletes the popover with it. popover() and view() then return null, and
    // the calls below run with nothing open.
    parent.reset();
    EXPECT_EQ(nullptr, viewModel->popover());
    EXPECT_EQ(nullptr, viewModel->view());
    viewModel->closePopover();
    viewModel->reloadInputs();
    EXPECT_TRUE(viewModel->selectedInput().empty());
}

TEST_F(AddInputPopover, AViewModelReleasedWithRebuildsQueuedIsSkipped)
{
    const ZRMXInputSelector capture = InputOfType(ZRMX_Settings::ZRMXInputTypeExternalDevice);
    Open({});
    ASSERT_TRUE(SetCaptureState(capture, DEVICE_STATE_UNPLUGGED));
    // The rebuilds are posted to this thread, which has not run them yet.
    viewModel.reset();
    // The view model is released after the device change but before the GUI thread runs the posted
    // rebuilds. The test only requires that both rounds of posted work run to completion.
    RunPostedWork();
    ASSERT_TRUE(SetCaptureState(capture, DEVICE_STATE_ACTIVE));
    RunPostedWork();
}

// --- input selection -----------------------------------------------------------

class InputSelectionPopover : public InputPopovers
{
protected:
    void SetUp() override
    {
        InputPopovers::SetUp();
        if (HasFatalFailure())
            return;
        // A virtual channel of the machine's made a channel of the mixes,
        // so that its name lives in the mixer configuration.
        channel = InputOfType(ZRMX_Settings::ZRMXInputTypeVirtualChannel);
        // Registers the channel with the service so its name is stored in the mixer configuration
        // that InputMixerModel reads and writes.
        service()->addInput(channel);
        model = std::make_shared<InputMixerModel>(channel);
        // The other channels use the microphone and a capture device.
        others = {InputOfType(ZRMX_Settings::ZRMXInputTypeTervaneMicrophone),
                  InputOfType(ZRMX_Settings::ZRMXInputTypeExternalDevice)};
        viewModel = std::make_unique<ZRMXInputMixerSelectionViewModel>(parent.get());
        names = std::make_unique<QSignalSpy>(viewModel.get(), &ZRMXInputMixerSelectionViewModel::nameChanged);
        choices = std::make_unique<QSignalSpy>(viewModel.get(), &ZRMXInputMixerSelectionViewModel::checkedInputChanged);
        removals = std::make_unique<QSignalSpy>(viewModel.get(),
                                                &ZRMXInputMixerSelectionViewModel::removeChannelButtonClicked);
    }
    void TearDown() override
    {
        // The view model goes first. The channel's name is then emptied, so a name set by one test
        // does not carry over into the next through the shared configuration.
        viewModel.reset();
        if (model)
            model->setName(std::string());
        InputPopovers::TearDown();
    }
    void Open()
    {
        // The channel's own input is passed as in use too, yet it stays listed; only the others
        // are left out, which gives available.size() - 2 rows.
        std::vector<ZRMXInputSelector> inUse = others;
        inUse.push_back(channel);
        viewModel->showPopover(model, anchor, inUse);
        ASSERT_NE(nullptr, viewModel->popover());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(viewModel->popover()));
        ASSERT_NE(nullptr, viewModel->view());
    }
    InputMixerSelectionView* View() const { return viewModel->view(); }
    ZRMXSelectionListView* List() const { return View()->listView(); }
    // Returns -1 when the id is not among the offered inputs.
    int RowOf(const std::string& id) const
    {
        const std::vector<std::string> ids = ListedIds(viewModel->offeredInputs());
        const auto found = std::find(ids.begin(), ids.end(), id);
        return found == ids.end() ? -1 : static_cast<int>(found - ids.begin());
    }
    // A row other than the channel's own one.
    int OtherRow() const { return viewModel->list()->checkedRow() == 0 ? 1 : 0; }

    ZRMXInputSelector channel;
    std::vector<ZRMXInputSelector> others;
    std::shared_ptr<InputMixerModel> model;
    std::unique_ptr<ZRMXInputMixerSelectionViewModel> viewModel;
    std::unique_ptr<QSignalSpy> names;
    std::unique_ptr<QSignalSpy> choices;
    std::unique_ptr<QSignalSpy> removals;
};

TEST_F(InputSelectionPopover, TheChannelsOwnInputIsListedAndCheckedTheOthersAreNot)
{
    Open();
    EXPECT_TRUE(viewModel->popover()->isVisible());
    const std::vector<std::string> ids = ListedIds(viewModel->offeredInputs());
    // Three inputs are passed as in use, but only the two others are removed from the list.
    EXPECT_EQ(static_cast<int>(available.size()) - 2, viewModel->list()->rowCount());
    for (const ZRMXInputSelector& other : others)
        EXPECT_FALSE(Contains(ids, other.GetInputID())) << other.GetName();
    const int own = RowOf(channel.GetInputID());
    ASSERT_GE(own, 0);
    EXPECT_EQ(own, viewModel->list()->checkedRow());
    EXPECT_EQ(Qt::Checked, viewModel->list()->index(own).data(Qt::CheckStateRole).value<Qt::CheckState>());
    EXPECT_EQ(own, List()->currentIndex().row());
    EXPECT_TRUE(List()->hasFocus());
    EXPECT_EQ(channel, viewModel->checkedInput());

    const QString shortName = QString::fromStdString(channel.GetNameShort());
    // The field's text, its placeholder and the default-name label all start with the short name.
    EXPECT_EQ(shortName, View()->nameField()->text());
    EXPECT_EQ(shortName, View()->nameField()->placeholderText());
    EXPECT_EQ(shortName, View()->defaultNameLabel()->text());
    // Filling the panel was not taken for the user's doing.
    EXPECT_EQ(0, names->count());
    EXPECT_EQ(0, choices->count());
}

TEST_F(InputSelectionPopover, TheVirtualChannelsComeInTheirFixedOrder)
{
    Open();
    EXPECT_EQ(kChannelsInOrder, FirstGroup(*viewModel->list()));
}

TEST_F(InputSelectionPopover, PickingAnotherInputAnnouncesItAndNamesTheChannelAfterIt)
{
    Open();
    const int row = OtherRow();
    const std::string id = ListedIds(viewModel->offeredInputs())[static_cast<size_t>(row)];
    // Re-checks the channel's own row before the spies are cleared, so the click below is a change
    // away from it.
    viewModel->list()->checkById(channel.GetInputID());
    choices->clear();
    names->clear();
    ClickRow(List(), row);

    ASSERT_EQ(1, choices->count());
    EXPECT_EQ(id, viewModel->checkedInput().GetInputID());
    const QString rowText = viewModel->list()->index(row).data(Qt::DisplayRole).toString();
    ASSERT_EQ(1, names->count());
    EXPECT_EQ(rowText, names->at(0).at(0).toString());
    // The picked row's text becomes the channel's name in the model, in the field and in the
    // label, and it is announced once.
    EXPECT_EQ(rowText.toStdString(), model->name());
    EXPECT_EQ(rowText, View()->nameField()->text());
    EXPECT_EQ(rowText, View()->defaultNameLabel()->text());
    // The channel list replaces the channel's input and refreshes the list:
    // the new input stays checked and nothing more is announced.
    viewModel->reloadInputs();
    // After reloading, the newly chosen input stays checked and no second choice is announced.
    EXPECT_EQ(row, viewModel->list()->checkedRow());
    EXPECT_EQ(1, choices->count());
}

TEST_F(InputSelectionPopover, PickingTheInputTheChannelUsesAnnouncesNothing)
{
    Open();
    const int own = viewModel->list()->checkedRow();
    // Clicking the checked row, and pressing Space on it, both leave the choice as it was, so
    // neither signal is emitted.
    ClickRow(List(), own);
    QTest::keyClick(List(), Qt::Key_Space);
    EXPECT_EQ(0, choices->count());
    EXPECT_EQ(0, names->count());
    EXPECT_EQ(channel, viewModel->checkedInput());
}

TEST_F(InputSelectionPopover, TypedNamesAreWrittenToTheChannel)
{
    Open();
    // Selecting all first makes the typed text replace the name. Each keystroke may announce a
    // name, which is why only the count's lower bound and the last name are checked.
    View()->nameField()->selectAll();
    QTest::keyClicks(View()->nameField(), QStringLiteral("Tunes"));
    EXPECT_EQ("Tunes", model->name());
    ASSERT_GE(names->count(), 1);
    EXPECT_EQ(QStringLiteral("Tunes"), names->last().at(0).toString());
    EXPECT_EQ(QStringLiteral("Tunes"), View()->nameField()->text());
}

// Emptying the name field gives the channel its input's own name back, or
// does nothing when it has that name already.
TEST_F(InputSelectionPopover, EmptyingTheNameField)
{
    const QString shortName = QString::fromStdString(channel.GetNameShort());
    // storedName is set on the model before opening. After the field is emptied the model always
    // holds the short name, but only a stored name that differed from it ("Tunes") is announced;
    // an empty stored name counts as the short name.
    const struct
    {
        const char* name;
        std::string storedName;
        bool announced;
    } cases[] = {
        {"a custom name", "Tunes", true},
        {"no custom name", "", false},
        {"the short name stored", channel.GetNameShort(), false},
    };
    for (const auto& emptying : cases)
    {
        SCOPED_TRACE(emptying.name);
        // Open replaces the popover from the previous case, so each case starts from the name it
        // stored.
        model->setName(emptying.storedName);
        Open();
        names->clear();
        View()->nameField()->clear();
        EXPECT_EQ(channel.GetNameShort(), model->name());
        EXPECT_TRUE(View()->nameField()->text().isEmpty());
        EXPECT_EQ(shortName, View()->nameField()->placeholderText());
        if (emptying.announced)
        {
            ASSERT_EQ(1, names->count());
            EXPECT_EQ(shortName, names->at(0).at(0).toString());
        }
        else
        {
            EXPECT_EQ(0, names->count());
        }
    }
}

TEST_F(InputSelectionPopover, TheRemoveButtonOnlyAnnouncesItself)
{
    Open();
    // The remove button emits only its own signal and leaves the popover open.
    QTest::mouseClick(View()->removeButton(), Qt::LeftButton);
    EXPECT_EQ(1, removals->count());
    EXPECT_EQ(0, choices->count());
    EXPECT_EQ(0, names->count());
    EXPECT_TRUE(viewModel->popover()->isVisible());
}

TEST_F(InputSelectionPopover, RemovingAndClosingFromTheButtonsSignalIsSafe)
{
    QObject::connect(viewModel.get(), &ZRMXInputMixerSelectionViewModel::removeChannelButtonClicked,
                     [this] { viewModel->closePopover(); });
    // The receiver closes the popover from inside the remove button's signal. view() and popover()
    // are null at once, and RunUntil waits for the widget to be deleted.
    Open();
    QPointer<ZRMXPopoverView> popover = viewModel->popover();
    QTest::mouseClick(View()->removeButton(), Qt::LeftButton);
    EXPECT_EQ(1, removals->count());
    EXPECT_EQ(nullptr, viewModel->popover());
    EXPECT_EQ(nullptr, viewModel->view());
    ASSERT_TRUE(RunUntil([&] { return popover.isNull(); }));
}

TEST_F(InputSelectionPopover, ADeviceNotificationWhileOpenRebuildsAndKeepsTheCheck)
{
    const ZRMXInputSelector capture = others.back();
    // The capture device is free for this channel now.
    others.pop_back();
    // With the capture device dropped from others, it is offered to this channel, so unplugging it
    // removes a row from the open list.
    Open();
    const int rows = viewModel->list()->rowCount();
    ClickRow(List(), OtherRow());
    const std::string chosen = viewModel->checkedInput().GetInputID();
    choices->clear();

    ASSERT_TRUE(SetCaptureState(capture, DEVICE_STATE_UNPLUGGED));
    ASSERT_TRUE(RunUntil([&] { return viewModel->list()->rowCount() == rows - 1; }));
    // The rebuilt list keeps the checked input by id, moves the current index to that row and
    // emits no choice.
    EXPECT_EQ(chosen, viewModel->list()->checkedId());
    EXPECT_EQ(viewModel->list()->checkedRow(), List()->currentIndex().row());
    ASSERT_TRUE(SetCaptureState(capture, DEVICE_STATE_ACTIVE));
    ASSERT_TRUE(RunUntil([&] { return viewModel->list()->rowCount() == rows; }));
    EXPECT_EQ(chosen, viewModel->list()->checkedId());
    EXPECT_EQ(0, choices->count());

    // Closed: the list is left alone.
    viewModel->popover()->close();
    // Closing the popover drops its view. Device changes after that leave the offered count
    // unchanged.
    EXPECT_EQ(nullptr, viewModel->view());
    const size_t offered = viewModel->offeredInputs().size();
    ASSERT_TRUE(SetCaptureState(capture, DEVICE_STATE_UNPLUGGED));
    RunPostedWork();
    EXPECT_EQ(offered, viewModel->offeredInputs().size());
    ASSERT_TRUE(SetCaptureState(capture, DEVICE_STATE_ACTIVE));
    RunPostedWork();
}

TEST_F(InputSelectionPopover, AChannelThatWentOpensNothing)
{
    std::weak_ptr<InputMixerModel> gone = model;
    model.reset();
    // The weak_ptr has already expired, so nothing opens and no input is checked. reloadInputs and
    // closePopover then have nothing to act on.
    viewModel->showPopover(gone, anchor, others);
    EXPECT_EQ(nullptr, viewModel->popover());
    EXPECT_EQ(nullptr, viewModel->view());
    EXPECT_TRUE(viewModel->checkedInput().empty());
    viewModel->reloadInputs();
    viewModel->closePopover();
}

TEST_F(InputSelectionPopover, NamesAreNotWrittenOnceTheChannelWent)
{
    Open();
    const std::weak_ptr<InputMixerModel> watched = model;
    model.reset();
    ASSERT_TRUE(watched.expired());
    View()->nameField()->setText(QStringLiteral("Ghost"));
    // Once the model is released, edits to the name field emit nothing.
    EXPECT_EQ(0, names->count());
    viewModel->reloadInputs();
    // reloadInputs keeps the text typed into the field.
    EXPECT_EQ(QStringLiteral("Ghost"), View()->nameField()->text());
    viewModel->closePopover();
}

} // namespace input_popovers_test
