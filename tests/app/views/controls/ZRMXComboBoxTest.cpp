/*
 * Checks ZRMXComboBox, a button that opens a menu of its items: emptiness, the signal sent on each
 * pick, which entry is checked, how ampersands show, when new items appear, menu width, closing
 * with the button, its style sheet and focus policy. Each test builds a fresh shown window holding
 * a 160 x 25 combo box. OpenMenu clicks the button and lets a ModalHelper that watches for popups
 * run the test's action while the menu is open; Pick and Texts build on it to click an entry or to
 * read the entries back.
 */
#include "ZRMXComboBox.h"

#include "support/GuiApplication.h"
#include "support/ModalHelper.h"
#include "support/UserInput.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

namespace
{

using mixora::apptest::GuiApplicationFirst;
using mixora::apptest::ModalHelper;

class ComboBox : public ::testing::Test
{
protected:
    ComboBox()
    {
        window = std::make_unique<QWidget>();
        combo = new ZRMXComboBox(window.get());
        combo->setGeometry(20, 20, 160, 25);
        window->resize(300, 200);
        window->show();
    }

    // Clicks the button; while its menu is open, runs the action on it.
    // Returns whether the menu opened.
    bool OpenMenu(const std::function<void(QMenu*)>& action)
    {
        ModalHelper helper(
            [&](QWidget* popup)
            {
                auto* menu = qobject_cast<QMenu*>(popup);
                ASSERT_NE(nullptr, menu);
                action(menu);
                // Closes the menu when the action left it open, so the click returns and no popup
                // remains for the next call; a failed assertion above only leaves the lambda and
                // skips the action.
                if (menu->isVisible())
                    QTest::keyClick(menu, Qt::Key_Escape);
            },
            20000, ModalHelper::Watch::Popup);
        QTest::mouseClick(combo, Qt::LeftButton);
        return helper.handled();
    }

    // Picks the menu entry with the text.
    void Pick(const QString& text)
    {
        // The entry is clicked at the centre of its own geometry; a text that matches no entry
        // clicks nothing, and the menu is then closed by Escape.
        EXPECT_TRUE(OpenMenu(
            [&](QMenu* menu)
            {
                for (QAction* action : menu->actions())
                    if (action->text() == text)
                        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            }));
    }

    static QStringList Texts(QMenu* menu)
    {
        QStringList texts;
        for (QAction* action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return texts;
    }

    GuiApplicationFirst application;
    std::unique_ptr<QWidget> window;
    ZRMXComboBox* combo = nullptr;
};

TEST_F(ComboBox, WithoutItemsTheMenuIsEmptyAndNothingCanBeCurrent)
{
    QStringList shown = {QStringLiteral("not opened")};
    EXPECT_TRUE(OpenMenu([&](QMenu* menu) { shown = Texts(menu); }));
    EXPECT_TRUE(shown.isEmpty());
    // Out of range on an empty combo box, so the index stays at -1.
    combo->setCurrentIndex(0);
    EXPECT_EQ(-1, combo->currentIndex());
    EXPECT_TRUE(combo->text().isEmpty());
    EXPECT_FALSE(combo->itemData(0).isValid());
    EXPECT_FALSE(combo->itemData(-1).isValid());
}

TEST_F(ComboBox, PickingEmitsEachTimeAlsoForTheCurrentItem)
{
    combo->addItem(QStringLiteral("44 kHz"), 44000);
    combo->addItem(QStringLiteral("48 kHz"), 48000);
    combo->setCurrentIndex(1);
    // The spy starts after setCurrentIndex, so this count can only catch a delayed announcement of
    // that call.
    QSignalSpy changed(combo, &ZRMXComboBox::currentIndexChanged);
    EXPECT_EQ(0, changed.count()) << "setting the index is never announced";

    Pick(QStringLiteral("48 kHz"));
    // Picking the item that is already current still emits, giving three signals for three picks.
    Pick(QStringLiteral("48 kHz"));
    Pick(QStringLiteral("44 kHz"));
    ASSERT_EQ(3, changed.count());
    EXPECT_EQ(1, changed.at(0).at(0).toInt());
    EXPECT_EQ(1, changed.at(1).at(0).toInt());
    EXPECT_EQ(0, changed.at(2).at(0).toInt());
    EXPECT_EQ(0, combo->currentIndex());
    EXPECT_EQ(QStringLiteral("44 kHz"), combo->text());
    EXPECT_EQ(44000, combo->itemData(0).toInt());
}

TEST_F(ComboBox, TheMenuChecksTheCurrentItem)
{
    combo->addItem(QStringLiteral("A"));
    combo->addItem(QStringLiteral("B"));
    combo->addItem(QStringLiteral("C"));
    // Set before the menu was ever built: the first build checks it.
    combo->setCurrentIndex(2);
    std::vector<bool> checked;
    EXPECT_TRUE(OpenMenu(
        [&](QMenu* menu)
        {
            for (QAction* action : menu->actions())
                checked.push_back(action->isChecked());
        }));
    EXPECT_EQ((std::vector<bool>{false, false, true}), checked);

    // Set while the menu exists: the checks move with it.
    combo->setCurrentIndex(0);
    checked.clear();
    // menu() is read directly here, without opening the menu again.
    for (QAction* action : combo->menu()->actions())
        checked.push_back(action->isChecked());
    EXPECT_EQ((std::vector<bool>{true, false, false}), checked);
}

TEST_F(ComboBox, AmpersandsShowThemselves)
{
    combo->addItem(QStringLiteral("Rock & Roll"));
    combo->setCurrentIndex(0);
    // "&&" is how Qt shows one "&" without a mnemonic.
    EXPECT_EQ(QStringLiteral("Rock && Roll"), combo->text());
    // No mnemonic can be read from the doubled text, so the label has no keyboard shortcut.
    EXPECT_TRUE(QKeySequence::mnemonic(combo->text()).isEmpty());
    QStringList shown;
    EXPECT_TRUE(OpenMenu([&](QMenu* menu) { shown = Texts(menu); }));
    EXPECT_EQ(QStringList{QStringLiteral("Rock && Roll")}, shown);
}

TEST_F(ComboBox, AnItemAddedWhileOpenShowsAtTheNextPress)
{
    combo->addItem(QStringLiteral("One"));
    QStringList first;
    QStringList second;
    EXPECT_TRUE(OpenMenu(
        [&](QMenu* menu)
        {
            // Added while the menu is open: the open menu keeps its old single entry.
            combo->addItem(QStringLiteral("Two"));
            first = Texts(menu);
        }));
    EXPECT_TRUE(OpenMenu([&](QMenu* menu) { second = Texts(menu); }));
    EXPECT_EQ(QStringList{QStringLiteral("One")}, first);
    EXPECT_EQ((QStringList{QStringLiteral("One"), QStringLiteral("Two")}), second);
}

TEST_F(ComboBox, TheMenuIsAtLeastAsWideAsTheButton)
{
    combo->addItem(QStringLiteral("x"));
    // The same check at the default width and at twice it.
    for (const int width : {160, 320})
    {
        combo->resize(width, 25);
        int menuWidth = 0;
        EXPECT_TRUE(OpenMenu([&](QMenu* menu) { menuWidth = menu->width(); }));
        EXPECT_GE(menuWidth, width);
    }
}

TEST_F(ComboBox, HidingTheButtonClosesItsMenu)
{
    combo->addItem(QStringLiteral("x"));
    bool hiddenWithTheButton = false;
    EXPECT_TRUE(OpenMenu(
        [&](QMenu* menu)
        {
            // Hiding the button while its menu is open must close the menu, so OpenMenu then sends
            // no Escape.
            combo->hide();
            hiddenWithTheButton = !menu->isVisible();
        }));
    EXPECT_TRUE(hiddenWithTheButton);
}

TEST_F(ComboBox, MenuTakesTheMenuSheet)
{
    // Only the start and end of the menu's style sheet are checked, not the text between.
    EXPECT_TRUE(combo->menu()->styleSheet().startsWith(QStringLiteral("QMenu {color: #e6e6e6 ;")));
    EXPECT_TRUE(combo->menu()->styleSheet().endsWith(QStringLiteral(
        "QMenu::item {height: 20px;padding: 0px 20px 0px 6px;}QMenu::item::checked {padding: 0px 20px 0px 8px;}")));
    EXPECT_EQ(Qt::ClickFocus, combo->focusPolicy());
}

} // namespace
