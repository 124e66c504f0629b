/*
 * Wraps QListView with a custom scroll bar and a separator delegate, and ties its selection to a
 * SelectionListViewModel's checked row in both directions. A user's selection goes through
 * onSelectionChanged, which sets the checked row and emits selectedIndexChanged. The model's
 * dataChanged goes through followCheckedRow, which moves the current index back onto the checked
 * row. The two connections live in handles that connectModel renews and disconnectModel clears.
 */
#include "ZRMXSelectionListView.h"

#include "SelectionListViewModel.h"
#include "ZRMXSeperatorItemDelegate.h"
#include "ZRQTSafeConnect.h"
#include "ZRQTScrollBar.h"

#include <QItemSelectionModel>

ZRMXSelectionListView::ZRMXSelectionListView(QWidget* parent) : QListView(parent)
{
    // The scroll bar and the delegate are both parented to this view.
    setVerticalScrollBar(new ZRQTScrollBar(this, Qt::Vertical));
    setItemDelegate(new ZRMXSeperatorItemDelegate(this));
    // Return or Enter on the current row picks it, as a click would.
    ZRQTSafeConnect::connect(this, &QAbstractItemView::activated, this, &ZRMXSelectionListView::pickRow);
}

void ZRMXSelectionListView::pickRow(const QModelIndex& index)
{
    QItemSelectionModel* selection = selectionModel();
    // An invalid index, a missing selection model or a row that is already selected leaves
    // everything as it is.
    if (!index.isValid() || selection == nullptr || selection->isSelected(index))
        return;
    // ClearAndSelect fires selectionChanged, which onSelectionChanged turns into the checked row.
    selection->select(index, QItemSelectionModel::ClearAndSelect);
}

ZRMXSelectionListView::~ZRMXSelectionListView()
{
    disconnectModel();
}

void ZRMXSelectionListView::connectModel()
{
    // Disconnecting first keeps repeated calls from stacking duplicate connections.
    disconnectModel();
    if (QItemSelectionModel* selection = selectionModel())
        mSelectionConnection = ZRQTSafeConnect::connect(selection, &QItemSelectionModel::selectionChanged, this,
                                                        &ZRMXSelectionListView::onSelectionChanged);
    if (QAbstractItemModel* listModel = model())
        mDataConnection =
            ZRQTSafeConnect::connect(listModel, &QAbstractItemModel::dataChanged, this, [this] { followCheckedRow(); });
}

void ZRMXSelectionListView::disconnectModel()
{
    QObject::disconnect(mSelectionConnection);
    QObject::disconnect(mDataConnection);
    mSelectionConnection = {};
    mDataConnection = {};
}

void ZRMXSelectionListView::onSelectionChanged(const QItemSelection& selected, const QItemSelection&)
{
    // Only the first selected index counts. An empty selection emits -1 and leaves the model's
    // checked row untouched.
    const QModelIndexList indexes = selected.indexes();
    if (indexes.isEmpty())
    {
        emit selectedIndexChanged(-1);
        return;
    }
    const int row = indexes.first().row();
    if (auto* list = qobject_cast<SelectionListViewModel*>(model()))
        list->setCheckedRow(row);
    emit selectedIndexChanged(row);
}

void ZRMXSelectionListView::followCheckedRow()
{
    auto* list = qobject_cast<SelectionListViewModel*>(model());
    if (!list)
        return;
    // Row -1 gives an invalid index, which clears the current index.
    setCurrentIndex(list->index(list->checkedRow(), 0));
}
