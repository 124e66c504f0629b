#pragma once

// The list model behind every choice list of the popovers: rows of text,
// icon name, identifier and a flag that marks the first row of a new group,
// at most one of them the checked row. Users refill a list only while no view
// shows it (the view's model is set again afterwards), so appending and
// clearing announce nothing. GUI thread only.

#include <QAbstractListModel>
#include <QIcon>
#include <QString>
#include <string>
#include <vector>

// One row of a choice list.
struct SelectionListItem
{
    QString text;
    // The first row of a new group: drawn taller, with a line above it.
    bool separator = false;
    // The row's icon in ":/images"; empty for none.
    QString iconName;
    // What the row stands for: an input or output id.
    std::string id;
    // Carried with the row; the decoration comes from the icon name.
    QIcon icon;
};

class SelectionListViewModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // The role of a row's separator flag (bool).
    static constexpr int SeparatorRole = Qt::UserRole + 1;

    SelectionListViewModel() = default;
    ~SelectionListViewModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Only the check state of a valid index is set: Checked makes the row
    // the checked row, anything else unchecks it when it is. The whole list
    // is announced changed.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    void appendRow(const SelectionListItem& item);
    // Removes the rows; the checked row keeps its value.
    void clear();

    int checkedRow() const { return mCheckedRow; }
    // A row of the list is checked (and announced); a negative row checks
    // none, silently.
    void setCheckedRow(int row);
    // The checked row's text and id; empty when no row of the list is checked.
    QString checkedText() const;
    std::string checkedId() const;
    // Checks the first row with that id; an empty id clears the check; an id
    // that no row has leaves the check as it is.
    void checkById(const std::string& id);

    // Hidden check marks: the check state is not reported (lists that only
    // pick).
    void setCheckMarksHidden(bool hidden);

private:
    QVariant decoration(const QModelIndex& index) const;
    QSize sizeHint(const QModelIndex& index) const;
    bool isCheckedRowInList() const;

    bool mCheckMarksHidden = false;
    std::vector<SelectionListItem> mRows;
    int mCheckedRow = -1;
};
