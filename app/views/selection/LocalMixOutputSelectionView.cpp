/*
 * Builds the monitor-mix panel in code, with its widgets in mForm. The list's selectedIndexChanged
 * is forwarded unchanged as localMixOutputSelectionChanged, so listeners get the row number, or -1
 * when the selection empties. The list model is held weakly: setModel stores and shows only a live
 * model, and clearModel and the destructor cut the list's model connections before the pointer is
 * dropped.
 */
#include "LocalMixOutputSelectionView.h"

#include "SelectionListViewModel.h"
#include "ZRMXSelectionListView.h"
#include "ZRMXStyle.h"
#include "ZRQTSafeConnect.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

LocalMixOutputSelectionView::LocalMixOutputSelectionView(QWidget* parent)
    : QWidget(parent), mForm(std::make_unique<Form>())
{
    setObjectName(QStringLiteral("LocalMixOutputSelectionView"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Equal minimum and maximum sizes pin the panel to 365 by 240.
    resize(365, 240);
    setMinimumSize(365, 240);
    setMaximumSize(365, 240);
    // StrongFocus lets the panel take focus from both Tab and a click.
    setFocusPolicy(Qt::StrongFocus);
    setWindowTitle(QStringLiteral("Form"));

    mForm->gridLayout = new QGridLayout(this);
    mForm->gridLayout->setObjectName(QStringLiteral("gridLayout"));
    mForm->gridLayout->setHorizontalSpacing(4);
    mForm->gridLayout->setContentsMargins(0, 0, 0, 0);
    mForm->verticalLayout = new QVBoxLayout();
    mForm->verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    mForm->verticalLayout->setSpacing(6);
    mForm->label = new QLabel(tr("MONITOR MIX:"), this);
    mForm->label->setObjectName(QStringLiteral("label"));
    mForm->listView = new ZRMXSelectionListView(this);
    mForm->listView->setObjectName(QStringLiteral("listView"));
    mForm->verticalLayout->addWidget(mForm->label);
    mForm->verticalLayout->addWidget(mForm->listView);
    mForm->gridLayout->addLayout(mForm->verticalLayout, 0, 0);

    setStyleSheet(ZRMXStyle::selectionViewStyleSheet());
    // This call hooks whatever the list already has; setModel calls connectModel again once a real
    // model arrives.
    mForm->listView->connectModel();
    // Signal-to-signal forwarding, so the -1 of an emptied selection passes through too.
    ZRQTSafeConnect::connect(mForm->listView, &ZRMXSelectionListView::selectedIndexChanged, this,
                             &LocalMixOutputSelectionView::localMixOutputSelectionChanged);
}

LocalMixOutputSelectionView::~LocalMixOutputSelectionView()
{
    mForm->listView->disconnectModel();
    mModel.reset();
}

void LocalMixOutputSelectionView::setModel(const std::weak_ptr<SelectionListViewModel>& model)
{
    // An expired pointer returns before mModel changes, so the previous model stays shown.
    const std::shared_ptr<SelectionListViewModel> live = model.lock();
    if (!live)
        return;
    mModel = model;
    mForm->listView->setModel(live.get());
    // Comes after setModel because that call replaced the list's selection model.
    mForm->listView->connectModel();
}

void LocalMixOutputSelectionView::clearModel()
{
    // The connections are cut before the model is forgotten and detached.
    mForm->listView->disconnectModel();
    mModel.reset();
    mForm->listView->setModel(nullptr);
}

void LocalMixOutputSelectionView::focusList()
{
    // Only the list takes focus; the panel itself is not focused first.
    mForm->listView->setFocus();
}

ZRMXSelectionListView* LocalMixOutputSelectionView::listView() const
{
    return mForm->listView;
}
