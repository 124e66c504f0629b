#pragma once

// The program's one way to ask a question or give a notice: a modal box with
// at most two buttons, the accept button (QMessageBox::Yes) and the reject
// button (QMessageBox::No), and an optional "Don't ask me again" check box.
// The box is the program's own dark box with a footer band, or, for the
// uninstall question, a plain box in the "Windows" widget style titled as
// the setup. GUI thread only.
//
// Answers can be scripted (tests): while scripted answers wait, a call takes
// the next one instead of showing the box. In builds with the tests
// (MIXORA_BUILD_TESTS), the environment variable MIXORA_MESSAGE_BOX_ANSWERS
// ("Yes", "No" or button numbers, separated by commas) is read once into the
// script, so that a test can answer for a program it runs as a process;
// other builds ignore the variable.

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QCheckBox;
class QWidget;

class ZRMXMessageBox : public QMessageBox
{
    Q_OBJECT

public:
    // Any other value shows the generic alert icon.
    enum IconType
    {
        Information = 1,
        Warning = 2,
        Critical = 3,
        Question = 4,
    };

    ZRMXMessageBox(Icon icon, const QString& title, const QString& text, StandardButtons buttons,
                   QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    // Shows the box and answers QMessageBox::Yes for the accept button,
    // QMessageBox::No for the reject button. An empty button text leaves the
    // button out. The check box's state is written to checkBoxState (when
    // not null) only when the check box was asked for. In the program's box
    // Escape answers the reject button (the accept button when it is alone);
    // in the native box Escape and closing answer the accept button, so that
    // the uninstall question never deletes the settings unasked. A box that
    // ends unanswered (the application quitting) answers as Escape would in
    // the native box and QMessageBox::No in the program's box.
    static int showMessageBox(QWidget* parent, const QString& text, const QString& informativeText,
                              const QString& acceptText, const QString& rejectText, bool withCheckBox,
                              const QString& checkBoxText, bool* checkBoxState, bool defaultIsReject, int iconType,
                              bool nativeBox);

    // The "Don't ask me again" check box of a box, in the library's look.
    static QCheckBox* createCheckBox(const QString& text);

    // The two boxes, made but not shown; the caller owns them (and the check
    // box goes into the box).
    static QMessageBox* createStyledBox(QWidget* parent, QCheckBox* checkBox, const QString& text,
                                        const QString& informativeText, const QString& acceptText,
                                        const QString& rejectText, bool defaultIsReject, int iconType);
    static QMessageBox* createNativeBox(QWidget* parent, QCheckBox* checkBox, const QString& text,
                                        const QString& informativeText, const QString& acceptText,
                                        const QString& rejectText, bool defaultIsReject, int iconType);

    // The resource path of the icon type's picture.
    static QString iconFilePath(int iconType);

    // The script: answers taken in order.
    static void setScriptedAnswers(const QList<int>& answers);
    // The texts of every box asked since the last call (text, then
    // informative text, then the two button texts), scripted or shown.
    static QStringList takeAskedTexts();

protected:
    // The footer band below the content: 50 px of rgb(48,48,48) under a line.
    void paintEvent(QPaintEvent* event) override;
    // The width stays from 400 to 500 px.
    void resizeEvent(QResizeEvent* event) override;

private:
    static void applyStyle(QMessageBox* box);
    static void styleButtons(QMessageBox* box);
};
