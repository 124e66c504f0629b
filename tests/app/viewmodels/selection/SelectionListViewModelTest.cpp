/*
 * Tests SelectionListViewModel, a flat list model with at most one checked row, by driving it
 * through setCheckedRow, setData, checkById, setCheckMarksHidden, clear and appendRow. Results are
 * read back through data(), flags() and the model signals that QSignalSpy catches. The fixture
 * fills three rows, the middle one a separator, and most tests start from them. The icon tests
 * fetch the QIcon from Qt::DecorationRole and scan the pixels it renders. The fixture declares its
 * application member before the model, so the application is built before the model and destroyed
 * after it.
 */
#include "SelectionListViewModel.h"

#include "support/GuiApplication.h"

#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace
{

using mixora::apptest::GuiApplicationFirst;

// Builds a list item field by field; the defaults give a plain row with no icon, and the tests
// expect such a row to answer DecorationRole with an invalid QVariant.
SelectionListItem Row(const QString& text, const std::string& id, bool separator = false,
                      const QString& iconName = QString())
{
    SelectionListItem row;
    row.text = text;
    row.id = id;
    row.separator = separator;
    row.iconName = iconName;
    return row;
}

// Three outputs: headphones, then a group of two devices.
class SelectionList : public ::testing::Test
{
protected:
    // Row 1 is the separator, so its size hint and its Qt::UserRole + 1 value can be compared
    // against the plain rows 0 and 2.
    SelectionList()
    {
        model.appendRow(Row(QStringLiteral("Headphones"), "out-headphones"));
        model.appendRow(Row(QStringLiteral("Speakers"), "out-speakers", true));
        model.appendRow(Row(QStringLiteral("Monitor"), "out-monitor"));
    }
    // The model is indexed by row alone, as a one-column list.
    QModelIndex At(int row) const { return model.index(row); }

    // Declared before model, so it is constructed first and destroyed last.
    GuiApplicationFirst application;
    SelectionListViewModel model;
};

TEST_F(SelectionList, RolesOfARow)
{
    // Checking row 1 makes CheckStateRole differ between row 1 (Checked) and row 2 (Unchecked) in
    // the table below.
    model.setCheckedRow(1);
    // Each case names a row, a role and the exact QVariant that data() must return; an invalid
    // QVariant means the role gets no answer. The separator row's size hint is 21x36, against
    // 21x21 for a plain row, and Qt::UserRole + 1 carries the separator flag.
    const struct
    {
        int row;
        int role;
        QVariant expected;
    } cases[] = {
        {0, Qt::DisplayRole, QStringLiteral("Headphones")},
        {1, Qt::CheckStateRole, int(Qt::Checked)},
        {2, Qt::CheckStateRole, int(Qt::Unchecked)},
        {0, Qt::SizeHintRole, QSize(21, 21)},
        {1, Qt::SizeHintRole, QSize(21, 36)},
        {0, Qt::UserRole + 1, false},
        {1, Qt::UserRole + 1, true},
        {0, Qt::ToolTipRole, QVariant()},
        {0, Qt::EditRole, QVariant()},
        {0, Qt::DecorationRole, QVariant()}, // no icon name
    };
    for (const auto& c : cases)
    {
        // Row and role go into the failure message, so a failing case can be found in the table.
        EXPECT_TRUE(c.expected == model.data(At(c.row), c.role)) << "row " << c.row << ", role " << c.role;
    }
    EXPECT_EQ(3, model.rowCount());
    // An invalid index and the row one past the end (3) both give an invalid QVariant.
    EXPECT_FALSE(model.data(QModelIndex(), Qt::DisplayRole).isValid());
    EXPECT_FALSE(model.data(model.index(3), Qt::DisplayRole).isValid());
    // Rows are picked, not ticked by the user.
    EXPECT_FALSE(model.flags(At(0)).testFlag(Qt::ItemIsUserCheckable));
    // Rows can be selected but carry no user-checkable flag, so a view does not toggle them as
    // checkboxes.
    EXPECT_TRUE(model.flags(At(0)).testFlag(Qt::ItemIsSelectable));
}

// The decoration's pixmap, or a null one.
QPixmap Decoration(const SelectionListViewModel& model, int row, QSize size)
{
    // An invalid value gives a null QPixmap, so callers can tell "no icon" from a rendered one
    // with isNull().
    const QVariant value = model.data(model.index(row), Qt::DecorationRole);
    if (!value.isValid())
        return QPixmap();
    const QIcon icon = value.value<QIcon>();
    return icon.pixmap(size);
}

// Counts each pixel with nonzero alpha into *drawn and stops at the first drawn pixel that is not
// pure white. Partly transparent pixels must be white too. An image with nothing drawn returns
// true with *drawn at 0, which is why callers also check the count.
bool AllDrawnPixelsAreWhite(const QImage& image, int* drawn)
{
    *drawn = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
        {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() == 0)
                continue;
            ++*drawn;
            if (c.red() != 255 || c.green() != 255 || c.blue() != 255)
                return false;
        }
    return true;
}

// The two rows ask for 42x42 and 42x72, twice the 21x21 and 21x36 size hints of a plain row and a
// separator row, and availableSizes must list exactly that one size.
TEST_F(SelectionList, SvgIconsAreWhiteAtTwiceTheRowSize)
{
    SelectionListViewModel icons;
    icons.appendRow(Row(QStringLiteral("System"), "a", false, QStringLiteral("selection_test_square.svg")));
    icons.appendRow(Row(QStringLiteral("Microphone"), "b", true, QStringLiteral("selection_test_square.svg")));
    for (const auto& [row, size] : {std::pair{0, QSize(42, 42)}, std::pair{1, QSize(42, 72)}})
    {
        const QVariant value = icons.data(icons.index(row), Qt::DecorationRole);
        ASSERT_TRUE(value.isValid()) << row;
        const QIcon icon = value.value<QIcon>();
        ASSERT_EQ(QList<QSize>{size}, icon.availableSizes()) << row;
        int drawn = 0;
        // The bound 42 * 42 - 4 * 42 is 1596 of the 1764 pixels, which leaves up to four 42-pixel
        // edges undrawn.
        EXPECT_TRUE(AllDrawnPixelsAreWhite(icon.pixmap(size).toImage(), &drawn)) << row;
        // The black square turned white: its whole area is drawn.
        EXPECT_GE(drawn, 42 * 42 - 4 * 42) << row;
    }
}

// Rows 0 to 3 (an empty name, a bare ".svg", the test's broken SVG and a name with no resource
// behind it) must all give an invalid decoration. Row 4, a PNG, is checked separately.
TEST_F(SelectionList, IconNamesThatGiveNoIconOrAPlainOne)
{
    SelectionListViewModel icons;
    icons.appendRow(Row(QStringLiteral("empty name"), "a"));
    icons.appendRow(Row(QStringLiteral("only an extension"), "b", false, QStringLiteral(".svg")));
    icons.appendRow(Row(QStringLiteral("unreadable"), "c", false, QStringLiteral("selection_test_broken.svg")));
    icons.appendRow(Row(QStringLiteral("missing"), "d", false, QStringLiteral("no_such_icon.svg")));
    icons.appendRow(Row(QStringLiteral("plain"), "e", false, QStringLiteral("selection_test_plain.png")));
    for (int row = 0; row < 4; ++row)
        EXPECT_FALSE(icons.data(icons.index(row), Qt::DecorationRole).isValid()) << row;
    // Not an SVG: the resource as it is, in its own colours.
    const QPixmap plain = Decoration(icons, 4, QSize(8, 8));
    ASSERT_FALSE(plain.isNull());
    // The PNG's centre pixel keeps its own colour, so the turn to white seen above applies only to
    // SVG names.
    EXPECT_EQ(QColor(200, 30, 30), plain.toImage().pixelColor(4, 4));
}

TEST_F(SelectionList, TheVirtualChannelIconOnceTheImagesAreThere)
{
    // Skips rather than fails when the program's image resource is not built into this test
    // binary.
    if (!QFile::exists(QStringLiteral(":/images/inputDevice_virtual.svg")))
        GTEST_SKIP() << "the program's images are not in this build";
    SelectionListViewModel icons;
    icons.appendRow(Row(QStringLiteral("System"), "a", false, QStringLiteral("inputDevice_virtual.svg")));
    icons.appendRow(Row(QStringLiteral("Music"), "b", true, QStringLiteral("inputDevice_virtual.svg")));
    for (const auto& [row, size] : {std::pair{0, QSize(42, 42)}, std::pair{1, QSize(42, 72)}})
    {
        const QIcon icon = icons.data(icons.index(row), Qt::DecorationRole).value<QIcon>();
        ASSERT_EQ(QList<QSize>{size}, icon.availableSizes()) << row;
        int drawn = 0;
        EXPECT_TRUE(AllDrawnPixelsAreWhite(icon.pixmap(size).toImage(), &drawn)) << row;
        // Only drawn > 0 is required here, since this test does not pin how much of its square the
        // real icon covers.
        EXPECT_GT(drawn, 0) << row;
    }
}

// Every accepted check-state change reports the whole list: dataChanged spans row 0 to the last
// row (2), and its empty role vector means all roles.
TEST_F(SelectionList, SetDataChecksUnchecksAndAnnouncesTheWholeList)
{
    model.setCheckedRow(0);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // Unchecked on another row: the check stays, the change is still told.
    EXPECT_TRUE(model.setData(At(2), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(0, model.checkedRow());
    ASSERT_EQ(1, changed.count());
    EXPECT_EQ(At(0), changed.at(0).at(0).toModelIndex());
    EXPECT_EQ(At(2), changed.at(0).at(1).toModelIndex());
    EXPECT_TRUE(changed.at(0).at(2).value<QVector<int>>().isEmpty());

    // Checked moves the check to row 2, and Unchecked on the checked row clears it to -1; all
    // three accepted calls emitted, so the count is 3.
    EXPECT_TRUE(model.setData(At(2), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(2, model.checkedRow());
    EXPECT_TRUE(model.setData(At(2), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(-1, model.checkedRow());
    EXPECT_EQ(3, changed.count());

    // Other roles and invalid indexes change nothing.
    EXPECT_FALSE(model.setData(At(1), Qt::Checked, Qt::DisplayRole));
    EXPECT_FALSE(model.setData(QModelIndex(), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(-1, model.checkedRow());
    EXPECT_EQ(3, changed.count());
}

// checkById looks up the row by its id string and moves the check there, updating checkedRow,
// checkedText and checkedId together.
TEST_F(SelectionList, CheckByIdKeepsForUnknownAndClearsForEmpty)
{
    model.checkById("out-monitor");
    EXPECT_EQ(2, model.checkedRow());
    EXPECT_EQ(QStringLiteral("Monitor"), model.checkedText());
    EXPECT_EQ("out-monitor", model.checkedId());

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // An id that no row carries leaves the check where it was and emits nothing.
    model.checkById("out-unknown");
    EXPECT_EQ(2, model.checkedRow());
    EXPECT_EQ(0, changed.count());

    // An empty id clears the check to -1, and unlike setData it does not emit dataChanged.
    model.checkById("");
    EXPECT_EQ(-1, model.checkedRow());
    EXPECT_TRUE(model.checkedText().isEmpty());
    EXPECT_TRUE(model.checkedId().empty());
    EXPECT_EQ(0, changed.count()) << "clearing is silent";

    // An empty list keeps what it had.
    SelectionListViewModel empty;
    // With no rows, even a known id finds nothing, so the check stays at -1.
    empty.setCheckedRow(-1);
    empty.checkById("out-monitor");
    EXPECT_EQ(-1, empty.checkedRow());
}

// The fixture starts with no row checked. setCheckedRow takes 7 unchecked against the three rows:
// checkedRow reports it, the text and id come back empty, and row 0 reads Unchecked.
TEST_F(SelectionList, CheckedRowOutsideTheListNamesNothing)
{
    EXPECT_TRUE(model.checkedText().isEmpty());
    EXPECT_TRUE(model.checkedId().empty());
    model.setCheckedRow(7);
    EXPECT_EQ(7, model.checkedRow());
    EXPECT_TRUE(model.checkedText().isEmpty());
    EXPECT_TRUE(model.checkedId().empty());
    EXPECT_EQ(int(Qt::Unchecked), model.data(At(0), Qt::CheckStateRole).toInt());
}

// While check marks are hidden, CheckStateRole has no value on any row. The checked row and its id
// are still kept, and the mark shows again once hiding is turned off.
TEST_F(SelectionList, HiddenCheckMarksStillKeepTheCheckedRow)
{
    model.setCheckMarksHidden(true);
    model.setCheckedRow(1);
    for (int row = 0; row < 3; ++row)
        EXPECT_FALSE(model.data(At(row), Qt::CheckStateRole).isValid()) << row;
    EXPECT_EQ(1, model.checkedRow());
    EXPECT_EQ("out-speakers", model.checkedId());
    model.setCheckMarksHidden(false);
    EXPECT_EQ(int(Qt::Checked), model.data(At(1), Qt::CheckStateRole).toInt());
}

// clear and appendRow emit none of the four spied signals. The checked row index survives clear,
// so after refilling, row 1 is checked again and now names "Speakers".
TEST_F(SelectionList, FillingAndClearingAnnounceNothingAndKeepTheCheck)
{
    model.setCheckedRow(1);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Only the rows are dropped here; checkedRow stays 1 while the list is empty.
    model.clear();
    EXPECT_EQ(0, model.rowCount());
    EXPECT_EQ(1, model.checkedRow());
    model.appendRow(Row(QStringLiteral("Headphones"), "out-headphones"));
    model.appendRow(Row(QStringLiteral("Speakers"), "out-speakers"));
    EXPECT_EQ(2, model.rowCount());
    EXPECT_EQ(QStringLiteral("Speakers"), model.checkedText());
    EXPECT_EQ(0, reset.count() + inserted.count() + removed.count() + changed.count());
}

} // namespace
