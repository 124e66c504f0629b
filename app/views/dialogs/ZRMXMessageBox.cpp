#include "ZRMXMessageBox.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <deque>

namespace
{

struct Script
{
    bool environmentRead = false;
    std::deque<int> answers;
    QStringList asked;
};

Script& TheScript()
{
    static Script script;
#ifdef MIXORA_SCRIPTED_MESSAGE_BOXES
    // Builds with the tests only: a program started by a test takes its
    // answers from the environment. Other builds never read it.
    if (!script.environmentRead)
    {
        script.environmentRead = true;
        const QString text = qEnvironmentVariable("MIXORA_MESSAGE_BOX_ANSWERS");
        for (const QString& item : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        {
            const QString word = item.trimmed();
            if (word.compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0)
                script.answers.push_back(QMessageBox::Yes);
            else if (word.compare(QLatin1String("No"), Qt::CaseInsensitive) == 0)
                script.answers.push_back(QMessageBox::No);
            else
            {
                bool ok = false;
                const int value = word.toInt(&ok);
                if (ok)
                    script.answers.push_back(value);
            }
        }
    }
#endif
    return script;
}

QMessageBox::Icon IconFor(int iconType)
{
    switch (iconType)
    {
    case ZRMXMessageBox::Information:
        return QMessageBox::Information;
    case ZRMXMessageBox::Warning:
        return QMessageBox::Warning;
    case ZRMXMessageBox::Critical:
        return QMessageBox::Critical;
    default:
        return QMessageBox::Question;
    }
}

} // namespace

int ZRMXMessageBox::showMessageBox(QWidget* parent, const QString& text, const QString& informativeText,
                                   const QString& acceptText, const QString& rejectText, bool withCheckBox,
                                   const QString& checkBoxText, bool* checkBoxState, bool defaultIsReject,
                                   int iconType, bool nativeBox)
{
    Script& script = TheScript();
    script.asked << text << informativeText << acceptText << rejectText;
    if (!script.answers.empty())
    {
        const int answer = script.answers.front();
        script.answers.pop_front();
        return answer;
    }

    QMessageBox box(parent);
    box.setWindowTitle(QStringLiteral("Mixora"));
    box.setText(text);
    if (!informativeText.isEmpty())
        box.setInformativeText(informativeText);
    box.setIcon(IconFor(iconType));
    QPushButton* accept = nullptr;
    QPushButton* reject = nullptr;
    if (!acceptText.isEmpty())
        accept = box.addButton(acceptText, QMessageBox::YesRole);
    if (!rejectText.isEmpty())
        reject = box.addButton(rejectText, QMessageBox::NoRole);
    QPushButton* defaultButton = defaultIsReject && reject != nullptr ? reject : accept;
    if (defaultButton != nullptr)
        box.setDefaultButton(defaultButton);
    // Escape and the close button answer as the accept button in the native
    // box, as the reject button otherwise.
    QPushButton* escapeButton = nativeBox ? accept : reject;
    if (escapeButton != nullptr)
        box.setEscapeButton(escapeButton);
    QCheckBox* checkBox = nullptr;
    if (withCheckBox)
    {
        checkBox = new QCheckBox(checkBoxText);
        checkBox->setChecked(checkBoxState != nullptr && *checkBoxState);
        box.setCheckBox(checkBox);
    }
    box.exec();
    if (checkBox != nullptr && checkBoxState != nullptr)
        *checkBoxState = checkBox->isChecked();
    QAbstractButton* pressed = box.clickedButton();
    if (pressed != nullptr && pressed == reject)
        return QMessageBox::No;
    if (pressed != nullptr && pressed == accept)
        return QMessageBox::Yes;
    // Closed without a button (the application quitting, for instance).
    return nativeBox && accept != nullptr ? QMessageBox::Yes : QMessageBox::No;
}

void ZRMXMessageBox::setScriptedAnswers(const QList<int>& answers)
{
    Script& script = TheScript();
    script.answers.assign(answers.begin(), answers.end());
}

QStringList ZRMXMessageBox::takeAskedTexts()
{
    Script& script = TheScript();
    QStringList asked;
    asked.swap(script.asked);
    return asked;
}
