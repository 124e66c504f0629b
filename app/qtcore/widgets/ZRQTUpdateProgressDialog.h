#pragma once

// The modal box that shows the progress of an update and, at its end, a
// result text with one button. The user cannot close it from its title bar
// or with Escape; Return or Enter press its button once that is shown, and
// application shortcuts do not fire while it has the focus. It deletes
// itself when closed. GUI thread only.

#include <QProgressDialog>

class QLabel;
class QPushButton;

// Object name of the dialog's message label.
extern const char* const ZRQTUpdateProgressDialogMessageLabelName;

class ZRQTUpdateProgressDialog : public QProgressDialog
{
    Q_OBJECT

public:
    ZRQTUpdateProgressDialog(const QString& title, QWidget* parent = nullptr);

    // Range 0..1 at 0, shown at once.
    void start();
    // An empty button text is the progress phase: value and maximum apply
    // when both are 0 or more. A button text is the result phase: full bar,
    // the bar hidden and the button shown with that text.
    void setState(const QString& text, int value, int maximum, const QString& buttonText);
    void setButtonStyleSheet(const QString& styleSheet);
    void setDialogStyleSheet(const QString& styleSheet);

    QLabel* messageLabel() const { return mMessageLabel; }
    QPushButton* button() const { return mButton; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* mMessageLabel = nullptr;
    QPushButton* mButton = nullptr;
};
