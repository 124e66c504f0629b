/*
 * Builds the add-input panel in code, with its widgets in mForm. The list model is held weakly and
 * locked at each use. Every selection the list reports becomes selectedInputIdChanged carrying the
 * model's checked id, and selectedInputId reads the same id on demand. setModel hides the model's
 * check marks before the list adopts it. clearModel and the destructor cut the list's model
 * connections before the pointer is dropped.
 */
#include "ZRMXAddInputMixerView.h"

#include "SelectionListViewModel.h"
#include "ZRMXSelectionListView.h"
#include "ZRMXStyle.h"
#include "ZRQTSafeConnect.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

ZRMXAddInputMixerView::ZRMXAddInputMixerView(QWidget* parent) : QWidget(parent), mForm(std::make_unique<Form>())
{
    // The id signal can also be queued (and spied on).
    static const int kInputIdType = qRegisterMetaType<ZRMXInputID>("ZRMXInputID");
    (void)kInputIdType;

    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ZRMXAddInputMixerView"));
    // Pinned to 240 by 260 through the fixed policy and the equal maximum.
    resize(240, 260);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setMaximumSize(240, 260);
    setWindowTitle(QStringLiteral("Form"));

    mForm->gridLayout = new QGridLayout(this);
    mForm->gridLayout->setObjectName(QStringLiteral("gridLayout"));
    mForm->gridLayout->setHorizontalSpacing(4);
    mForm->gridLayout->setVerticalSpacing(0);
    mForm->gridLayout->setContentsMargins(0, 0, 0, 0);
    mForm->verticalLayout = new QVBoxLayout();
    mForm->verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    mForm->verticalLayout->setSpacing(6);
    mForm->label = new QLabel(tr("Add Audio Input:"), this);
    mForm->label->setObjectName(QStringLiteral("label"));
    mForm->listView = new ZRMXSelectionListView(this);
    mForm->listView->setObjectName(QStringLiteral("listView"));
    // The list's 200 by 220 minimum fits inside that frame together with the caption above it.
    mForm->listView->setMinimumSize(200, 220);
    mForm->verticalLayout->addWidget(mForm->label);
    mForm->verticalLayout->addWidget(mForm->listView);
    mForm->gridLayout->addLayout(mForm->verticalLayout, 0, 0, 1, 1);

    setStyleSheet(ZRMXStyle::selectionViewStyleSheet());
    // Connected once for the panel's whole life; it survives setModel and clearModel because it is
    // attached to the list view itself.
    ZRQTSafeConnect::connect(mForm->listView, &ZRMXSelectionListView::selectedIndexChanged, this,
                             &ZRMXAddInputMixerView::onSelectedIndexChanged);
}

ZRMXAddInputMixerView::~ZRMXAddInputMixerView()
{
    mForm->listView->disconnectModel();
    mModel.reset();
}

std::string ZRMXAddInputMixerView::selectedInputId() const
{
    const std::shared_ptr<SelectionListViewModel> live = mModel.lock();
    // Without a live model, the result is an empty string rather than a failure.
    return live ? live->checkedId() : std::string();
}

void ZRMXAddInputMixerView::setModel(const std::weak_ptr<SelectionListViewModel>& model)
{
    const std::shared_ptr<SelectionListViewModel> live = model.lock();
    // An expired pointer returns early; the previous model and its settings stay as they were.
    if (!live)
        return;
    mModel = model;
    // This list only picks: the rows carry no check mark.
    live->setCheckMarksHidden(true);
    mForm->listView->setModel(live.get());
    // Comes after setModel because that call replaced the list's selection model.
    mForm->listView->connectModel();
}

void ZRMXAddInputMixerView::clearModel()
{
    // The connections are cut first, so the list never signals into a model that is no longer
    // tracked.
    mForm->listView->disconnectModel();
    mModel.reset();
    mForm->listView->setModel(nullptr);
}

ZRMXSelectionListView* ZRMXAddInputMixerView::listView() const
{
    return mForm->listView;
}

void ZRMXAddInputMixerView::onSelectedIndexChanged(int)
{
    const std::shared_ptr<SelectionListViewModel> live = mModel.lock();
    if (!live)
        return;
    // An empty selection leaves the checked row unchanged, so it sends the previous id again.
    emit selectedInputIdChanged(live->checkedId());
}
