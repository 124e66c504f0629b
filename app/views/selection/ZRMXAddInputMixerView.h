#pragma once

// The add-input panel: a caption above the list of the inputs that no
// channel uses yet. The list only picks (no check marks); the row the user
// picks is reported by its input id. It shows the rows of a list model that
// its view model keeps alive (held here only weakly). GUI thread only.

#include "ZRMXInputID.h"

#include <QWidget>
#include <memory>
#include <string>

class QGridLayout;
class QLabel;
class QVBoxLayout;
class SelectionListViewModel;
class ZRMXSelectionListView;

class ZRMXAddInputMixerView : public QWidget
{
    Q_OBJECT

public:
    explicit ZRMXAddInputMixerView(QWidget* parent = nullptr);
    ~ZRMXAddInputMixerView() override;
    ZRMXAddInputMixerView(const ZRMXAddInputMixerView&) = delete;
    ZRMXAddInputMixerView& operator=(const ZRMXAddInputMixerView&) = delete;

    // The checked row's id of the live model; empty without one.
    std::string selectedInputId() const;
    // A live model is shown, its check marks hidden; an expired one changes
    // nothing.
    void setModel(const std::weak_ptr<SelectionListViewModel>& model);
    // The list shows no model (before the view model refills it).
    void clearModel();

    ZRMXSelectionListView* listView() const;

signals:
    // The id of the model's checked row, on every selection the list reports.
    void selectedInputIdChanged(ZRMXInputID inputId);

private:
    void onSelectedIndexChanged(int index);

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
