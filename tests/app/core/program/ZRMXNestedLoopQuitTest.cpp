// mixora: one-process-per-test (each case quits the process's one application object and its main window)
#include "MainViewModel.h"
#include "MainWindow.h"
#include "ZRMXApplication.h"
#include "ZRMXCoreCodeHelper.h"
#include "ZRMXIpcServer.h"
#include "ZRMXMessageBox.h"
#include "ZRMXUpdateProgressDialog.h"

#include "support/AppLogCapture.h"
#include "support/IpcServerStart.h"
#include "support/LoopbackPort.h"
#include "support/ProgramTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDataStream>
#include <QHostAddress>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace
{

// The server listens once per process, on a port of this process's own:
// the one the other server tests of the process use.
quint16 ServerPort()
{
    return mixora::apptest::ProcessLoopbackPort();
}

// The visible message box of the program, or null.
QMessageBox* OpenMessageBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget))
            if (box->isVisible())
                return box;
    return nullptr;
}

// Runs a step as soon as done() is true, polling from the event loop that
// runs then (the nested one included). The owner ends the polling.
void When(QObject* owner, std::function<bool()> done, std::function<void()> step)
{
    auto* timer = new QTimer(owner);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout,
                     [timer, done, step]
                     {
                         if (!done())
                             return;
                         timer->stop();
                         timer->deleteLater();
                         step();
                     });
    timer->start();
}

// The running program as its entry wires it: the server's close request
// quits the application (queued), the main window exists. Every test runs
// the application's event loop once and checks how it ended.
class NestedLoopQuit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        programtest::Application();
        MainViewModel::instance();
        mWindow = MainWindow::instance();
        ASSERT_NE(mWindow, nullptr);
        ZRMXMessageBox::setScriptedAnswers({});
        ZRMXMessageBox::takeAskedTexts();
        ZRMXCoreCodeHelper::instance()->quitAlertSuppressed = false;

        // The server wired to quit, as the program entry does.
        ZRMXIpcServer* server = mixora::apptest::StartIpcServer(ServerPort());
        if (!programtest::RunUntil([&] { return server->isListening(); }))
            GTEST_SKIP() << "the server's port " << ServerPort() << " is taken by another process";
        mConnections.push_back(QObject::connect(server, &ZRMXIpcServer::close, QCoreApplication::instance(),
                                                &QCoreApplication::quit, Qt::QueuedConnection));

        mConnections.push_back(
            QObject::connect(mWindow, &MainWindow::applicationShouldQuit, [this] { ++mCleanQuits; }));
        mConnections.push_back(
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [this] { ++mLoopEnds; }));
        mWindow->show();
    }
    void TearDown() override
    {
        mOwner.reset();
        for (auto& connection : mConnections)
            QObject::disconnect(connection);
        ZRMXCoreCodeHelper::instance()->quitAlertSuppressed = false;
        ZRMXMessageBox::takeAskedTexts();
        if (mWindow != nullptr)
            mWindow->hide();
        programtest::Pump(20);
    }

    // Another start's "-close_all_instances": command 2 over the channel, as
    // the client sends it (a socket of this test's own, since the client of
    // the process keeps its connection).
    static void SendQuitCommand()
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, ZRMXIpcPort());
        ASSERT_TRUE(socket.waitForConnected(20000));
        QByteArray message;
        QDataStream stream(&message, QIODevice::WriteOnly);
        stream << static_cast<qint32>(1);
        message.append('2');
        socket.write(message);
        ASSERT_TRUE(socket.waitForBytesWritten(20000));
        socket.disconnectFromHost();
    }

    // A quit left over from a test would end the next loop at once.
    static void ExpectNoQuitPending()
    {
        programtest::Pump(20);
        QEventLoop loop;
        QTimer::singleShot(50, &loop, [&] { loop.exit(7); });
        EXPECT_EQ(loop.exec(), 7);
    }

    std::unique_ptr<QObject> mOwner = std::make_unique<QObject>();
    MainWindow* mWindow = nullptr;
    int mCleanQuits = 0;
    int mLoopEnds = 0;
    std::vector<QMetaObject::Connection> mConnections;
};

TEST_F(NestedLoopQuit, CloseCommandWhileTheQuitQuestionIsOpen)
{
    bool questionReturned = false;
    const int code = programtest::RunEventLoop(
        [&]
        {
            When(
                mOwner.get(), [] { return OpenMessageBox() != nullptr; }, [] { SendQuitCommand(); });
            mWindow->onQuitEvent();
            questionReturned = true;
        });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(questionReturned);
    EXPECT_EQ(mLoopEnds, 1);
    // The unanswered question did not quit a second time.
    EXPECT_EQ(mCleanQuits, 0);
    EXPECT_EQ(OpenMessageBox(), nullptr);
    ExpectNoQuitPending();
}

TEST_F(NestedLoopQuit, CleanQuitWhileAMessageBoxIsOpenRunsOnce)
{
    int answer = 0;
    const int code = programtest::RunEventLoop(
        [&]
        {
            // The update's installer started while another box waits.
            When(
                mOwner.get(), [] { return OpenMessageBox() != nullptr; },
                [this] { mWindow->CleanlyQuitApplication(); });
            answer = ZRMXMessageBox::showMessageBox(mWindow, QStringLiteral("Question"), QString(),
                                                    QStringLiteral("Yes"), QStringLiteral("No"), false, QString(),
                                                    nullptr, false, ZRMXMessageBox::Question, false);
        });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(answer, QMessageBox::No);
    EXPECT_EQ(mCleanQuits, 1);
    EXPECT_EQ(mLoopEnds, 1);
    EXPECT_TRUE(mWindow->isHidden());
    ExpectNoQuitPending();
}

TEST_F(NestedLoopQuit, CloseCommandWhileWaitingForTheProgressDialog)
{
    bool waitReturned = false;
    QPointer<ZRMXUpdateProgressDialog> dialog = new ZRMXUpdateProgressDialog(QStringLiteral("Firmware"), mWindow);
    const int code = programtest::RunEventLoop(
        [&]
        {
            dialog->show();
            When(
                mOwner.get(), [&] { return dialog->isVisible(); }, [] { SendQuitCommand(); });
            dialog->waitUntilCanceled();
            waitReturned = true;
        });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(waitReturned);
    EXPECT_EQ(mLoopEnds, 1);
    ASSERT_FALSE(dialog.isNull());
    delete dialog;
}

TEST_F(NestedLoopQuit, NestedWaitsInsideAMessageBoxAllReturnOnOneCloseCommand)
{
    std::vector<std::string> returned;
    auto dialog = std::make_unique<ZRMXUpdateProgressDialog>(QStringLiteral("Firmware"), mWindow);
    const int code = programtest::RunEventLoop(
        [&]
        {
            // The box opens, the firmware wait starts inside it, then the
            // command comes.
            When(
                mOwner.get(), [] { return OpenMessageBox() != nullptr; },
                [&]
                {
                    dialog->show();
                    When(
                        mOwner.get(), [&] { return dialog->isVisible(); }, [] { SendQuitCommand(); });
                    dialog->waitUntilCanceled();
                    returned.push_back("wait");
                });
            mWindow->onQuitEvent();
            returned.push_back("question");
        });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(returned, (std::vector<std::string>{"wait", "question"}));
    EXPECT_EQ(mLoopEnds, 1);
    EXPECT_EQ(mCleanQuits, 0);
}

TEST_F(NestedLoopQuit, LoopsStartedAfterTheQuitReturnAtOnceUnanswered)
{
    int nativeAnswer = 0;
    int plainAnswer = 0;
    bool waitReturned = false;
    auto dialog = std::make_unique<ZRMXUpdateProgressDialog>(QStringLiteral("Firmware"), mWindow);
    const int code = programtest::RunEventLoop(
        [&]
        {
            When(
                mOwner.get(), [] { return OpenMessageBox() != nullptr; }, [] { SendQuitCommand(); });
            mWindow->onQuitEvent();
            // Work that goes on after the quit: nothing waits for the user.
            dialog->show();
            dialog->waitUntilCanceled();
            waitReturned = true;
            plainAnswer = ZRMXMessageBox::showMessageBox(nullptr, QStringLiteral("Plain"), QString(),
                                                         QStringLiteral("Yes"), QStringLiteral("No"), false, QString(),
                                                         nullptr, false, ZRMXMessageBox::Information, false);
            nativeAnswer = ZRMXMessageBox::showMessageBox(nullptr, QStringLiteral("Native"), QString(),
                                                          QStringLiteral("Keep"), QStringLiteral("Delete"), false,
                                                          QString(), nullptr, false, ZRMXMessageBox::Question, true);
        });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(waitReturned);
    EXPECT_EQ(plainAnswer, QMessageBox::No);
    // The native box answers as its accept button when closed unanswered.
    EXPECT_EQ(nativeAnswer, QMessageBox::Yes);
    EXPECT_EQ(mLoopEnds, 1);
    EXPECT_EQ(OpenMessageBox(), nullptr);
}

TEST_F(NestedLoopQuit, ABoxOpenedRightAfterTheCleanQuitDoesNotSwallowIt)
{
    int answer = 0;
    const int code = programtest::RunEventLoop(
        [&]
        {
            // The quit is on its way when a box opens (before the loop saw it).
            mWindow->CleanlyQuitApplication();
            When(
                mOwner.get(), [] { return OpenMessageBox() != nullptr; },
                []
                {
                    for (QAbstractButton* button : OpenMessageBox()->buttons())
                        if (button->text() == QStringLiteral("No"))
                            button->click();
                });
            answer = ZRMXMessageBox::showMessageBox(nullptr, QStringLiteral("Late"), QString(), QStringLiteral("Yes"),
                                                    QStringLiteral("No"), false, QString(), nullptr, false,
                                                    ZRMXMessageBox::Information, false);
        });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(answer, QMessageBox::No);
    EXPECT_EQ(mCleanQuits, 1);
    EXPECT_EQ(mLoopEnds, 1);
    ExpectNoQuitPending();
}

TEST_F(NestedLoopQuit, QuitQuestionRemembersDontAskAgain)
{
    const int code = programtest::RunEventLoop(
        [&]
        {
            When(
                mOwner.get(), [] { return OpenMessageBox() != nullptr; },
                []
                {
                    QMessageBox* box = OpenMessageBox();
                    ASSERT_NE(box->checkBox(), nullptr);
                    EXPECT_EQ(box->checkBox()->text(), QStringLiteral("Don't ask me again"));
                    box->checkBox()->setChecked(true);
                    for (QAbstractButton* button : box->buttons())
                        if (button->text() == QStringLiteral("Quit"))
                            button->click();
                });
            mWindow->onQuitEvent();
        });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(mCleanQuits, 1);
    EXPECT_TRUE(ZRMXCoreCodeHelper::instance()->quitAlertSuppressed);
}

// Every end of the loop emits aboutToQuit, which reaches the quit question
// in the next turn of events: the loop has ended by then, so the question
// neither asks (a box there would hold the ending program, or the next loop
// of this process) nor quits again.
TEST_F(NestedLoopQuit, TheQuestionReachedFromAboutToQuitAsksNothingOnceTheLoopHasEnded)
{
    // A box that should not come answers at once instead of waiting.
    ZRMXMessageBox::setScriptedAnswers({QMessageBox::Yes});
    mixora::test::AppLogCapture log;
    const int code = programtest::RunEventLoop([] { SendQuitCommand(); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(mLoopEnds, 1);
    ASSERT_TRUE(programtest::RunUntil([&] { return !log.LinesWith("Application already quitting.").empty(); }));
    EXPECT_TRUE(ZRMXMessageBox::takeAskedTexts().isEmpty());
    EXPECT_EQ(mCleanQuits, 0);
    EXPECT_FALSE(mWindow->isHidden());
    ExpectNoQuitPending();
    ZRMXMessageBox::setScriptedAnswers({});

    // The tray's quit still asks.
    ZRMXMessageBox::setScriptedAnswers({QMessageBox::No});
    mWindow->onQuitEvent();
    EXPECT_FALSE(ZRMXMessageBox::takeAskedTexts().isEmpty());
    EXPECT_EQ(mCleanQuits, 0);
}

} // namespace
