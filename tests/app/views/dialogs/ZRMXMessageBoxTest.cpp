/*
 * Tests a message box helper that shows either a styled box of its own class or a native-styled
 * QMessageBox. It turns the user's choice into QMessageBox::Yes for the accept button or
 * QMessageBox::No for the reject button. A ModalHelper from the test support acts on the box while
 * it runs modally, pressing keys, clicking buttons, closing it or reading its widgets, and each
 * test then checks the returned answer. The scripted answers and the list of asked texts are
 * static and outlive each call, so they are cleared before every test. When answers are scripted,
 * no box is shown and the texts are only recorded.
 */
#include "ZRMXMessageBox.h"

#include "support/GuiApplication.h"
#include "support/ModalHelper.h"
#include "support/UserInput.h"

#include <QCheckBox>
#include <QIcon>
#include <QPushButton>
#include <QStyle>
#include <gtest/gtest.h>

namespace
{

using mixora::apptest::GuiApplicationFirst;
using mixora::apptest::ModalHelper;

class MessageBox : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clearing both static lists here keeps answers and texts left by an earlier test out of
        // this one.
        ZRMXMessageBox::setScriptedAnswers({});
        ZRMXMessageBox::takeAskedTexts();
    }

    // A question with the texts given, answered by the helper.
    static int Ask(const QString& accept, const QString& reject, bool defaultIsReject = false, bool native = false)
    {
        // Ask always asks with a Warning icon and no check box, text "Question" and informative
        // text "Details"; an empty accept or reject text leaves that button out.
        return ZRMXMessageBox::showMessageBox(nullptr, QStringLiteral("Question"), QStringLiteral("Details"), accept,
                                              reject, false, QString(), nullptr, defaultIsReject,
                                              ZRMXMessageBox::Warning, native);
    }

    GuiApplicationFirst mApplication;
};

TEST_F(MessageBox, EnterAndEscapeAnswerByTheButtonsThereAre)
{
    const struct
    {
        const char* name;
        QString accept;
        QString reject;
        bool defaultIsReject;
        Qt::Key key;
        int answer;
    } cases[] = {
        {"reject only, Escape", QString(), QStringLiteral("Cancel"), false, Qt::Key_Escape, QMessageBox::No},
        {"reject only, Enter", QString(), QStringLiteral("Cancel"), false, Qt::Key_Return, QMessageBox::No},
        {"accept only, Escape", QStringLiteral("OK"), QString(), false, Qt::Key_Escape, QMessageBox::Yes},
        {"accept only, Enter", QStringLiteral("OK"), QString(), false, Qt::Key_Return, QMessageBox::Yes},
        {"both, Enter", QStringLiteral("Quit"), QStringLiteral("Cancel"), false, Qt::Key_Return, QMessageBox::Yes},
        {"both, Escape", QStringLiteral("Quit"), QStringLiteral("Cancel"), false, Qt::Key_Escape, QMessageBox::No},
        {"both, reject default, Enter", QStringLiteral("Quit"), QStringLiteral("Cancel"), true, Qt::Key_Return,
         QMessageBox::No},
    };
    // With one button, Enter and Escape both answer it; with both, Enter takes accept unless
    // reject is the default, and Escape takes reject.
    for (const auto& c : cases)
    {
        QStringList shownButtons;
        ModalHelper helper(
            [&](QWidget* modal)
            {
                // The buttons are recorded before the key press, which closes the box.
                for (QAbstractButton* button : static_cast<QMessageBox*>(modal)->buttons())
                    shownButtons << button->text();
                ModalHelper::pressKey(modal, c.key);
            });
        EXPECT_EQ(c.answer, Ask(c.accept, c.reject, c.defaultIsReject)) << c.name;
        EXPECT_TRUE(helper.handled()) << c.name;
        QStringList expectedButtons;
        for (const QString& text : {c.accept, c.reject})
            if (!text.isEmpty())
                expectedButtons << text;
        // Sorted, since only which buttons are shown matters, not their order.
        shownButtons.sort();
        expectedButtons.sort();
        EXPECT_EQ(expectedButtons, shownButtons) << c.name;
    }
}

TEST_F(MessageBox, ClickingAButtonAnswersIt)
{
    {
        ModalHelper helper(QStringLiteral("Cancel"));
        // A click on Cancel answers No and a click on Unmute answers Yes; each helper lives only
        // for its own block.
        EXPECT_EQ(QMessageBox::No, Ask(QStringLiteral("Unmute"), QStringLiteral("Cancel")));
    }
    {
        ModalHelper helper(QStringLiteral("Unmute"));
        EXPECT_EQ(QMessageBox::Yes, Ask(QStringLiteral("Unmute"), QStringLiteral("Cancel")));
    }
}

TEST_F(MessageBox, NativeBoxKeepsTheSettingsOnEscapeAndClose)
{
    // The uninstall question: its reject button moves settings and logs away,
    // so only a click on it may answer it.
    const auto ask = []
    {
        // Native box, the last argument true, with keep as the accept button and delete as the
        // reject button.
        return ZRMXMessageBox::showMessageBox(nullptr, QStringLiteral("Settings"),
                                              QStringLiteral("Do you want to keep Mixora settings?"),
                                              QStringLiteral("Keep Settings"), QStringLiteral("Delete Settings"), false,
                                              QString(), nullptr, false, ZRMXMessageBox::Question, true);
    };
    const struct
    {
        const char* name;
        ModalHelper::Action action;
        int answer;
    } cases[] = {
        {"Escape", [](QWidget* modal) { ModalHelper::pressKey(modal, Qt::Key_Escape); }, QMessageBox::Yes},
        {"closed", [](QWidget* modal) { modal->close(); }, QMessageBox::Yes},
        {"Enter", [](QWidget* modal) { ModalHelper::pressKey(modal, Qt::Key_Return); }, QMessageBox::Yes},
        {"Delete clicked", [](QWidget* modal) { ModalHelper::clickButton(modal, QStringLiteral("Delete Settings")); },
         QMessageBox::No},
    };
    // Escape, closing and Enter all answer Yes and keep the settings; only a click on the delete
    // button gives No.
    for (const auto& c : cases)
    {
        ModalHelper helper(c.action);
        EXPECT_EQ(c.answer, ask()) << c.name;
        EXPECT_TRUE(helper.handled()) << c.name;
    }
}

TEST_F(MessageBox, StyledBoxClosedAnswersReject)
{
    // Unlike the native box, closing the styled box answers No, the reject.
    ModalHelper helper([](QWidget* modal) { modal->close(); });
    EXPECT_EQ(QMessageBox::No, Ask(QStringLiteral("Reset"), QStringLiteral("Cancel")));
    EXPECT_TRUE(helper.handled());
}

TEST_F(MessageBox, NativeBoxLook)
{
    std::unique_ptr<QMessageBox> box(ZRMXMessageBox::createNativeBox(
        nullptr, nullptr, QStringLiteral("Settings"), QStringLiteral("Do you want to keep Mixora settings?"),
        QStringLiteral("Keep Settings"), QStringLiteral("Delete Settings"), false, ZRMXMessageBox::Question));
    // The native box has its own title and is a plain QMessageBox rather than the styled class; it
    // uses the "windows" style and no sheet.
    EXPECT_EQ(QStringLiteral("Tervane Audio Mixora Setup"), box->windowTitle());
    EXPECT_EQ(nullptr, qobject_cast<ZRMXMessageBox*>(box.get()));
    EXPECT_EQ(QStringLiteral("windows"), box->style()->objectName().toLower());
    EXPECT_TRUE(box->styleSheet().isEmpty());
    // Escape and Enter both land on the Yes button, which the native keep question above relies
    // on.
    EXPECT_EQ(box->button(QMessageBox::Yes), box->escapeButton());
    EXPECT_EQ(box->button(QMessageBox::Yes), box->defaultButton());
    box->show();
    // Once shown, it is at least 400 px wide.
    EXPECT_GE(box->width(), 400);
    box->hide();
}

TEST_F(MessageBox, StyledBoxLook)
{
    std::unique_ptr<QMessageBox> box(ZRMXMessageBox::createStyledBox(
        nullptr, nullptr, QStringLiteral("Reset"), QStringLiteral("Are you sure?"), QStringLiteral("Reset"),
        QStringLiteral("Cancel"), false, ZRMXMessageBox::Warning));
    // The styled box is of the helper's own class and puts the second text in the informative
    // text.
    ASSERT_NE(nullptr, qobject_cast<ZRMXMessageBox*>(box.get()));
    EXPECT_EQ(QStringLiteral("Mixora"), box->windowTitle());
    EXPECT_EQ(QStringLiteral("Are you sure?"), box->informativeText());
    // The sheet is compared whole; its 400 and 500 px width bounds are the range
    // WidthIsHeldFrom400To500 checks.
    EXPECT_EQ(QStringLiteral("ZRMXMessageBox {background: #292929;min-width: 400px;max-width: 500px;margin: -20px, "
                             "-20px, -20px, -20px;}QLineEdit {color: #e6e6e6;border: none;background-color: "
                             "none;}QLabel {color: #e6e6e6;border: none;background-color: none;}QWidget {font-size: "
                             "12px }QCheckBox {color: #e6e6e6;border: none;background-color: none;background-color: "
                             "none;font-size: 11px}"),
              box->styleSheet());
    // A title bar without a close button, on top.
    const Qt::WindowFlags flags = box->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowCloseButtonHint));
    // Left, top, right and bottom margins.
    EXPECT_EQ(QMargins(10, 12, 10, 2), box->contentsMargins());
    for (QAbstractButton* button : box->buttons())
    {
        // Every button is at least 80 px wide, and only the default one carries the blue border
        // colour.
        EXPECT_EQ(80, button->minimumWidth());
        // The default button has the blue border.
        EXPECT_EQ(button == box->defaultButton(), button->styleSheet().contains(QStringLiteral("#0078ff")));
    }
    // Enter takes Yes, Escape takes No, and the box font is not bold.
    EXPECT_EQ(box->button(QMessageBox::Yes), box->defaultButton());
    EXPECT_EQ(box->button(QMessageBox::No), box->escapeButton());
    EXPECT_FALSE(box->font().bold());
}

TEST_F(MessageBox, WidthIsHeldFrom400To500)
{
    const struct
    {
        int asked;
        int held;
    } cases[] = {{620, 500}, {300, 400}, {450, 450}};
    for (const auto& c : cases)
    {
        int width = 0;
        ModalHelper helper(
            [&](QWidget* modal)
            {
                // Even with these limits lifted before the resize, the box holds its range: 620
                // becomes 500, 300 becomes 400, and 450 stays.
                modal->setMinimumWidth(0);
                modal->setMaximumWidth(QWIDGETSIZE_MAX);
                modal->resize(c.asked, modal->height());
                width = modal->width();
                ModalHelper::pressKey(modal, Qt::Key_Escape);
            });
        Ask(QStringLiteral("OK"), QString());
        EXPECT_EQ(c.held, width) << c.asked;
    }
}

TEST_F(MessageBox, WideContentIsHeldAt500)
{
    int width = 0;
    ModalHelper helper(
        [&](QWidget* modal)
        {
            width = modal->width();
            ModalHelper::pressKey(modal, Qt::Key_Escape);
        });
    // A long check box text would widen the box, yet it stays at 500 px.
    ZRMXMessageBox::showMessageBox(nullptr, QStringLiteral("Double monitoring detected"), QString(),
                                   QStringLiteral("Unmute"), QStringLiteral("Cancel"), true,
                                   QStringLiteral("Don't ask me again, not now and not ever, whatever happens next "
                                                  "in this session or in any other session"),
                                   nullptr, false, ZRMXMessageBox::Warning, false);
    EXPECT_EQ(500, width);
}

TEST_F(MessageBox, CheckBoxStateIsWrittenOnlyWhenAsked)
{
    // Ticked, then answered.
    {
        bool state = false;
        ModalHelper helper(
            [](QWidget* modal)
            {
                // The check box starts unticked with the given text; it is ticked by a click 5 px
                // from its left edge at mid-height, then Quit answers.
                QCheckBox* box = static_cast<QMessageBox*>(modal)->checkBox();
                ASSERT_NE(nullptr, box);
                EXPECT_EQ(QStringLiteral("Don't ask me again"), box->text());
                EXPECT_FALSE(box->isChecked());
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
                ModalHelper::clickButton(modal, QStringLiteral("Quit"));
            });
        EXPECT_EQ(QMessageBox::Yes,
                  ZRMXMessageBox::showMessageBox(nullptr, QStringLiteral("Quit?"), QString(), QStringLiteral("Quit"),
                                                 QStringLiteral("Cancel"), true, QStringLiteral("Don't ask me again"),
                                                 &state, false, ZRMXMessageBox::Warning, false));
        // The ticked state is written back through the pointer.
        EXPECT_TRUE(state);
    }
    // Not ticked: false is written over true.
    {
        bool state = true;
        // Escape answers without ticking, and false replaces the true set before the call.
        ModalHelper helper(Qt::Key_Escape);
        ZRMXMessageBox::showMessageBox(nullptr, QStringLiteral("Quit?"), QString(), QStringLiteral("Quit"),
                                       QStringLiteral("Cancel"), true, QStringLiteral("Don't ask me again"), &state,
                                       false, ZRMXMessageBox::Warning, false);
        EXPECT_FALSE(state);
    }
    // No check box asked: the bool is left alone, and no box has one.
    {
        bool state = true;
        bool hadCheckBox = true;
        ModalHelper helper(
            [&](QWidget* modal)
            {
                hadCheckBox = static_cast<QMessageBox*>(modal)->checkBox() != nullptr;
                ModalHelper::pressKey(modal, Qt::Key_Escape);
            });
        // With the check box flag false, no box is shown and the state is untouched, though both a
        // text and a pointer are passed.
        ZRMXMessageBox::showMessageBox(nullptr, QStringLiteral("Quit?"), QString(), QStringLiteral("Quit"),
                                       QStringLiteral("Cancel"), false, QStringLiteral("Don't ask me again"), &state,
                                       false, ZRMXMessageBox::Warning, false);
        EXPECT_TRUE(state);
        EXPECT_FALSE(hadCheckBox);
    }
    // A check box without a place for its state.
    {
        ModalHelper helper(
            [](QWidget* modal)
            {
                QCheckBox* box = static_cast<QMessageBox*>(modal)->checkBox();
                ASSERT_NE(nullptr, box);
                box->setChecked(true);
                ModalHelper::pressKey(modal, Qt::Key_Return);
            });
        // With a null state pointer, the ticked box still answers Yes through Enter.
        EXPECT_EQ(QMessageBox::Yes,
                  ZRMXMessageBox::showMessageBox(nullptr, QStringLiteral("Quit?"), QString(), QStringLiteral("Quit"),
                                                 QStringLiteral("Cancel"), true, QStringLiteral("Don't ask me again"),
                                                 nullptr, false, ZRMXMessageBox::Warning, false));
        EXPECT_TRUE(helper.handled());
    }
}

TEST_F(MessageBox, IconTypesPickTheirPictures)
{
    const struct
    {
        int type;
        const char* path;
    } cases[] = {
        {0, ":/images/alert.svg"},       {1, ":/images/alert_information.svg"}, {2, ":/images/alert_warning.svg"},
        {3, ":/images/alert_error.svg"}, {4, ":/images/alert_question.svg"},    {5, ":/images/alert.svg"},
    };
    // Types 0 to 5; type 5 gets the same generic picture as 0.
    for (const auto& c : cases)
    {
        EXPECT_EQ(QString::fromLatin1(c.path), ZRMXMessageBox::iconFilePath(c.type)) << c.type;
        // The styled box shows that picture at 34 x 34.
        std::unique_ptr<QMessageBox> box(ZRMXMessageBox::createStyledBox(
            nullptr, nullptr, QStringLiteral("Text"), QString(), QStringLiteral("OK"), QString(), false, c.type));
        const QImage expected = QIcon(QString::fromLatin1(c.path)).pixmap(34, 34).toImage();
        // Comparing images at 34 x 34 checks both the picture and its size.
        EXPECT_EQ(expected, box->iconPixmap().toImage()) << c.type;
    }
}

TEST_F(MessageBox, FooterBandUnderTheContent)
{
    QImage picture;
    ModalHelper helper(
        [&](QWidget* modal)
        {
            picture = modal->grab().toImage();
            ModalHelper::pressKey(modal, Qt::Key_Escape);
        });
    Ask(QStringLiteral("Reset"), QStringLiteral("Cancel"));
    ASSERT_FALSE(picture.isNull());
    const int h = picture.height();
    const int w = picture.width();
    // 50 px of rgb(48,48,48) at the bottom, a 1 px line rgb(34,34,34) on its
    // top edge, the panel colour above it.
    EXPECT_EQ(QColor(48, 48, 48), picture.pixelColor(3, h - 1));
    EXPECT_EQ(QColor(48, 48, 48), picture.pixelColor(w - 4, h - 49));
    EXPECT_EQ(QColor(34, 34, 34), picture.pixelColor(3, h - 50));
    EXPECT_EQ(QColor(34, 34, 34), picture.pixelColor(w - 4, h - 50));
    EXPECT_EQ(QColor(41, 41, 41), picture.pixelColor(3, h - 51));
}

TEST_F(MessageBox, ScriptedAnswersBypassTheBox)
{
    // Two answers, used in call order by the next two asks, the second of them native.
    ZRMXMessageBox::setScriptedAnswers({QMessageBox::Yes, QMessageBox::No});
    // If any box appeared, this helper would press Escape; handled() staying false shows neither
    // call showed one.
    ModalHelper safety(Qt::Key_Escape, 0);
    EXPECT_EQ(QMessageBox::Yes, Ask(QStringLiteral("Quit"), QStringLiteral("Cancel")));
    EXPECT_EQ(QMessageBox::No, Ask(QStringLiteral("Keep"), QStringLiteral("Delete"), false, true));
    EXPECT_FALSE(safety.handled());
    // Each call records its text, informative text, accept and reject, in call order, and
    // takeAskedTexts hands them all back.
    EXPECT_EQ((QStringList{QStringLiteral("Question"), QStringLiteral("Details"), QStringLiteral("Quit"),
                           QStringLiteral("Cancel"), QStringLiteral("Question"), QStringLiteral("Details"),
                           QStringLiteral("Keep"), QStringLiteral("Delete")}),
              ZRMXMessageBox::takeAskedTexts());
}

} // namespace
