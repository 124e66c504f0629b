#pragma once

// The panel of an existing channel: a name field with the input's default
// name under it, a button that removes the channel, and the list of inputs
// the channel can be fed from, the current one checked. It shows the rows
// of a list model that its view model keeps alive (held here only weakly).
// A name or input set by the program is not reported back as the user's
// change. GUI thread only.

#include "ZRMXInputID.h"

#include <QMetaObject>
#include <QWidget>
#include <map>
#include <memory>

class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class SelectionListViewModel;
class ZRMXSelectionListView;
class ZRQTStyledPushButton;

class InputMixerSelectionView : public QWidget
{
    Q_OBJECT

public:
    explicit InputMixerSelectionView(QWidget* parent = nullptr);
    ~InputMixerSelectionView() override;
    InputMixerSelectionView(const InputMixerSelectionView&) = delete;
    InputMixerSelectionView& operator=(const InputMixerSelectionView&) = delete;

    // A live model is shown with its check marks; an expired one changes
    // nothing.
    void setModel(const std::weak_ptr<SelectionListViewModel>& model);
    void clearModel();
    // Puts the text into the name field without reporting it; the field's
    // own text changes nothing.
    void setName(const QString& name);
    // The name field's placeholder and the caption under it.
    void setDefaultName(const QString& name);
    // On: a row the user picks also becomes the channel's name (with
    // nameChanged). The view model switches it off while it fills the panel.
    void connectListSelection(bool on);
    void focusList(Qt::FocusReason reason = Qt::OtherFocusReason);

    QLineEdit* nameField() const;
    QLabel* defaultNameLabel() const;
    ZRQTStyledPushButton* removeButton() const;
    ZRMXSelectionListView* listView() const;

signals:
    void nameChanged(QString name);
    // The id of the model's checked row, on every selection the list reports.
    void checkedInputIdChanged(ZRMXInputID inputId);
    void removeChannelButtonClicked();

private:
    enum Control
    {
        ControlName = 0,
        ControlList = 1,
    };

    void connectControl(Control control);
    void disconnectControl(Control control);
    void onListSelection(int index);
    void followDefaultName(int index);
    void followName(int index);

    struct Form
    {
        QGridLayout* gridLayout = nullptr;
        QVBoxLayout* verticalLayout = nullptr;
        QHBoxLayout* horizontalLayout = nullptr;
        QLabel* label_1 = nullptr;
        QLineEdit* lineEditName = nullptr;
        QLabel* labelDefaultName = nullptr;
        ZRQTStyledPushButton* buttonRemoveChannel = nullptr;
        QFrame* line = nullptr;
        QLabel* label = nullptr;
        ZRMXSelectionListView* listView = nullptr;
    };

    std::unique_ptr<Form> mForm;
    std::weak_ptr<SelectionListViewModel> mModel;
    std::map<int, QMetaObject::Connection> mControlConnections;
    QMetaObject::Connection mNameFollowConnection;
};
