/*
 * Builds, shows and answers the program's question boxes. showMessageBox records the texts and
 * takes a waiting scripted answer if there is one; otherwise it creates the styled or the native
 * box, runs it modally and maps the clicked button to Yes or No. Both creators make a QMessageBox
 * with just the standard buttons whose texts are non-empty and pass it through SetUpBox, which
 * sets the default and Escape buttons before the look, the captions, the window flags and the
 * check box. The script lives in one function-local static shared by showMessageBox,
 * setScriptedAnswers and takeAskedTexts.
 */
#include "ZRMXMessageBox.h"

#include "ZRMXAppConstants.h"
#include "ZRMXStyle.h"
#include "ZRQTAppStyle.h"
#include "ZRQTStyledCheckBox.h"
#include "ZRQTSvgPainter.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QIcon>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpacerItem>
#include <QStyle>
#include <QStyleFactory>
#include <deque>
#include <functional>
#include <memory>

namespace
{

constexpr int kMinimumWidth = 400;
constexpr int kMaximumWidth = 500;
constexpr int kFooterHeight = 50;

// environmentRead keeps the environment from being parsed twice; answers are taken from the front;
// asked grows by four texts per box until takeAskedTexts empties it.
struct Script
{
    bool environmentRead = false;
    std::deque<int> answers;
    QStringList asked;
};

Script& TheScript()
{
    // Created on the first call and kept for the rest of the process.
    static Script script;
#ifdef MIXORA_SCRIPTED_MESSAGE_BOXES
    // Builds with the tests only: a program started by a test takes its
    // answers from the environment. Other builds never read it.
    if (!script.environmentRead)
    {
        script.environmentRead = true;
        // Example: "yes, No,,7, x" gives Yes, No and 7; case is ignored, spaces are trimmed, the
        // empty entry is skipped and x is dropped because toInt fails.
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

QMessageBox::StandardButtons ButtonsFor(const QString& acceptText, const QString& rejectText)
{
    // With both texts empty the box has no standard buttons, so no default or Escape button is set
    // afterwards.
    QMessageBox::StandardButtons buttons = QMessageBox::NoButton;
    if (!acceptText.isEmpty())
        buttons |= QMessageBox::Yes;
    if (!rejectText.isEmpty())
        buttons |= QMessageBox::No;
    return buttons;
}

const Qt::WindowFlags kCreationFlags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint;

// The steps both boxes share, around their own look and icon.
void SetUpBox(QMessageBox* box, QCheckBox* checkBox, const QString& informativeText, const QString& acceptText,
              const QString& rejectText, bool defaultIsReject, bool escapeAccepts,
              const std::function<void(QMessageBox*)>& look, const QPixmap& icon)
{
    QAbstractButton* accept = box->button(QMessageBox::Yes);
    QAbstractButton* reject = box->button(QMessageBox::No);
    if (defaultIsReject)
        box->setDefaultButton(QMessageBox::No);
    else if (accept != nullptr)
        box->setDefaultButton(QMessageBox::Yes);
    // Example: with both buttons, Escape is the reject button in the styled box and the accept
    // button in the native one; when only one button exists, Escape is that one in either box.
    QAbstractButton* escape =
        escapeAccepts ? (accept != nullptr ? accept : reject) : (reject != nullptr ? reject : accept);
    if (escape != nullptr)
        box->setEscapeButton(escape);

    // The look runs after the default button is set, because styleButtons reads defaultButton to
    // colour it.
    look(box);
    if (!informativeText.isEmpty())
        box->setInformativeText(informativeText);
    box->setIconPixmap(icon);
    // The captions; without the icons that some platforms give Yes and No.
    if (accept != nullptr)
    {
        accept->setText(acceptText);
        accept->setIcon(QIcon());
    }
    if (reject != nullptr)
    {
        reject->setText(rejectText);
        reject->setIcon(QIcon());
    }

    // A title bar without a close button, staying on top.
    box->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
    // Buttons at least 80 px wide, their minimum height kept.
    for (QAbstractButton* button : box->buttons())
        button->setMinimumSize(80, button->minimumHeight());
    // From here the box owns the check box and deletes it with itself.
    if (checkBox != nullptr)
        box->setCheckBox(checkBox);
    box->setContentsMargins(10, 12, 10, 2);
}

} // namespace

ZRMXMessageBox::ZRMXMessageBox(Icon icon, const QString& title, const QString& text, StandardButtons buttons,
                               QWidget* parent, Qt::WindowFlags flags)
    : QMessageBox(icon, title, text, buttons, parent, flags)
{
}

QCheckBox* ZRMXMessageBox::createCheckBox(const QString& text)
{
    // Made without a parent; SetUpBox hands it to the box.
    auto* checkBox = new ZRQTStyledCheckBox;
    checkBox->setText(text);
    ZRQTAppStyle::applyCheckBoxStyle(checkBox);
    checkBox->setFocusPolicy(Qt::ClickFocus);
    checkBox->setAttribute(Qt::WA_MacShowFocusRect, false);
    return checkBox;
}

QString ZRMXMessageBox::iconFilePath(int iconType)
{
    // Any value but the four listed gets the generic alert picture.
    switch (iconType)
    {
    case Information:
        return QStringLiteral(":/images/alert_information.svg");
    case Warning:
        return QStringLiteral(":/images/alert_warning.svg");
    case Critical:
        return QStringLiteral(":/images/alert_error.svg");
    case Question:
        return QStringLiteral(":/images/alert_question.svg");
    default:
        return QStringLiteral(":/images/alert.svg");
    }
}

void ZRMXMessageBox::styleButtons(QMessageBox* box)
{
    for (QAbstractButton* button : box->buttons())
    {
        // Only the default button is given the blue colour; the others get an empty colour.
        const bool isDefault = button == box->defaultButton();
        button->setStyleSheet(ZRQTAppStyle::pushButtonStyleSheet(QStringLiteral("QPushButton"),
                                                                 isDefault ? QColor(0, 120, 255).name() : QString()));
    }
}

void ZRMXMessageBox::applyStyle(QMessageBox* box)
{
    styleButtons(box);
    // The ZRMXMessageBox selector matches only boxes of this class, as the styled box is; %3 is
    // the default font size and %4 one less, for the check box.
    box->setStyleSheet(QStringLiteral("ZRMXMessageBox {background: %1;min-width: 400px;max-width: 500px;"
                                      "margin: -20px, -20px, -20px, -20px;}"
                                      "QLineEdit {color: %2;border: none;background-color: none;}"
                                      "QLabel {color: %2;border: none;background-color: none;}"
                                      "QWidget {font-size: %3px }"
                                      "QCheckBox {color: %2;border: none;background-color: none;"
                                      "background-color: none;font-size: %4px}")
                           .arg(ZRMXStyle::panelBackgroundColor().name())
                           .arg(ZRQTAppStyle::lightTextColor().name())
                           .arg(ZRMXStyle::defaultFontSize())
                           .arg(ZRMXStyle::defaultFontSize() - 1));
    QFont font = box->font();
    font.setBold(false);
    box->setFont(font);
}

QMessageBox* ZRMXMessageBox::createStyledBox(QWidget* parent, QCheckBox* checkBox, const QString& text,
                                             const QString& informativeText, const QString& acceptText,
                                             const QString& rejectText, bool defaultIsReject, int iconType)
{
    // Titled with the product's display name.
    auto* box = new ZRMXMessageBox(QMessageBox::Question, kZRMXProductDisplayName, text,
                                   ButtonsFor(acceptText, rejectText), parent, kCreationFlags);
    // A 34 x 34 pixmap from the SVG resource.
    const QPixmap icon = QIcon(iconFilePath(iconType)).pixmap(QSize(34, 34), QIcon::Normal, QIcon::Off);
    SetUpBox(box, checkBox, informativeText, acceptText, rejectText, defaultIsReject, false,
             &ZRMXMessageBox::applyStyle, icon);
    return box;
}

QMessageBox* ZRMXMessageBox::createNativeBox(QWidget* parent, QCheckBox* checkBox, const QString& text,
                                             const QString& informativeText, const QString& acceptText,
                                             const QString& rejectText, bool defaultIsReject, int iconType)
{
    const QString title =
        QStringLiteral(MIXORA_COMPANY_NAME) + QLatin1Char(' ') + kZRMXProductDisplayName + QStringLiteral(" Setup");
    auto* box =
        new QMessageBox(QMessageBox::Question, title, text, ButtonsFor(acceptText, rejectText), parent, kCreationFlags);
    const auto look = [](QMessageBox* plain)
    {
        // The plain widget style, owned by the box, instead of style sheets.
        if (QStyle* windows = QStyleFactory::create(QStringLiteral("Windows")))
        {
            // The box becomes the style's parent and deletes it with itself.
            windows->setParent(plain);
            plain->setStyle(windows);
        }
    };
    // Rendered at 52 x 52 in blue.
    const QPixmap icon = ZRQTSvgPainter::renderSvg(iconFilePath(iconType), QColor(Qt::blue), QSize(52, 52));
    // Escape and closing keep the settings: the reject button of the one
    // native box deletes them.
    SetUpBox(box, checkBox, informativeText, acceptText, rejectText, defaultIsReject, true, look, icon);
    // At least 400 px wide: a spacer in a row of its own below all others.
    // It is added last, as the box builds its layout anew when the
    // informative text, the icon or the check box is set.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(400, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(), 0, 1,
                      grid->columnCount());
    // Its labels and buttons in the same plain style (a widget's style does
    // not pass to its children by itself).
    for (QWidget* child : box->findChildren<QWidget*>())
        child->setStyle(box->style());
    return box;
}

int ZRMXMessageBox::showMessageBox(QWidget* parent, const QString& text, const QString& informativeText,
                                   const QString& acceptText, const QString& rejectText, bool withCheckBox,
                                   const QString& checkBoxText, bool* checkBoxState, bool defaultIsReject, int iconType,
                                   bool nativeBox)
{
    Script& script = TheScript();
    // Recorded before the script is checked, so takeAskedTexts sees scripted and shown boxes
    // alike.
    script.asked << text << informativeText << acceptText << rejectText;
    if (!script.answers.empty())
    {
        // Returned as it stands, so a scripted number other than Yes or No reaches the caller
        // unchanged.
        const int answer = script.answers.front();
        script.answers.pop_front();
        return answer;
    }

    QCheckBox* checkBox = withCheckBox ? createCheckBox(checkBoxText) : nullptr;
    // The box owns the check box once it is in it.
    std::unique_ptr<QMessageBox> box(nativeBox ? createNativeBox(parent, checkBox, text, informativeText, acceptText,
                                                                 rejectText, defaultIsReject, iconType)
                                               : createStyledBox(parent, checkBox, text, informativeText, acceptText,
                                                                 rejectText, defaultIsReject, iconType));
    // Modal; the unique_ptr deletes the box, and with it the check box, when the function returns.
    box->exec();
    // Read while the box, which owns the check box, still exists.
    if (withCheckBox && checkBoxState != nullptr)
        *checkBoxState = checkBox->isChecked();

    QAbstractButton* clicked = box->clickedButton();
    // The null check matters: with no Yes button, button returns null and an unanswered box would
    // otherwise match.
    if (clicked != nullptr && clicked == box->button(QMessageBox::Yes))
        return QMessageBox::Yes;
    if (clicked != nullptr && clicked == box->button(QMessageBox::No))
        return QMessageBox::No;
    // Ended without an answer (the application quitting): the native box
    // keeps the settings as Escape would.
    if (nativeBox && box->escapeButton() == box->button(QMessageBox::Yes) && box->escapeButton() != nullptr)
        return QMessageBox::Yes;
    return QMessageBox::No;
}

void ZRMXMessageBox::paintEvent(QPaintEvent* event)
{
    QMessageBox::paintEvent(event);
    QPainter painter(this);
    // Example: a box 200 px high gets its footer from row 150 down; the line at 150.5 falls on a
    // single pixel row with the 1 px pen.
    const QRect footer(0, height() - kFooterHeight, width(), kFooterHeight);
    painter.fillRect(footer, QColor(48, 48, 48));
    painter.setPen(QPen(QColor(34, 34, 34), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    const qreal y = footer.top() + 0.5;
    painter.drawLine(QPointF(0, y), QPointF(width(), y));
}

void ZRMXMessageBox::resizeEvent(QResizeEvent* event)
{
    QMessageBox::resizeEvent(event);
    // Example: a width of 620 becomes a fixed 500; from then on the width is fixed.
    if (width() > kMaximumWidth)
        setFixedWidth(kMaximumWidth);
    else if (width() < kMinimumWidth)
        setFixedWidth(kMinimumWidth);
}

void ZRMXMessageBox::setScriptedAnswers(const QList<int>& answers)
{
    Script& script = TheScript();
    // Replaces any waiting answers, including those read from the environment on the first call.
    script.answers.assign(answers.begin(), answers.end());
}

QStringList ZRMXMessageBox::takeAskedTexts()
{
    Script& script = TheScript();
    QStringList asked;
    // The swap leaves the recorded list empty for the next round.
    asked.swap(script.asked);
    return asked;
}
