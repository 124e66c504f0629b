#pragma once

// The list control of the choice popovers: a list view over a
// SelectionListViewModel that turns the user's selection into the model's
// checked row, and keeps the selection on the checked row when the model
// announces a change. A panel calls connectModel right after it set a model
// (setModel makes a new selection model) and disconnectModel before it takes
// the model away. Return or Enter on the current row picks it like a click.
// GUI thread only.

#include <QListView>
#include <QMetaObject>

class QItemSelection;

class ZRMXSelectionListView : public QListView
{
    Q_OBJECT

public:
    explicit ZRMXSelectionListView(QWidget* parent = nullptr);
    ~ZRMXSelectionListView() override;

    void connectModel();
    void disconnectModel();

signals:
    // The row the user selected; -1 when the selection became empty.
    void selectedIndexChanged(int inIndex);

private:
    void onSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void followCheckedRow();
    void pickRow(const QModelIndex& index);

    QMetaObject::Connection mSelectionConnection;
    QMetaObject::Connection mDataConnection;
};
