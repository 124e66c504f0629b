#pragma once

// The program's modal message box, titled Mixora. GUI thread only.
//
// Answers can be scripted (tests): while scripted answers wait, a call takes
// the next one instead of showing the box. In builds with the tests
// (MIXORA_BUILD_TESTS), the environment variable MIXORA_MESSAGE_BOX_ANSWERS
// ("Yes", "No" or button numbers, separated by commas) is read once into the
// script, so that a test can answer for a program it runs as a process;
// other builds ignore the variable.

#include <QString>
#include <QStringList>

class QWidget;

namespace ZRMXMessageBox
{

enum IconType
{
    Information = 1,
    Warning = 2,
    Critical = 3,
    Question = 4,
};

// QMessageBox::Yes for the accept button, QMessageBox::No for the reject
// button. In the native box Escape and the window's close button answer as
// the accept button. A text of a button that is empty leaves the button out.
int showMessageBox(QWidget* parent, const QString& text, const QString& informativeText,
                   const QString& acceptText, const QString& rejectText, bool withCheckBox,
                   const QString& checkBoxText, bool* checkBoxState, bool defaultIsReject, int iconType,
                   bool nativeBox);

// The script: answers taken in order.
void setScriptedAnswers(const QList<int>& answers);
// The texts of every box asked since the last call (text, then informative
// text, then the two button texts), scripted or shown.
QStringList takeAskedTexts();

} // namespace ZRMXMessageBox
