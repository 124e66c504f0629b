#pragma once

// Answers the next modal dialog as a user would. Armed before the code that
// opens the dialog runs (exec blocks the test), it polls on a 0 ms timer for
// a modal widget (QApplication::activeModalWidget) other than one already
// open when it was armed, and acts once on it: clicks a button by its text,
// presses Enter or Escape on the dialog's focus widget, or runs a function
// (which may look at the dialog first). All through QTest events. With
// Watch::Popup it waits for an open popup instead (a menu that a push button
// opened, QApplication::activePopupWidget).
//
//   mixora::apptest::ModalHelper escape(Qt::Key_Escape);
//   const int answer = ZRMXMessageBox::showMessageBox(...);
//   EXPECT_TRUE(escape.handled());

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>

class QAbstractButton;

namespace mixora::apptest
{

class ModalHelper : public QObject
{
    Q_OBJECT

public:
    using Action = std::function<void(QWidget* modal)>;
    enum class Watch
    {
        Modal,
        Popup,
    };

    // Runs the action on the next modal widget (or popup).
    explicit ModalHelper(Action action, int timeoutMs = 20000, Watch watch = Watch::Modal);
    // Presses the key (Qt::Key_Return, Qt::Key_Enter or Qt::Key_Escape).
    explicit ModalHelper(Qt::Key key, int timeoutMs = 20000);
    // Clicks the button with that text ("&" mnemonics ignored).
    explicit ModalHelper(const QString& buttonText, int timeoutMs = 20000);
    ~ModalHelper() override;

    // True once the action ran.
    bool handled() const { return mHandled; }
    // The modal widget it acted on (null before, or when it is gone).
    QWidget* modal() const { return mModal; }

    // Helpers for actions.
    static QAbstractButton* findButton(QWidget* modal, const QString& text);
    static void clickButton(QWidget* modal, const QString& text);
    static void pressKey(QWidget* modal, Qt::Key key);

private:
    void poll();

    Action mAction;
    QWidget* current() const;

    Watch mWatch = Watch::Modal;
    QPointer<QWidget> mBefore;
    QPointer<QWidget> mModal;
    QTimer mPoll;
    int mTimeoutMs = 0;
    qint64 mStartMs = 0;
    bool mHandled = false;
};

} // namespace mixora::apptest
