#pragma once

// The panel in which the user picks the monitor mix's output device: a
// caption above the list of devices. It shows the rows of a list model that
// its view model keeps alive (held here only weakly) and reports the row the
// user chose. GUI thread only.

#include <QWidget>
#include <memory>

class QGridLayout;
class QLabel;
class QVBoxLayout;
class SelectionListViewModel;
class ZRMXSelectionListView;

class LocalMixOutputSelectionView : public QWidget
{
    Q_OBJECT

public:
    explicit LocalMixOutputSelectionView(QWidget* parent = nullptr);
    ~LocalMixOutputSelectionView() override;
    LocalMixOutputSelectionView(const LocalMixOutputSelectionView&) = delete;
    LocalMixOutputSelectionView& operator=(const LocalMixOutputSelectionView&) = delete;

    // A live model is shown; an expired one changes nothing.
    void setModel(const std::weak_ptr<SelectionListViewModel>& model);
    // The list shows no model (before the view model refills it).
    void clearModel();
    void focusList();

    ZRMXSelectionListView* listView() const;

signals:
    void localMixOutputSelectionChanged(int inIndex);

private:
    struct Form
    {
        QGridLayout* gridLayout = nullptr;
        QVBoxLayout* verticalLayout = nullptr;
        QLabel* label = nullptr;
        ZRMXSelectionListView* listView = nullptr;
    };

    std::unique_ptr<Form> mForm;
    std::weak_ptr<SelectionListViewModel> mModel;
};
