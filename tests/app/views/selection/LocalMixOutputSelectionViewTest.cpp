// The monitor mix's output panel and its list control: the form, row clicks
// reported once and checked in the model, the selection following the
// model's check, an emptied selection, models that expired, and the
// separator line drawn above a group's first row.

#include "LocalMixOutputSelectionView.h"
#include "SelectionListViewModel.h"
#include "ZRMXSelectionListView.h"

#include "support/GuiApplication.h"
#include "support/UserInput.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

namespace
{

using mixora::apptest::GuiApplicationFirst;

// This builds a model whose ids follow the row index rather than the text, e.g. "out-2" for the
// third name. The default separatorRow of -1 matches no row, so no row is separated.
std::shared_ptr<SelectionListViewModel> OutputList(const QStringList& names, int separatorRow = -1)
{
    auto list = std::make_shared<SelectionListViewModel>();
    for (int row = 0; row < names.size(); ++row)
    {
        SelectionListItem item;
        item.text = names[row];
        item.id = "out-" + std::to_string(row);
        item.separator = row == separatorRow;
        list->appendRow(item);
    }
    return list;
}

class LocalMixOutputPanel : public ::testing::Test
{
protected:
    // Every test gets the same three outputs. Both spies are created after binding and showing, so
    // only each test's own signals count.
    LocalMixOutputPanel()
    {
        list = OutputList({QStringLiteral("Headphones"), QStringLiteral("Speakers"), QStringLiteral("Monitor")});
        panel = std::make_unique<LocalMixOutputSelectionView>();
        panel->setModel(list);
        panel->move(60, 60);
        panel->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
        reported =
            std::make_unique<QSignalSpy>(panel.get(), &LocalMixOutputSelectionView::localMixOutputSelectionChanged);
        // The second spy watches the list view's own signal, so it can be compared with what the
        // panel reports.
        selected = std::make_unique<QSignalSpy>(panel->listView(), &ZRMXSelectionListView::selectedIndexChanged);
    }

    // The index comes from the fixture's list, so this only finds the right rows while the panel
    // is bound to that list.
    QPoint RowCentre(int row) const { return panel->listView()->visualRect(list->index(row, 0)).center(); }
    void ClickRow(int row, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(panel->listView()->viewport(), Qt::LeftButton, modifiers, RowCentre(row));
    }

    GuiApplicationFirst application;
    std::shared_ptr<SelectionListViewModel> list;
    std::unique_ptr<LocalMixOutputSelectionView> panel;
    std::unique_ptr<QSignalSpy> reported;
    std::unique_ptr<QSignalSpy> selected;
};

} // namespace

TEST_F(LocalMixOutputPanel, IsAFixedPanelWithItsCaptionAboveTheList)
{
    EXPECT_EQ(QStringLiteral("LocalMixOutputSelectionView"), panel->objectName());
    // Size, minimum and maximum are all 365 by 240, which together with the Fixed policies pins
    // the panel in place.
    EXPECT_EQ(QSize(365, 240), panel->size());
    EXPECT_EQ(QSize(365, 240), panel->minimumSize());
    EXPECT_EQ(QSize(365, 240), panel->maximumSize());
    EXPECT_EQ(QSizePolicy::Fixed, panel->sizePolicy().horizontalPolicy());
    EXPECT_EQ(QSizePolicy::Fixed, panel->sizePolicy().verticalPolicy());
    EXPECT_EQ(Qt::StrongFocus, panel->focusPolicy());
    EXPECT_EQ(QStringLiteral("Form"), panel->windowTitle());
    EXPECT_FALSE(panel->styleSheet().isEmpty());
    auto* label = panel->findChild<QLabel*>(QStringLiteral("label"));
    ASSERT_NE(nullptr, label);
    EXPECT_EQ(QStringLiteral("MONITOR MIX:"), label->text());
    EXPECT_EQ(panel->listView(), panel->findChild<ZRMXSelectionListView*>(QStringLiteral("listView")));
    EXPECT_LT(label->geometry().bottom(), panel->listView()->geometry().top());
    EXPECT_EQ(list.get(), panel->listView()->model());
}

TEST_F(LocalMixOutputPanel, ARowClickIsReportedOnceAndChecksExactlyThatRow)
{
    // Row 1 comes back last, so picking a row that was checked before is also reported once and
    // unchecks the others.
    for (const int row : {1, 0, 2, 1})
    {
        SCOPED_TRACE(row);
        reported->clear();
        selected->clear();
        ClickRow(row);
        // The view's signal and the panel's report both carry the row number as an int.
        ASSERT_EQ(1, selected->count());
        EXPECT_EQ(row, selected->at(0).at(0).toInt());
        ASSERT_EQ(1, reported->count());
        EXPECT_EQ(row, reported->at(0).at(0).toInt());
        EXPECT_EQ(row, list->checkedRow());
        // Exactly one row is checked: the clicked row is checked and every other row is unchecked.
        for (int other = 0; other < list->rowCount(); ++other)
            EXPECT_EQ(other == row ? Qt::Checked : Qt::Unchecked,
                      list->index(other, 0).data(Qt::CheckStateRole).value<Qt::CheckState>())
                << "row " << other;
        EXPECT_EQ(row, panel->listView()->currentIndex().row());
    }
}

TEST_F(LocalMixOutputPanel, ACheckSetByTheProgramMovesTheSelectionAndIsReported)
{
    // A user pick comes first, so the program's check has to move the selection away from row 0.
    ClickRow(0);
    reported->clear();
    // "out-2" is the id OutputList gave to row 2, so the check lands on "Monitor".
    list->checkById("out-2");
    EXPECT_EQ(2, panel->listView()->currentIndex().row());
    EXPECT_TRUE(panel->listView()->selectionModel()->isRowSelected(2, QModelIndex()));
    ASSERT_EQ(1, reported->count());
    // The report carries the row number, here 2, even though the check came from the program.
    EXPECT_EQ(2, reported->at(0).at(0).toInt());
    EXPECT_EQ(2, list->checkedRow());
}

TEST_F(LocalMixOutputPanel, AnEmptiedSelectionReportsMinusOneAndKeepsTheCheck)
{
    ClickRow(1);
    reported->clear();
    // A control-click takes the selected row out of the selection.
    ClickRow(1, Qt::ControlModifier);
    ASSERT_FALSE(panel->listView()->selectionModel()->hasSelection());
    ASSERT_EQ(1, reported->count());
    // An emptied selection is reported as -1, while the model's check stays on row 1.
    EXPECT_EQ(-1, reported->at(0).at(0).toInt());
    EXPECT_EQ(1, list->checkedRow()) << "the model is not touched";
}

TEST_F(LocalMixOutputPanel, AnExpiredModelLeavesThePreviousOne)
{
    {
        std::shared_ptr<SelectionListViewModel> other = OutputList({QStringLiteral("Other")});
        std::weak_ptr<SelectionListViewModel> expired = other;
        other.reset();
        // The only owner is gone before the call, so the weak pointer has already expired.
        panel->setModel(expired);
    }
    // The panel keeps the list it already had, and clicks on that list still report and check
    // rows.
    EXPECT_EQ(list.get(), panel->listView()->model());
    ClickRow(2);
    ASSERT_EQ(1, reported->count());
    EXPECT_EQ(2, list->checkedRow());
}

TEST_F(LocalMixOutputPanel, ARefilledListIsBoundAgainAfterClearing)
{
    panel->clearModel();
    // After clearing, the view no longer shows the list, and a check on the list produces no
    // report.
    EXPECT_NE(list.get(), panel->listView()->model());
    list->setCheckedRow(1);
    EXPECT_EQ(0, reported->count()) << "an unbound list reports nothing";

    // The list is refilled with two rows whose ids are the names themselves, unlike the "out-"
    // ids.
    list->clear();
    for (const char* name : {"Headphones", "Speakers"})
    {
        SelectionListItem item;
        item.text = QString::fromLatin1(name);
        item.id = name;
        list->appendRow(item);
    }
    // Rebinding after clearing attaches the same list again. A click then reports row 0 and checks
    // the id "Headphones", which proves the refilled rows are the ones bound.
    panel->setModel(list);
    EXPECT_EQ(list.get(), panel->listView()->model());
    ClickRow(0);
    ASSERT_EQ(1, reported->count());
    EXPECT_EQ(0, reported->at(0).at(0).toInt());
    EXPECT_EQ("Headphones", list->checkedId());
}

TEST_F(LocalMixOutputPanel, FocusListGivesTheListTheKeyboardFocus)
{
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    panel->focusList();
    EXPECT_TRUE(panel->listView()->hasFocus());
}

TEST(SelectionListSeparator, IsAOnePixelLineInsetInTheBandAboveTheGroupsFirstRow)
{
    // There is no fixture here; the panel is declared after the application, so it is destroyed
    // first.
    GuiApplicationFirst application;
    std::shared_ptr<SelectionListViewModel> list =
        OutputList({QStringLiteral("Mixora System"), QStringLiteral("Mixora Game"), QStringLiteral("Microphone")}, 2);
    LocalMixOutputSelectionView panel;
    panel.setModel(list);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    ZRMXSelectionListView* view = panel.listView();
    const QRect plain = view->visualRect(list->index(1, 0));
    const QRect separated = view->visualRect(list->index(2, 0));
    // For example, if a plain row is 20 px high, the separated row is 35 px, and the extra 15 px
    // form the band on top that holds the line.
    EXPECT_EQ(plain.height() + 15, separated.height()) << "the group's first row is 15 px taller";

    // The image is converted to RGB32 so every pixel carries an opaque alpha and compares equal to
    // the opaque colour that qRgb builds.
    const QImage image = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb line = qRgb(75, 75, 75);
    // This is row 7 of the 15 px band counting from 0, which is its middle row.
    const int lineY = separated.top() + 7;
    EXPECT_EQ(line, image.pixel(separated.left() + 6, lineY));
    EXPECT_EQ(line, image.pixel(separated.center().x(), lineY));
    EXPECT_EQ(line, image.pixel(separated.right() - 6, lineY));
    // Pixels 6 px in from either edge belong to the line and pixels 5 px in do not, which makes a
    // 6 px inset on both sides.
    EXPECT_NE(line, image.pixel(separated.left() + 5, lineY)) << "inset 6 px on the left";
    EXPECT_NE(line, image.pixel(separated.right() - 5, lineY)) << "inset 6 px on the right";
    EXPECT_NE(line, image.pixel(separated.center().x(), lineY - 1)) << "1 px high";
    EXPECT_NE(line, image.pixel(separated.center().x(), lineY + 1)) << "1 px high";
    // The whole plain row is scanned down its centre column, showing that a row without the
    // separator flag draws no line.
    for (int y = plain.top(); y <= plain.bottom(); ++y)
        EXPECT_NE(line, image.pixel(plain.center().x(), y)) << "no line in a plain row, y " << y;
}
