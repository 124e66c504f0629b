/*
 * Builds the channel panel in code, with its widgets kept in mForm. It reaches the list model only
 * through a weak pointer that is locked at each use, so every handler returns quietly once the
 * view model has let the model go. Three kinds of connections hang off the list's
 * selectedIndexChanged: the forwarding in mControlConnections (name field and list), which setName
 * cuts to stay silent; the permanent caption follower; and the optional name follower in
 * mNameFollowConnection. The list's model connections are always cut before the weak pointer is
 * dropped.
 */
#include "InputMixerSelectionView.h"

#include "SelectionListViewModel.h"
#include "ZRMXSelectionListView.h"
#include "ZRMXStyle.h"
#include "ZRQTSafeConnect.h"
#include "ZRQTStyledPushButton.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

InputMixerSelectionView::InputMixerSelectionView(QWidget* parent) : QWidget(parent), mForm(std::make_unique<Form>())
{
    // The id signal can also be queued (and spied on).
    static const int kInputIdType = qRegisterMetaType<ZRMXInputID>("ZRMXInputID");
    (void)kInputIdType;

    if (objectName().isEmpty())
        setObjectName(QStringLiteral("InputMixerSelectionView"));
    // Width and height are pinned to 240 by 300 through the fixed policy and the equal maximum.
    resize(240, 300);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setMaximumSize(240, 300);
    setWindowTitle(QStringLiteral("Form"));

    Form& form = *mForm;
    // The outer grid has no margins and no vertical spacing; the 6-pixel spacing between rows
    // comes from verticalLayout.
    form.gridLayout = new QGridLayout(this);
    form.gridLayout->setObjectName(QStringLiteral("gridLayout"));
    form.gridLayout->setHorizontalSpacing(4);
    form.gridLayout->setVerticalSpacing(0);
    form.gridLayout->setContentsMargins(0, 0, 0, 0);
    form.verticalLayout = new QVBoxLayout();
    form.verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    form.verticalLayout->setSpacing(6);

    form.horizontalLayout = new QHBoxLayout();
    form.horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    form.label_1 = new QLabel(tr("Name:"), this);
    form.label_1->setObjectName(QStringLiteral("label_1"));
    form.lineEditName = new QLineEdit(this);
    form.lineEditName->setObjectName(QStringLiteral("lineEditName"));
    form.lineEditName->setMinimumWidth(120);
    form.horizontalLayout->addWidget(form.label_1);
    form.horizontalLayout->addWidget(form.lineEditName);

    // The view model replaces the form's text at once.
    form.labelDefaultName = new QLabel(QStringLiteral("[Original Name]"), this);
    form.labelDefaultName->setObjectName(QStringLiteral("labelDefaultName"));
    form.labelDefaultName->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    form.buttonRemoveChannel = new ZRQTStyledPushButton(this);
    form.buttonRemoveChannel->setObjectName(QStringLiteral("buttonRemoveChannel"));
    form.buttonRemoveChannel->setText(tr("Remove Input"));

    form.line = new QFrame(this);
    form.line->setObjectName(QStringLiteral("line"));
    form.line->setFrameShape(QFrame::HLine);
    form.line->setFrameShadow(QFrame::Plain);

    form.label = new QLabel(tr("Audio Input:"), this);
    form.label->setObjectName(QStringLiteral("label"));
    form.listView = new ZRMXSelectionListView(this);
    form.listView->setObjectName(QStringLiteral("listView"));

    form.verticalLayout->addLayout(form.horizontalLayout);
    form.verticalLayout->addWidget(form.labelDefaultName);
    // Stretch 0 with right alignment keeps the button at its own width on the right edge.
    form.verticalLayout->addWidget(form.buttonRemoveChannel, 0, Qt::AlignRight);
    form.verticalLayout->addWidget(form.line);
    form.verticalLayout->addWidget(form.label);
    form.verticalLayout->addWidget(form.listView);
    form.gridLayout->addLayout(form.verticalLayout, 0, 0, 1, 1);

    setStyleSheet(ZRMXStyle::selectionViewStyleSheet());

    // Both forwarders are live from the start. The caption follower below is kept apart from them,
    // so setName's disconnect never stops the caption from following.
    connectControl(ControlName);
    connectControl(ControlList);
    // The caption under the name field follows the picked row for the
    // panel's whole life.
    ZRQTSafeConnect::connect(form.listView, &ZRMXSelectionListView::selectedIndexChanged, this,
                             &InputMixerSelectionView::followDefaultName);
    ZRQTSafeConnect::connect(form.buttonRemoveChannel, &QPushButton::clicked, this,
                             &InputMixerSelectionView::removeChannelButtonClicked);
}

InputMixerSelectionView::~InputMixerSelectionView()
{
    // The list's model connections are cut while the list still exists and before the weak pointer
    // is reset.
    mForm->listView->disconnectModel();
    mModel.reset();
}

void InputMixerSelectionView::connectControl(Control control)
{
    // A live connection already stored would make a second one forward every change twice, so the
    // call returns.
    const auto present = mControlConnections.find(control);
    if (present != mControlConnections.end() && present->second)
        return;
    QMetaObject::Connection connection;
    switch (control)
    {
    case ControlName:
        connection = ZRQTSafeConnect::connect(mForm->lineEditName, &QLineEdit::textChanged, this,
                                              &InputMixerSelectionView::nameChanged);
        break;
    case ControlList:
        connection = ZRQTSafeConnect::connect(mForm->listView, &ZRMXSelectionListView::selectedIndexChanged, this,
                                              &InputMixerSelectionView::onListSelection);
        break;
    }
    mControlConnections[control] = connection;
}

void InputMixerSelectionView::disconnectControl(Control control)
{
    const auto present = mControlConnections.find(control);
    // A control that was never connected, or has already been cut, has nothing to disconnect.
    if (present == mControlConnections.end() || !present->second)
        return;
    QObject::disconnect(present->second);
    // Erasing the entry lets connectControl make a fresh connection later.
    mControlConnections.erase(present);
}

void InputMixerSelectionView::setModel(const std::weak_ptr<SelectionListViewModel>& model)
{
    // An expired pointer returns before mModel changes, so the previous model stays on screen.
    const std::shared_ptr<SelectionListViewModel> live = model.lock();
    if (!live)
        return;
    mModel = model;
    mForm->listView->setModel(live.get());
    // QListView::setModel installs a new selection model, so connectModel has to follow it to hook
    // the new one.
    mForm->listView->connectModel();
}

void InputMixerSelectionView::clearModel()
{
    // Cut, forget, then detach: the list never signals into a model that this panel no longer
    // tracks.
    mForm->listView->disconnectModel();
    mModel.reset();
    mForm->listView->setModel(nullptr);
}

void InputMixerSelectionView::setName(const QString& name)
{
    // Equal text returns before any disconnect, and setText is not called.
    if (mForm->lineEditName->text() == name)
        return;
    // setText emits textChanged; with ControlName cut, no nameChanged goes out for the program's
    // own text.
    disconnectControl(ControlName);
    mForm->lineEditName->setText(name);
    connectControl(ControlName);
}

void InputMixerSelectionView::setDefaultName(const QString& name)
{
    mForm->lineEditName->setPlaceholderText(name);
    mForm->labelDefaultName->setText(name);
}

void InputMixerSelectionView::connectListSelection(bool on)
{
    if (!on)
    {
        // Reset after disconnecting, so a later call with true connects again.
        QObject::disconnect(mNameFollowConnection);
        mNameFollowConnection = {};
        return;
    }
    // Already following: a second connection would run followName twice per pick.
    if (mNameFollowConnection)
        return;
    mNameFollowConnection = ZRQTSafeConnect::connect(mForm->listView, &ZRMXSelectionListView::selectedIndexChanged,
                                                     this, &InputMixerSelectionView::followName);
}

void InputMixerSelectionView::focusList(Qt::FocusReason reason)
{
    // The panel takes focus first and the list last, so the list ends up holding it.
    setFocus(reason);
    mForm->listView->setFocus(reason);
}

void InputMixerSelectionView::onListSelection(int)
{
    const std::shared_ptr<SelectionListViewModel> live = mModel.lock();
    if (!live)
        return;
    // The list sets the checked row before it emits. On an empty selection (-1) the row is left
    // unchanged, so the previously checked id is sent again.
    emit checkedInputIdChanged(live->checkedId());
}

void InputMixerSelectionView::followDefaultName(int)
{
    const std::shared_ptr<SelectionListViewModel> live = mModel.lock();
    if (!live)
        return;
    // The caption and the placeholder both take the picked row's text.
    setDefaultName(live->checkedText());
}

void InputMixerSelectionView::followName(int)
{
    const std::shared_ptr<SelectionListViewModel> live = mModel.lock();
    if (!live)
        return;
    // setName writes silently, and then exactly one nameChanged is emitted per pick, even when the
    // text was already equal and setName returned early.
    const QString text = live->checkedText();
    setName(text);
    emit nameChanged(text);
}

// The returned widgets are children of this panel; callers use them but do not own them.
QLineEdit* InputMixerSelectionView::nameField() const
{
    return mForm->lineEditName;
}

QLabel* InputMixerSelectionView::defaultNameLabel() const
{
    return mForm->labelDefaultName;
}

ZRQTStyledPushButton* InputMixerSelectionView::removeButton() const
{
    return mForm->buttonRemoveChannel;
}

ZRMXSelectionListView* InputMixerSelectionView::listView() const
{
    return mForm->listView;
}
