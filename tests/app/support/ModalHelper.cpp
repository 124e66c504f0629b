/*
 * Implements the helper. The constructor records the widget already active, then starts a 0 ms
 * timer. Each tick runs poll, which waits for a different visible modal or popup, then stops the
 * timer and runs the action once. The static helpers find buttons by their text without mnemonics
 * and send QTest clicks or keys.
 */
#include "ModalHelper.h"

#include "UserInput.h"
#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QWidget>

namespace mixora::apptest
{

namespace
{

QString WithoutMnemonics(QString text)
{
    // "&&" stands for a literal ampersand, so it is parked in a placeholder while the single
    // mnemonic markers are removed. For example, "Save && &Quit" becomes "Save & Quit".
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

} // namespace

ModalHelper::ModalHelper(Action action, int timeoutMs, Watch watch)
    : mAction(std::move(action)), mWatch(watch), mTimeoutMs(timeoutMs), mStartMs(QDateTime::currentMSecsSinceEpoch())
{
    // Taken before polling starts, so a dialog already open when the helper is armed is never the
    // one answered.
    mBefore = current();
    mPoll.setInterval(0);
    connect(&mPoll, &QTimer::timeout, this, &ModalHelper::poll);
    mPoll.start();
}

ModalHelper::ModalHelper(Qt::Key key, int timeoutMs)
    : ModalHelper([key](QWidget* modal) { pressKey(modal, key); }, timeoutMs)
{
}

ModalHelper::ModalHelper(const QString& buttonText, int timeoutMs)
    : ModalHelper([buttonText](QWidget* modal) { clickButton(modal, buttonText); }, timeoutMs)
{
}

ModalHelper::~ModalHelper() = default;

QWidget* ModalHelper::current() const
{
    return mWatch == Watch::Popup ? QApplication::activePopupWidget() : QApplication::activeModalWidget();
}

void ModalHelper::poll()
{
    QWidget* modal = current();
    if (modal == nullptr || modal == mBefore || !modal->isVisible())
    {
        // Past the timeout, the timer stops without acting and handled() stays false.
        if (QDateTime::currentMSecsSinceEpoch() - mStartMs > mTimeoutMs)
            mPoll.stop();
        return;
    }
    // Stopped before the action runs, so the action fires only once even if it processes events
    // itself.
    mPoll.stop();
    mModal = modal;
    mHandled = true;
    if (mAction)
        mAction(modal);
}

QAbstractButton* ModalHelper::findButton(QWidget* modal, const QString& text)
{
    if (modal == nullptr)
        return nullptr;
    const QString wanted = WithoutMnemonics(text);
    for (QAbstractButton* button : modal->findChildren<QAbstractButton*>())
        if (button->isVisible() && WithoutMnemonics(button->text()) == wanted)
            return button;
    return nullptr;
}

void ModalHelper::clickButton(QWidget* modal, const QString& text)
{
    if (QAbstractButton* button = findButton(modal, text))
        QTest::mouseClick(button, Qt::LeftButton);
}

void ModalHelper::pressKey(QWidget* modal, Qt::Key key)
{
    if (modal == nullptr)
        return;
    // The key goes where a user's key would: the dialog's focus widget.
    QWidget* target = modal->focusWidget() != nullptr ? modal->focusWidget() : modal;
    QTest::keyClick(target, key);
}

} // namespace mixora::apptest
