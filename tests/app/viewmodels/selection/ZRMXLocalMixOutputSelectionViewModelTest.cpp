/*
 * Tests the local-mix output selection view model: which outputs it lists and in what order, how
 * it checks and announces a choice, restoring the previous output, rebuilding on device
 * notifications from other threads, and the popover's life. A fixture starts the simulated engine
 * once per suite and opens the popover in each SetUp so the list is filled. Notification tests
 * route dispatched tasks onto detached threads counted by two atomics. They change a machine
 * endpoint's state and wait until those tasks finish. Then they run the main thread until the
 * posted rebuilds have taken effect.
 */
#include "ZRMXLocalMixOutputSelectionViewModel.h"

#include "LocalMixOutputSelectionView.h"
#include "SelectionListViewModel.h"
#include "ZRMXAppHelpers.h"
#include "ZRMXPopoverView.h"
#include "ZRMXSelectionListView.h"

#include "SimMachine.h"
#include "core/models/support/MicrophoneEngineFixture.h"
#include "support/EventWait.h"
#include "support/UserInput.h"
#include "support/ViewModelsTestApplication.h"

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPushButton>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

namespace
{

using mixora::apptest::RunUntil;
using ZRMX_Settings::ZRMXOutputSelector;

// The hardware id is "hw-" plus the name, so "B" gets "hw-B" and each test output has a distinct
// id.
ZRMXOutputSelector Output(ZRMX_Settings::ZRMXOutputType type, ZRMX_Settings::ZRMXOutputTerminalType terminal,
                          const std::string& name)
{
    ZRMXOutputSelector output;
    output.SetType(type);
    output.SetTerminalType(terminal);
    output.SetName(name);
    output.SetHardwareId("hw-" + name);
    return output;
}

// Keeps the order, so list order can be compared as plain strings.
std::vector<std::string> Names(const std::vector<ZRMXOutputSelector>& outputs)
{
    std::vector<std::string> names;
    for (const ZRMXOutputSelector& output : outputs)
        names.push_back(output.GetName());
    return names;
}

// The decoration a list row with that icon name gets.
QImage IconImage(const char* iconName, bool separator)
{
    // A one-row reference list gives the expected icon through the same decoration path as the
    // real rows; the separator flag is passed because it can change the decoration.
    SelectionListViewModel reference;
    SelectionListItem row;
    row.iconName = QString::fromLatin1(iconName);
    row.separator = separator;
    reference.appendRow(row);
    // Rendering at 42x72 and taking a QImage lets the test compare icons by their pixels.
    return reference.index(0).data(Qt::DecorationRole).value<QIcon>().pixmap(QSize(42, 72)).toImage();
}

TEST(LocalMixOutputList, HeadphonesFirstThenTheDevicesByNameWithoutTheStreamOutput)
{
    // The inputs are out of order on purpose: a speaker "B", a stream, headphones "A" and a
    // microphone-headphone output of headset type.
    const std::vector<ZRMXOutputSelector> available = {
        Output(ZRMX_Settings::ZRMXOutputTypeRenderDevice, ZRMX_Settings::ZRMXOutputTerminalTypeSpeakers, "B"),
        Output(ZRMX_Settings::ZRMXOutputTypeStream, ZRMX_Settings::ZRMXOutputTerminalTypeLineLevel, "Stream"),
        Output(ZRMX_Settings::ZRMXOutputTypeRenderDevice, ZRMX_Settings::ZRMXOutputTerminalTypeHeadphones, "A"),
        Output(ZRMX_Settings::ZRMXOutputTypeMicrophoneHeadphone, ZRMX_Settings::ZRMXOutputTerminalTypeHeadset,
               "Tessel Headphones"),
    };
    // Expected: the microphone headphone first, then render devices by name (A before B) whatever
    // their terminal, and the stream output dropped.
    EXPECT_EQ((std::vector<std::string>{"Tessel Headphones", "A", "B"}),
              Names(ZRMXLocalMixOutputSelectionViewModel::listedOutputs(available)));
}

// The simulated machine with a second-model microphone (its headphone
// output among the outputs), and a view model with a parent for each test.
class LocalMixOutputSelection : public mixora::test::MicrophoneEngineFixture
{
protected:
    // The test application must exist before any widget is built; the engine is started once with
    // 112 and shared by every test of the suite.
    static void SetUpTestSuite()
    {
        mixora::test::ViewModelsTestApplication();
        StartEngine(112);
    }
    static void TearDownTestSuite() { StopEngine(); }
    void SetUp() override
    {
        MicrophoneEngineFixture::SetUp();
        mParent.resize(640, 480);
        mParent.move(40, 40);
        // The anchor is a child of mParent and is deleted with it; popovers are placed relative to
        // it.
        mAnchor = new QPushButton(QStringLiteral("Headphones"), &mParent);
        mAnchor->setGeometry(300, 20, 160, 28);
        mParent.show();
        // Waiting for the window to be exposed makes the anchor's geometry and mapToGlobal real
        // before the popover positions itself.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&mParent));
        mViewModel = std::make_unique<ZRMXLocalMixOutputSelectionViewModel>(&mParent);
        // The list is filled when the popover opens.
        mViewModel->showPopover(mAnchor);
        ASSERT_NE(nullptr, mViewModel->popover());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(mViewModel->popover()));
        // Every test below reads outputs()[0] and outputs()[1], so at least two must be listed.
        ASSERT_GE(mViewModel->outputs().size(), 2u);
    }
    void TearDown() override
    {
        // The view model is released first; then the dispatcher is reset, because one set by
        // DispatchOnOwnThreads captures this fixture, which is about to be destroyed.
        mViewModel.reset();
        engine()->dispatcher = nullptr;
        MicrophoneEngineFixture::TearDown();
    }
    // Dereferences the current list; each showPopover builds a new one, so hold the reference only
    // within one opening.
    const SelectionListViewModel& list() { return *mViewModel->list(); }
    // -1 when no row is checked.
    int checkedRow() { return mViewModel->list()->checkedRow(); }
    // Collects the selector of every selectedOutputChanged.
    void ListenToChoices()
    {
        // The selector is taken by value, so recorded choices outlive the signal; a second call
        // adds a second receiver and records each choice twice, which is why the pick test
        // disconnects after each case.
        QObject::connect(mViewModel.get(), &ZRMXLocalMixOutputSelectionViewModel::selectedOutputChanged,
                         [this](ZRMXOutputSelector output) { mChoices.push_back(output); });
    }
    // Kinds 2 and 3 run on a thread of their own, as the program's
    // dispatcher hands them elsewhere.
    void DispatchOnOwnThreads()
    {
        // mDispatched is counted when a task is handed out and mDispatchedDone after it returns,
        // so equal counts mean every handed-out task has finished.
        engine()->dispatcher = [this](std::function<void()> task)
        {
            ++mDispatched;
            std::thread(
                [this, task]
                {
                    task();
                    ++mDispatchedDone;
                })
                .detach();
        };
    }
    // A render device's state changes; the machine's notification threads
    // have told the engine when this returns.
    static bool SetEndpointState(const std::string& endpoint, DWORD state)
    {
        // False when the simulated machine refuses the change; callers assert on it.
        if (!mixora::sim::SetEndpointState(endpoint, state))
            return false;
        // Waits for the machine's notification threads and runs Update() before returning, so a
        // caller can wait for dispatches right after.
        mixora::sim::WaitForNotifications();
        Update();
        return true;
    }
    bool WaitForDispatches()
    {
        // RunUntil returns whether the condition came true; the tests assert on it.
        return RunUntil([this] { return mDispatchedDone.load() == mDispatched.load(); });
    }
    void RunPostedWork()
    {
        // The marker is posted after any rebuilds already queued for the main thread, so once it
        // has run, those have had their turn.
        bool ran = false;
        ZRMXAppHelpers::runOnMainThread([&] { ran = true; });
        ASSERT_TRUE(RunUntil([&] { return ran; }));
    }

    // A render device of the machine's (not the microphone's headphones).
    static std::string SpeakersPath()
    {
        // The last render device found wins; the result is empty when the engine has none, which
        // callers assert against.
        std::string speakers;
        for (const ZRMXOutputSelector& output :
             engine()->GetAvailableOutputs(ZRMX_Settings::ZRMXOutputTypeUnspecified, std::string()))
            if (output.GetType() == ZRMX_Settings::ZRMXOutputTypeRenderDevice)
                speakers = output.GetDevicePath();
        return speakers;
    }
    // view() is null after hidePopover or closePopover, so call this only while the popover is
    // open.
    ZRMXSelectionListView* ListView() const { return mViewModel->view()->listView(); }
    void ClickRow(int row)
    {
        // Clicks the centre of the row's visual rect in viewport coordinates, so the list view's
        // own check-then-report path runs.
        QTest::mouseClick(ListView()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          ListView()->visualRect(mViewModel->list()->index(row)).center());
    }

    // Declared before mViewModel, so the parent outlives the view model built with it; TearDown
    // also resets the view model first.
    QWidget mParent;
    QPushButton* mAnchor = nullptr;
    std::unique_ptr<ZRMXLocalMixOutputSelectionViewModel> mViewModel;
    std::vector<ZRMXOutputSelector> mChoices;
    // Atomic because detached dispatch threads increment these while the test thread reads them.
    std::atomic<int> mDispatched{0};
    std::atomic<int> mDispatchedDone{0};
};

// Row by row: same count as outputs(), same names, a separator only on row 1, an icon by terminal
// type, and names non-decreasing after the headphones.
TEST_F(LocalMixOutputSelection, RowsShowTheMachinesOutputsWithTheHeadphonesSeparated)
{
    const std::vector<ZRMXOutputSelector>& outputs = mViewModel->outputs();
    ASSERT_EQ(static_cast<int>(outputs.size()), list().rowCount());
    ASSERT_TRUE(outputs.front().IsTervaneMicrophone());
    for (size_t i = 0; i < outputs.size(); ++i)
    {
        const QModelIndex index = list().index(static_cast<int>(i));
        const ZRMXOutputSelector& output = outputs[i];
        EXPECT_NE(ZRMX_Settings::ZRMXOutputTypeStream, output.GetType()) << output.GetName();
        EXPECT_EQ(QString::fromStdString(output.GetName()), index.data(Qt::DisplayRole).toString());
        // Only the row right after the microphone's headphones carries the separator: with four
        // outputs, only index 1 is true.
        EXPECT_EQ(i == 1, index.data(SelectionListViewModel::SeparatorRole).toBool()) << output.GetName();
        const bool device = output.GetTerminalType() == ZRMX_Settings::ZRMXOutputTerminalTypeHeadphones ||
                            output.GetTerminalType() == ZRMX_Settings::ZRMXOutputTerminalTypeHeadset;
        // Headphone and headset terminals get the device icon, all others the speakers icon; the
        // expected image uses the row's own separator flag.
        EXPECT_EQ(IconImage(device ? "icons-24-x-24-outputs-device.svg" : "monitorOutputPopover_speakers.svg",
                            index.data(SelectionListViewModel::SeparatorRole).toBool()),
                  index.data(Qt::DecorationRole).value<QIcon>().pixmap(QSize(42, 72)).toImage())
            << output.GetName();
        // Comparing i-1 with i for i > 1 checks the order of rows 1 to the end, the part sorted by
        // name.
        if (i > 1)
        {
            EXPECT_LE(outputs[i - 1].GetName(), output.GetName());
        }
    }
    if (outputs.size() > 1)
    {
        EXPECT_FALSE(outputs[1].IsTervaneMicrophone());
    }
    // The engine's stream output exists but is not offered.
    bool streamExists = false;
    // Asking the engine with the unspecified type and an empty string lists every output, the
    // stream included.
    for (const ZRMXOutputSelector& output :
         engine()->GetAvailableOutputs(ZRMX_Settings::ZRMXOutputTypeUnspecified, std::string()))
        streamExists = streamExists || output.GetType() == ZRMX_Settings::ZRMXOutputTypeStream;
    EXPECT_TRUE(streamExists);
}

// Two silent selections make first the previous output; restoring returns to it, and a second
// restore stays on first, so restore goes back one step only.
TEST_F(LocalMixOutputSelection, RestoreBringsBackTheEarlierOutputOnce)
{
    const ZRMXOutputSelector first = mViewModel->outputs()[0];
    const ZRMXOutputSelector second = mViewModel->outputs()[1];
    ListenToChoices();
    mViewModel->setSelectedOutput(first);
    mViewModel->setSelectedOutput(second);
    EXPECT_EQ(1, checkedRow());

    mViewModel->restorePreviousOutput();
    EXPECT_EQ(first, mViewModel->currentOutput());
    EXPECT_EQ(0, checkedRow());
    mViewModel->restorePreviousOutput();
    EXPECT_EQ(first, mViewModel->currentOutput());
    EXPECT_EQ(0, checkedRow());
    // Neither setSelectedOutput nor restorePreviousOutput emits selectedOutputChanged.
    EXPECT_TRUE(mChoices.empty());
}

// selectOutput, unlike setSelectedOutput, both checks the row and emits selectedOutputChanged
// once.
TEST_F(LocalMixOutputSelection, AControllersChoiceIsCheckedAndAnnouncedOnce)
{
    const ZRMXOutputSelector second = mViewModel->outputs()[1];
    ListenToChoices();
    mViewModel->selectOutput(second);
    ASSERT_EQ(1u, mChoices.size());
    EXPECT_EQ(second, mChoices.front());
    EXPECT_EQ(1, checkedRow());
    EXPECT_EQ(second, mViewModel->currentOutput());
}

TEST_F(LocalMixOutputSelection, TheUsersChoiceAndAChoiceOutsideTheList)
{
    const ZRMXOutputSelector first = mViewModel->outputs()[0];
    const ZRMXOutputSelector second = mViewModel->outputs()[1];
    mViewModel->setSelectedOutput(first);
    // No list view follows the checks set here.
    mViewModel->closePopover();
    ListenToChoices();

    // The list view checks the row before it reports it.
    mViewModel->list()->setCheckedRow(1);
    // The view model reads row 1, announces outputs[1] and keeps first as the output to restore.
    mViewModel->onSelectionChanged(1);
    ASSERT_EQ(1u, mChoices.size());
    EXPECT_EQ(second, mChoices.back());
    // The one before can be put back.
    mViewModel->restorePreviousOutput();
    EXPECT_EQ(first, mViewModel->currentOutput());

    mViewModel->list()->setCheckedRow(-1);
    // Row -1 means no output: the announced selector is empty and so is the current output.
    mViewModel->onSelectionChanged(-1);
    ASSERT_EQ(2u, mChoices.size());
    EXPECT_TRUE(mChoices.back().empty());
    EXPECT_TRUE(mViewModel->currentOutput().empty());
}

// A rebuild checks the selected output's row again (the last row, size-1); an output that is not
// listed checks no row before or after the rebuild and stays current.
TEST_F(LocalMixOutputSelection, ARebuildChecksTheSelectedRowAgainOrNoneWhenItWent)
{
    const ZRMXOutputSelector last = mViewModel->outputs().back();
    mViewModel->setSelectedOutput(last);
    mViewModel->reloadOutputs();
    EXPECT_EQ(static_cast<int>(mViewModel->outputs().size()) - 1, checkedRow());

    ZRMXOutputSelector gone = Output(ZRMX_Settings::ZRMXOutputTypeRenderDevice,
                                     ZRMX_Settings::ZRMXOutputTerminalTypeSpeakers, "Unplugged Speakers");
    mViewModel->setSelectedOutput(gone);
    EXPECT_EQ(-1, checkedRow());
    mViewModel->reloadOutputs();
    EXPECT_EQ(-1, checkedRow());
    EXPECT_EQ(gone, mViewModel->currentOutput());
}

TEST_F(LocalMixOutputSelection, ACaptureDeviceNotifiedFromAnotherThreadRebuildsTheList)
{
    DispatchOnOwnThreads();
    const size_t before = mViewModel->outputs().size();
    // A render device of the machine goes away (a kind-3 notification).
    std::string speakers;
    // The last output that is not the microphone's gives the render device path.
    for (const ZRMXOutputSelector& output : mViewModel->outputs())
        if (!output.IsTervaneMicrophone())
            speakers = output.GetDevicePath();
    ASSERT_FALSE(speakers.empty());
    ASSERT_TRUE(SetEndpointState(speakers, DEVICE_STATE_UNPLUGGED));
    ASSERT_TRUE(WaitForDispatches());
    EXPECT_GT(mDispatched.load(), 0);
    // RunUntil is needed because the rebuild is posted to the main thread after the dispatch
    // threads finish.
    ASSERT_TRUE(RunUntil([&] { return mViewModel->outputs().size() == before - 1; }));
    EXPECT_EQ(static_cast<int>(before) - 1, list().rowCount());

    ASSERT_TRUE(SetEndpointState(speakers, DEVICE_STATE_ACTIVE));
    ASSERT_TRUE(WaitForDispatches());
    ASSERT_TRUE(RunUntil([&] { return mViewModel->outputs().size() == before; }));
}

// Rebuilds are left queued on this thread when the view model is released; running them
// afterwards, and handling later notifications, must do nothing with the released view model.
TEST_F(LocalMixOutputSelection, AViewModelReleasedWithRebuildsQueuedIsSkipped)
{
    DispatchOnOwnThreads();
    std::string speakers;
    for (const ZRMXOutputSelector& output : mViewModel->outputs())
        if (!output.IsTervaneMicrophone())
            speakers = output.GetDevicePath();
    ASSERT_TRUE(SetEndpointState(speakers, DEVICE_STATE_UNPLUGGED));
    ASSERT_TRUE(WaitForDispatches());
    // The rebuilds are posted to this thread, which has not run them yet.
    mViewModel.reset();
    RunPostedWork();
    ASSERT_TRUE(SetEndpointState(speakers, DEVICE_STATE_ACTIVE));
    ASSERT_TRUE(WaitForDispatches());
    RunPostedWork();
}

// Built with a null parent, the view model opens no popover and its outputs stay the same across
// an unplug notification.
TEST_F(LocalMixOutputSelection, WithoutAParentNoPopoverAndNoNotificationIsHeard)
{
    ZRMXLocalMixOutputSelectionViewModel viewModel(nullptr);
    viewModel.showPopover(mAnchor);
    EXPECT_EQ(nullptr, viewModel.popover());
    viewModel.reloadOutputs();
    const size_t before = viewModel.outputs().size();
    DispatchOnOwnThreads();
    const std::string speakers = SpeakersPath();
    ASSERT_FALSE(speakers.empty());
    ASSERT_TRUE(SetEndpointState(speakers, DEVICE_STATE_UNPLUGGED));
    ASSERT_TRUE(WaitForDispatches());
    RunPostedWork();
    EXPECT_EQ(before, viewModel.outputs().size());
    ASSERT_TRUE(SetEndpointState(speakers, DEVICE_STATE_ACTIVE));
    ASSERT_TRUE(WaitForDispatches());
}

// Whether the thread sleeps in the kernel (blocked on a lock, for one).
bool IsThreadBlocked(pid_t tid)
{
    // Linux keeps one stat file per thread; it returns false when the file cannot be opened.
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The state follows the last ')' because the thread name inside the parentheses may itself
    // contain ')' or spaces.
    const int close = text.lastIndexOf(')');
    // The state letter sits two bytes after ')' (after ") "); 'S' is an interruptible sleep, such
    // as waiting on a lock.
    return close > 0 && text.size() > close + 2 && text.at(close + 2) == 'S';
}

// A notification held mid-run by another observer must finish before releasing the view model
// returns.
TEST_F(LocalMixOutputSelection, ReleasingWaitsForANotificationThatIsRunning)
{
    DispatchOnOwnThreads();
    std::mutex lock;
    std::condition_variable wake;
    bool entered = false;
    bool release = false;
    std::atomic<bool> left{false};
    // A second observer of the same notifications holds the notification
    // until it is released.
    KVObserverDelegate holder;
    // The first call marks entered, wakes the test and waits for release; later calls return at
    // once because entered is already true.
    holder.SetCallback(
        [&](void*, const std::string&, ZRAVPropertyKVPair, KVCProperty*)
        {
            std::unique_lock<std::mutex> hold(lock);
            if (entered)
                return;
            entered = true;
            wake.notify_all();
            wake.wait(hold, [&] { return release; });
            left = true;
        },
        nullptr);
    // The holder is attached to the same kind of notification the view model follows.
    engine()->AttachDeviceChangeObserver(&holder, ZRMXDeviceNotificationOtherDevice);

    std::string speakers;
    for (const ZRMXOutputSelector& output : mViewModel->outputs())
        if (!output.IsTervaneMicrophone())
            speakers = output.GetDevicePath();
    ASSERT_TRUE(SetEndpointState(speakers, DEVICE_STATE_UNPLUGGED));
    {
        std::unique_lock<std::mutex> hold(lock);
        // Bounded at 20 seconds so a notification that never arrives fails the test instead of
        // hanging it.
        ASSERT_TRUE(wake.wait_for(hold, std::chrono::seconds(20), [&] { return entered; }));
    }
    // Released once this thread is blocked in the view model's release.
    const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
    std::atomic<bool> releasing{false};
    std::thread releaser(
        [&]
        {
            // The releaser waits until the test thread has both started the release and sleeps in
            // the kernel, that is, is blocked inside reset.
            while (!releasing.load() || !IsThreadBlocked(self))
                std::this_thread::yield();
            std::lock_guard<std::mutex> hold(lock);
            release = true;
            wake.notify_all();
        });
    // Set just before reset, so an earlier sleep of the test thread is not taken for the release.
    releasing = true;
    mViewModel.reset();
    // Read right after reset returns: true only if the release waited for the held notification to
    // finish.
    const bool notificationOver = left.load();
    releaser.join();
    EXPECT_TRUE(notificationOver);

    // The holder is a local and must be detached before later notifications reach it.
    engine()->DetachDeviceChangeObserver(&holder);
    ASSERT_TRUE(WaitForDispatches());
    RunPostedWork();
    ASSERT_TRUE(SetEndpointState(speakers, DEVICE_STATE_ACTIVE));
    ASSERT_TRUE(WaitForDispatches());
}

TEST_F(LocalMixOutputSelection, ThePopoverOpensBelowItsAnchorWithTheSelectedOutputChecked)
{
    const ZRMXOutputSelector second = mViewModel->outputs()[1];
    mViewModel->setSelectedOutput(second);
    mViewModel->showPopover(mAnchor);
    ZRMXPopoverView* popover = mViewModel->popover();
    ASSERT_NE(nullptr, popover);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
    EXPECT_EQ(mViewModel->view(), popover->contentWidget());
    EXPECT_EQ(ZRQTPopup::DirectionBelow, popover->direction());
    // The popover's top lies at or below the anchor's bottom edge in global coordinates, with one
    // pixel of slack.
    EXPECT_GE(popover->geometry().top(), mAnchor->mapToGlobal(QPoint(0, mAnchor->height())).y() - 1);
    EXPECT_TRUE(ListView()->hasFocus());
    EXPECT_EQ(mViewModel->list().get(), ListView()->model());
    EXPECT_EQ(1, checkedRow());
    EXPECT_EQ(Qt::Checked, list().index(1).data(Qt::CheckStateRole).value<Qt::CheckState>());
}

// The user's choice by mouse or keyboard is the output of the row; the
// popover stays open until the user clicks beside it.
TEST_F(LocalMixOutputSelection, TheUsersPickIsAnnouncedWithTheRowsOutput)
{
    // Each case names the user action and the row whose output it must announce.
    const struct
    {
        const char* name;
        std::function<void()> act;
        int row;
    } cases[] = {
        {"click on the second row", [this] { ClickRow(1); }, 1},
        {"click on the first row", [this] { ClickRow(0); }, 0},
        {"arrow down from the checked first row", [this] { QTest::keyClick(ListView(), Qt::Key_Down); }, 1},
    };
    for (const auto& pick : cases)
    {
        SCOPED_TRACE(pick.name);
        // Each case starts from the other row selected, so the pick is a real change: expecting
        // row 0 selects outputs[1], otherwise outputs[0], which makes Key_Down move from row 0 to
        // row 1.
        mViewModel->setSelectedOutput(mViewModel->outputs()[pick.row == 0 ? 1 : 0]);
        mViewModel->showPopover(mAnchor);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(mViewModel->popover()));
        // The current index is put on the checked row so the arrow key moves from it.
        ListView()->setCurrentIndex(list().index(checkedRow()));
        mChoices.clear();
        ListenToChoices();
        pick.act();
        // Disconnects every receiver of the signal, so the next case's ListenToChoices does not
        // record twice.
        QObject::disconnect(mViewModel.get(), &ZRMXLocalMixOutputSelectionViewModel::selectedOutputChanged, nullptr,
                            nullptr);
        ASSERT_EQ(1u, mChoices.size());
        EXPECT_EQ(mViewModel->outputs()[static_cast<size_t>(pick.row)], mChoices.front());
        EXPECT_EQ(mChoices.front(), mViewModel->currentOutput());
        EXPECT_EQ(pick.row, checkedRow());
        EXPECT_TRUE(mViewModel->popover()->isVisible());
    }
}

// selectOutput while open emits once and moves the list view's current index and selection to row
// 1.
TEST_F(LocalMixOutputSelection, AControllersChoiceWhileOpenMovesTheSelectionWithoutAUserChoice)
{
    mViewModel->setSelectedOutput(mViewModel->outputs()[0]);
    ListenToChoices();
    const ZRMXOutputSelector second = mViewModel->outputs()[1];
    mViewModel->selectOutput(second);
    ASSERT_EQ(1u, mChoices.size());
    EXPECT_EQ(second, mChoices.front());
    EXPECT_EQ(1, ListView()->currentIndex().row());
    EXPECT_TRUE(ListView()->selectionModel()->isRowSelected(1, QModelIndex()));
    // The one before is still the previous output (no user choice ran).
    mViewModel->restorePreviousOutput();
    EXPECT_EQ(mViewModel->outputs()[0], mViewModel->currentOutput());
}

TEST_F(LocalMixOutputSelection, TheListFollowsNotificationsOnlyWhileOpenAndKeepsTheChoice)
{
    DispatchOnOwnThreads();
    const std::string speakers = SpeakersPath();
    ASSERT_FALSE(speakers.empty());
    const ZRMXOutputSelector headphones = mViewModel->outputs()[0];
    ASSERT_TRUE(headphones.IsTervaneMicrophone());
    // Clicking row 0 makes the headphones the user's choice; they stay first, so they keep row 0
    // after each rebuild.
    ClickRow(0);
    const size_t before = mViewModel->outputs().size();

    ASSERT_TRUE(SetEndpointState(speakers, DEVICE_STATE_UNPLUGGED));
    ASSERT_TRUE(WaitForDispatches());
    ASSERT_TRUE(RunUntil([&] { return mViewModel->outputs().size() == before - 1; }));
    EXPECT_EQ(0, checkedRow());
    EXPECT_EQ(headphones, mViewModel->currentOutput());
    ASSERT_TRUE(SetEndpointState(speakers, DEVICE_STATE_ACTIVE));
    ASSERT_TRUE(WaitForDispatches());
    ASSERT_TRUE(RunUntil([&] { return mViewModel->outputs().size() == before; }));
    EXPECT_EQ(0, checkedRow());

    // Closed: the list is left as it was.
    mViewModel->hidePopover();
    // hidePopover keeps the popover, hidden, but drops the view; closePopover deletes it.
    EXPECT_FALSE(mViewModel->popover()->isVisible());
    EXPECT_EQ(nullptr, mViewModel->view());
    ASSERT_TRUE(SetEndpointState(speakers, DEVICE_STATE_UNPLUGGED));
    ASSERT_TRUE(WaitForDispatches());
    RunPostedWork();
    EXPECT_EQ(before, mViewModel->outputs().size());
    ASSERT_TRUE(SetEndpointState(speakers, DEVICE_STATE_ACTIVE));
    ASSERT_TRUE(WaitForDispatches());
    RunPostedWork();
}

// A QPointer goes null when the popover is deleted and a weak_ptr expires with the list; each
// opening replaces both. Closing again, hiding after closing and opening with a null anchor leave
// no popover.
TEST_F(LocalMixOutputSelection, ClosingHidesAndDeletesThePopover)
{
    QPointer<ZRMXPopoverView> popover = mViewModel->popover();
    const std::weak_ptr<SelectionListViewModel> firstList = mViewModel->list();
    mViewModel->showPopover(mAnchor);
    EXPECT_TRUE(popover.isNull()) << "each opening builds a new popover";
    EXPECT_TRUE(firstList.expired());
    popover = mViewModel->popover();
    mViewModel->closePopover();
    EXPECT_TRUE(popover.isNull());
    EXPECT_EQ(nullptr, mViewModel->popover());
    EXPECT_EQ(nullptr, mViewModel->view());
    mViewModel->closePopover();
    mViewModel->hidePopover();
    mViewModel->showPopover(nullptr);
    EXPECT_EQ(nullptr, mViewModel->popover());
}

// A receiver closes the popover inside the signal sent from the click. popover() is null at once;
// the widget itself is gone only after the event loop runs.
TEST_F(LocalMixOutputSelection, AReceiverThatClosesThePopoverDuringTheChoiceIsSafe)
{
    QPointer<ZRMXPopoverView> popover = mViewModel->popover();
    QObject::connect(mViewModel.get(), &ZRMXLocalMixOutputSelectionViewModel::selectedOutputChanged,
                     [this] { mViewModel->closePopover(); });
    ListenToChoices();
    ClickRow(1);
    ASSERT_EQ(1u, mChoices.size());
    EXPECT_EQ(nullptr, mViewModel->popover());
    ASSERT_TRUE(RunUntil([&] { return popover.isNull(); }));
}

} // namespace
