/*
 * Builds a fixed-size modal progress dialog that filters its own events. The dialog starts in a
 * progress phase with its button hidden. setState either moves the bar or switches it to a result
 * phase, in which the bar is hidden and the button shows the given text. Nothing in the dialog
 * closes it or resets it by itself.
 */
#include "ZRQTUpdateProgressDialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

// Object name given to the message label, so it can be addressed by style sheets or findChild.
const char* const ZRQTUpdateProgressDialogMessageLabelName = "updateProgressDialogMessageLabel";

ZRQTUpdateProgressDialog::ZRQTUpdateProgressDialog(const QString& title, QWidget* parent)
    : QProgressDialog(parent, Qt::WindowFlags())
{
    // Routes the dialog's own key events to eventFilter below.
    installEventFilter(this);

    mMessageLabel = new QLabel(this);
    mMessageLabel->setObjectName(QLatin1String(ZRQTUpdateProgressDialogMessageLabelName));
    mMessageLabel->setAlignment(Qt::AlignCenter);
    mMessageLabel->setWordWrap(true);
    setLabel(mMessageLabel);

    setFixedSize(400, 150);
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose);

    Qt::WindowFlags flags = windowFlags();
    // With the close button and the other title-bar buttons removed, and customized hints set, the
    // title bar offers no way to close the dialog.
    flags &= ~(Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint |
               Qt::MacWindowToolBarButtonHint);
    flags |= Qt::CustomizeWindowHint;
    setWindowFlags(flags);

    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Without these two calls, reaching the maximum would hide or reset the dialog before the
    // result text is shown.
    setAutoClose(false);
    setAutoReset(false);
    setModal(true);
    setWindowModality(Qt::ApplicationModal);

    mButton = new QPushButton(this);
    mButton->setDefault(true);
    mButton->setText(tr("OK"));
    // The dialog's own button takes the place of the cancel button, hidden until the result phase.
    setCancelButton(mButton);
    mButton->hide();
    setMinimumDuration(0);
}

void ZRQTUpdateProgressDialog::start()
{
    setRange(0, 1);
    setValue(0);
    // Shows the dialog at once instead of waiting for the minimum duration to pass.
    forceShow();
}

void ZRQTUpdateProgressDialog::setState(const QString& text, int value, int maximum, const QString& buttonText)
{
    setLabelText(text);
    if (buttonText.isEmpty())
    {
        // A negative value or maximum changes only the label, and the bar stays as it was.
        if (value >= 0 && maximum >= 0)
        {
            setRange(0, maximum);
            setValue(value);
        }
        mButton->hide();
        return;
    }
    // Range 0..1 at value 1 marks the bar full before it is hidden.
    setRange(0, 1);
    setValue(1);
    mButton->setText(buttonText);
    mButton->show();
    if (auto* bar = findChild<QProgressBar*>())
        bar->hide();
}

void ZRQTUpdateProgressDialog::setButtonStyleSheet(const QString& styleSheet)
{
    mButton->setStyleSheet(styleSheet);
}

void ZRQTUpdateProgressDialog::setDialogStyleSheet(const QString& styleSheet)
{
    setStyleSheet(styleSheet);
}

bool ZRQTUpdateProgressDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != this)
        return QProgressDialog::eventFilter(watched, event);
    switch (event->type())
    {
    case QEvent::KeyPress:
    {
        auto* key = static_cast<QKeyEvent*>(event);
        // Swallowed so the dialog's default Escape handling cannot dismiss it.
        if (key->key() == Qt::Key_Escape)
        {
            event->accept();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        {
            // animateClick shows a 100 ms press and then clicks. Before the result phase the key
            // is swallowed without effect.
            if (mButton->isVisible())
                mButton->animateClick(100);
            event->accept();
            return true;
        }
        return false;
    }
    // Accepting the override claims the key for the dialog, so application shortcuts do not fire
    // while it has focus.
    case QEvent::ShortcutOverride:
        event->accept();
        return true;
    default:
        return false;
    }
}
