/*
 * Serves a flat vector of rows to Qt views, answering data() per role from the row itself and from
 * a single checked-row index. A row's icon name becomes its decoration: a resource icon as it
 * stands, or an SVG rendered white and centred on a transparent pixmap twice the row's size.
 * Checking goes through setData, which announces the whole list changed; filling and clearing
 * announce nothing. mCheckedRow may point outside the current rows (clear keeps it, setCheckedRow
 * stores any value), so the checked accessors test its range first.
 */
#include "SelectionListViewModel.h"

#include "TervaneHelper.h"
#include "ZRQTSvgPainter.h"

#include <QPainter>
#include <QPixmap>

namespace
{

// Every row is this many pixels square before a separator's extra height is added.
constexpr int kRowSide = 21;
constexpr int kSeparatorExtraHeight = 15;

} // namespace

SelectionListViewModel::~SelectionListViewModel() = default;

int SelectionListViewModel::rowCount(const QModelIndex&) const
{
    return static_cast<int>(mRows.size());
}

QVariant SelectionListViewModel::data(const QModelIndex& index, int role) const
{
    // Guards the vector access below; a row outside the vector gives an empty value for every
    // role.
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return QVariant();
    const SelectionListItem& row = mRows[static_cast<size_t>(index.row())];
    switch (role)
    {
    case Qt::DisplayRole:
        return row.text;
    case Qt::DecorationRole:
        return decoration(index);
    case Qt::CheckStateRole:
        // With no CheckStateRole value, views draw no check box for the row at all.
        if (mCheckMarksHidden)
            return QVariant();
        // Only the row at mCheckedRow is Checked; -1 or an index past the end leaves every row
        // Unchecked.
        return index.row() == mCheckedRow ? Qt::Checked : Qt::Unchecked;
    case Qt::SizeHintRole:
        return sizeHint(index);
    case SeparatorRole:
        return row.separator;
    default:
        return QVariant();
    }
}

QSize SelectionListViewModel::sizeHint(const QModelIndex& index) const
{
    QSize size(kRowSide, kRowSide);
    // The flag is read back through data(), so a separator row is 21 by 36 and any other row 21 by
    // 21.
    if (index.data(SeparatorRole).toBool())
        size.rheight() += kSeparatorExtraHeight;
    return size;
}

QVariant SelectionListViewModel::decoration(const QModelIndex& index) const
{
    const QString& name = mRows[static_cast<size_t>(index.row())].iconName;
    if (name.isEmpty())
        return QVariant();
    // Names without the SVG ending are loaded from the resource folder with no size or colour
    // handling.
    if (!name.endsWith(QLatin1String(".svg")))
        return QIcon(QStringLiteral(":/images/") + name);

    const auto [base, extension] = TervaneHelper::splitFileName(name.toStdString());
    if (base.empty())
        return QVariant();
    const QString path = QString::fromStdString(TervaneHelper::imageFilePath(base, ":/images", extension));
    // For example 42 by 42 for a plain row, or 42 by 72 for a separator row.
    const QSize size = sizeHint(index) * 2;
    const QPixmap rendered = ZRQTSvgPainter::renderSvg(path, QColor(QStringLiteral("#FFFFFF")), size);
    if (rendered.isNull())
        return QVariant();
    // The painter keeps the picture's proportions; the decoration has the
    // row's size, the picture centred in it.
    QPixmap pixmap = rendered;
    // For example, a 42 by 20 rendering in a 42 by 42 decoration is drawn at (0, 11), leaving
    // transparent bands above and below.
    if (rendered.size() != size)
    {
        pixmap = QPixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.drawPixmap((size.width() - rendered.width()) / 2, (size.height() - rendered.height()) / 2, rendered);
    }
    QIcon icon;
    icon.addPixmap(pixmap, QIcon::Normal, QIcon::Off);
    return icon;
}

bool SelectionListViewModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::CheckStateRole)
        return false;
    // Checked is 2, so Unchecked or PartiallyChecked on the checked row both clear the check, and
    // on any other row change nothing.
    if (value.toInt() == Qt::Checked)
        mCheckedRow = index.row();
    else if (index.row() == mCheckedRow)
        mCheckedRow = -1;
    // The whole range is announced because unchecking the old row and checking the new one touch
    // two rows; an empty list is skipped, as index(-1) would be invalid.
    if (!mRows.empty())
        emit dataChanged(this->index(0), this->index(rowCount() - 1));
    return true;
}

void SelectionListViewModel::appendRow(const SelectionListItem& item)
{
    mRows.push_back(item);
}

void SelectionListViewModel::clear()
{
    mRows.clear();
}

void SelectionListViewModel::setCheckedRow(int row)
{
    // Inside the range the row is checked through setData, so views are told; the value is then
    // stored directly, so a negative or too large row is kept without any announcement.
    if (row >= 0 && row < rowCount())
        setData(index(row), Qt::Checked, Qt::CheckStateRole);
    mCheckedRow = row;
}

bool SelectionListViewModel::isCheckedRowInList() const
{
    return mCheckedRow >= 0 && mCheckedRow < rowCount();
}

QString SelectionListViewModel::checkedText() const
{
    return isCheckedRowInList() ? mRows[static_cast<size_t>(mCheckedRow)].text : QString();
}

std::string SelectionListViewModel::checkedId() const
{
    return isCheckedRowInList() ? mRows[static_cast<size_t>(mCheckedRow)].id : std::string();
}

void SelectionListViewModel::checkById(const std::string& id)
{
    // An empty id unchecks silently; views see the change only when they next read the check
    // state.
    if (id.empty())
    {
        setCheckedRow(-1);
        setCheckedRow(-1);
        return;
    }
    // Linear search in row order: the first matching id wins, and no match leaves mCheckedRow as
    // it was.
    for (size_t row = 0; row < mRows.size(); ++row)
    {
        if (mRows[row].id == id)
        {
            setCheckedRow(static_cast<int>(row));
            return;
        }
    }
}

void SelectionListViewModel::setCheckMarksHidden(bool hidden)
{
    mCheckMarksHidden = hidden;
}
