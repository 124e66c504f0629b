// The add-input panel and a channel's input selection panel: their forms,
// a pick reported once with the checked row's id, an emptied selection, the
// name field that the program sets without it coming back, the default
// name and the name following the picked row, and models that expired.

#include "InputMixerSelectionView.h"
#include "SelectionListViewModel.h"
#include "ZRMXAddInputMixerView.h"
#include "ZRMXSelectionListView.h"
#include "ZRQTStyledPushButton.h"

#include "support/GuiApplication.h"
#include "support/UserInput.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace input_panels_view_test
{

using mixora::apptest::GuiApplicationFirst;

std::shared_ptr<SelectionListViewModel> InputList(const std::vector<const char*>& names)
{
    auto list = std::make_shared<SelectionListViewModel>();
    for (size_t row = 0; row < names.size(); ++row)
    {
        SelectionListItem item;
        item.text = QString::fromLatin1(names[row]);
        item.id = std::string("in-") + names[row];
        item.separator = row == 2;
        item.iconName =
            row < 2 ? QStringLiteral("inputDevice_virtual.svg") : QStringLiteral("icons-16-x-16-inputs-aux.svg");
        list->appendRow(item);
    }
    return list;
}

QPoint RowCentre(ZRMXSelectionListView* view, int row)
{
    return view->visualRect(view->model()->index(row, 0)).center();
}

void ClickRow(ZRMXSelectionListView* view, int row, Qt::KeyboardModifiers modifiers = {})
{
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, RowCentre(view, row));
}

std::vector<std::string> Ids(const QSignalSpy& spy)
{
    std::vector<std::string> ids;
    for (const QList<QVariant>& arguments : spy)
    {
        // Registered by name only: the variant holds the id's own type.
        const QVariant& id = arguments.at(0);
        ids.push_back(id.userType() == QMetaType::type("ZRMXInputID") ? *static_cast<const ZRMXInputID*>(id.constData())
                                                                      : std::string("?"));
    }
    return ids;
}

// --- add input ---------------------------------------------------------------

class AddInputPanel : public ::testing::Test
{
protected:
    AddInputPanel()
    {
        list = InputList({"System", "Game", "USB Camera"});
        panel = std::make_unique<ZRMXAddInputMixerView>();
        panel->setModel(list);
        panel->move(60, 60);
        panel->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
        ids = std::make_unique<QSignalSpy>(panel.get(), &ZRMXAddInputMixerView::selectedInputIdChanged);
    }

    GuiApplicationFirst application;
    std::shared_ptr<SelectionListViewModel> list;
    std::unique_ptr<ZRMXAddInputMixerView> panel;
    std::unique_ptr<QSignalSpy> ids;
};

TEST_F(AddInputPanel, IsAFixedPanelWithItsCaptionAboveAListWithoutCheckMarks)
{
    EXPECT_EQ(QStringLiteral("ZRMXAddInputMixerView"), panel->objectName());
    EXPECT_EQ(QSize(240, 260), panel->size());
    EXPECT_EQ(QSize(240, 260), panel->maximumSize());
    EXPECT_EQ(QSizePolicy::Fixed, panel->sizePolicy().horizontalPolicy());
    EXPECT_EQ(QSizePolicy::Fixed, panel->sizePolicy().verticalPolicy());
    EXPECT_EQ(QStringLiteral("Form"), panel->windowTitle());
    EXPECT_FALSE(panel->styleSheet().isEmpty());
    auto* label = panel->findChild<QLabel*>(QStringLiteral("label"));
    ASSERT_NE(nullptr, label);
    EXPECT_EQ(QStringLiteral("Add Audio Input:"), label->text());
    ZRMXSelectionListView* view = panel->findChild<ZRMXSelectionListView*>(QStringLiteral("listView"));
    ASSERT_EQ(panel->listView(), view);
    EXPECT_EQ(QSize(200, 220), view->minimumSize());
    EXPECT_LT(label->geometry().bottom(), view->geometry().top());
    EXPECT_EQ(list.get(), view->model());
    // This list only picks.
    list->setCheckedRow(1);
    EXPECT_FALSE(list->index(1).data(Qt::CheckStateRole).isValid());
}

TEST_F(AddInputPanel, APickIsReportedOnceWithTheRowsId)
{
    for (const int row : {1, 0, 2})
    {
        SCOPED_TRACE(row);
        ids->clear();
        ClickRow(panel->listView(), row);
        ASSERT_EQ(1, ids->count());
        EXPECT_EQ(list->checkedId(), Ids(*ids).front());
        EXPECT_EQ("in-" + list->index(row).data().toString().toStdString(), Ids(*ids).front());
        EXPECT_EQ(Ids(*ids).front(), panel->selectedInputId());
    }
    // The keyboard picks too: Down to the next row, Return on the current.
    ids->clear();
    panel->listView()->setFocus();
    QTest::keyClick(panel->listView(), Qt::Key_Up);
    QTest::keyClick(panel->listView(), Qt::Key_Down);
    EXPECT_EQ((std::vector<std::string>{"in-Game", "in-USB Camera"}), Ids(*ids));
}

TEST_F(AddInputPanel, AnEmptiedSelectionReportsTheStillCheckedId)
{
    ClickRow(panel->listView(), 1);
    ids->clear();
    ClickRow(panel->listView(), 1, Qt::ControlModifier);
    ASSERT_FALSE(panel->listView()->selectionModel()->hasSelection());
    EXPECT_EQ((std::vector<std::string>{"in-Game"}), Ids(*ids));
}

TEST_F(AddInputPanel, WithoutALiveModelNothingIsReported)
{
    {
        std::shared_ptr<SelectionListViewModel> other = InputList({"Other"});
        // The only owner is reset before the call, so the panel receives a weak pointer that has
        // already expired.
        std::weak_ptr<SelectionListViewModel> expired = other;
        other.reset();
        panel->setModel(expired);
    }
    // An expired model is ignored, and the panel stays bound to the fixture's list.
    EXPECT_EQ(list.get(), panel->listView()->model());

    // Once cleared, the view has no model, and a check made on the list afterwards no longer
    // reaches the panel's signal.
    panel->clearModel();
    EXPECT_EQ(nullptr, panel->listView()->model());
    EXPECT_TRUE(panel->selectedInputId().empty());
    list->setCheckedRow(2);
    EXPECT_EQ(0, ids->count());
    EXPECT_TRUE(panel->selectedInputId().empty());

    panel->setModel(list);
    // The fixture drops its own pointer right after rebinding. The panel must still answer with an
    // empty id, and the row checked while it was unbound never counts as a pick.
    list.reset();
    EXPECT_TRUE(panel->selectedInputId().empty());
}

// --- input selection -----------------------------------------------------------

class InputSelectionPanel : public ::testing::Test
{
protected:
    // This uses the same three-row model as the add-input fixture. The name-follow link is
    // switched on before the spies exist, so anything emitted during setup is not counted.
    InputSelectionPanel()
    {
        list = InputList({"System", "Game", "USB Camera"});
        panel = std::make_unique<InputMixerSelectionView>();
        panel->setModel(list);
        panel->connectListSelection(true);
        panel->move(60, 60);
        panel->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
        // There is one spy for each signal the panel emits, and each records only from this point
        // on.
        names = std::make_unique<QSignalSpy>(panel.get(), &InputMixerSelectionView::nameChanged);
        ids = std::make_unique<QSignalSpy>(panel.get(), &InputMixerSelectionView::checkedInputIdChanged);
        removals = std::make_unique<QSignalSpy>(panel.get(), &InputMixerSelectionView::removeChannelButtonClicked);
    }

    GuiApplicationFirst application;
    std::shared_ptr<SelectionListViewModel> list;
    std::unique_ptr<InputMixerSelectionView> panel;
    std::unique_ptr<QSignalSpy> names;
    std::unique_ptr<QSignalSpy> ids;
    std::unique_ptr<QSignalSpy> removals;
};

TEST_F(InputSelectionPanel, TheFormFromTheNameFieldDownToTheList)
{
    EXPECT_EQ(QStringLiteral("InputMixerSelectionView"), panel->objectName());
    EXPECT_EQ(QSize(240, 300), panel->size());
    EXPECT_EQ(QSize(240, 300), panel->maximumSize());
    EXPECT_EQ(QSizePolicy::Fixed, panel->sizePolicy().horizontalPolicy());
    EXPECT_EQ(QStringLiteral("Form"), panel->windowTitle());
    EXPECT_FALSE(panel->styleSheet().isEmpty());

    auto* nameLabel = panel->findChild<QLabel*>(QStringLiteral("label_1"));
    auto* field = panel->findChild<QLineEdit*>(QStringLiteral("lineEditName"));
    auto* defaultName = panel->findChild<QLabel*>(QStringLiteral("labelDefaultName"));
    auto* remove = panel->findChild<ZRQTStyledPushButton*>(QStringLiteral("buttonRemoveChannel"));
    auto* line = panel->findChild<QFrame*>(QStringLiteral("line"));
    auto* listLabel = panel->findChild<QLabel*>(QStringLiteral("label"));
    // All six children must exist before the checks below dereference them, so one fatal check
    // covers them together.
    ASSERT_TRUE(nameLabel && field && defaultName && remove && line && listLabel);
    EXPECT_EQ(QStringLiteral("Name:"), nameLabel->text());
    EXPECT_EQ(120, field->minimumWidth());
    EXPECT_EQ(QStringLiteral("[Original Name]"), defaultName->text());
    EXPECT_EQ(Qt::AlignRight | Qt::AlignVCenter, defaultName->alignment());
    EXPECT_EQ(QStringLiteral("Remove Input"), remove->text());
    EXPECT_EQ(QFrame::HLine, line->frameShape());
    EXPECT_EQ(QFrame::Plain, line->frameShadow());
    EXPECT_EQ(QStringLiteral("Audio Input:"), listLabel->text());
    EXPECT_EQ(panel->listView(), panel->findChild<ZRMXSelectionListView*>(QStringLiteral("listView")));

    // Top to bottom; the name beside its caption, the button at the right.
    EXPECT_LT(nameLabel->geometry().right(), field->geometry().left());
    EXPECT_LT(field->geometry().bottom(), defaultName->geometry().top());
    EXPECT_LT(defaultName->geometry().bottom(), remove->geometry().top());
    // The button's right edge lies within 2 px of the panel's right edge, which places the button
    // at the right.
    EXPECT_LE(panel->width() - remove->geometry().right(), 2);
    EXPECT_LT(remove->geometry().bottom(), line->geometry().top());
    EXPECT_LT(line->geometry().bottom(), listLabel->geometry().top());
    EXPECT_LT(listLabel->geometry().bottom(), panel->listView()->geometry().top());
    // The default name is in the smaller font.
    EXPECT_LT(defaultName->font().pixelSize(), field->font().pixelSize());
    // The channel's current input is checked.
    list->setCheckedRow(1);
    // Unlike in the add-input panel, the checked row here reports Qt::Checked through the model.
    EXPECT_EQ(Qt::Checked, list->index(1).data(Qt::CheckStateRole).value<Qt::CheckState>());
}

TEST_F(InputSelectionPanel, APickReportsTheIdThenFollowsWithTheDefaultNameAndTheName)
{
    // This records both signals in the order they arrive, and the id entry also records the
    // default-name label's text at that moment.
    std::vector<QString> order;
    // The label is read while the id signal is handled, so the entry shows whether the label had
    // already changed.
    QObject::connect(panel.get(), &InputMixerSelectionView::checkedInputIdChanged,
                     [&] { order.push_back(QStringLiteral("id ") + panel->defaultNameLabel()->text()); });
    QObject::connect(panel.get(), &InputMixerSelectionView::nameChanged,
                     [&](const QString& name) { order.push_back(QStringLiteral("name ") + name); });
    // A known default name is set first, so "id System" proves the label was still unchanged when
    // the id went out.
    panel->setDefaultName(QStringLiteral("System"));
    // This picks row 2, "USB Camera", whose id is "in-USB Camera".
    ClickRow(panel->listView(), 2);

    EXPECT_EQ((std::vector<std::string>{"in-USB Camera"}), Ids(*ids));
    EXPECT_EQ(2, list->checkedRow());
    // The id comes before the default name follows, the name last.
    EXPECT_EQ((std::vector<QString>{QStringLiteral("id System"), QStringLiteral("name USB Camera")}), order);
    // After the pick, the label, the placeholder and the field text all carry the picked row's
    // text.
    EXPECT_EQ(QStringLiteral("USB Camera"), panel->defaultNameLabel()->text());
    EXPECT_EQ(QStringLiteral("USB Camera"), panel->nameField()->placeholderText());
    EXPECT_EQ(QStringLiteral("USB Camera"), panel->nameField()->text());
    ASSERT_EQ(1, names->count()) << "the field set by the follow-up is not reported again";
}

TEST_F(InputSelectionPanel, WithTheNameFollowOffAPickLeavesTheNameField)
{
    // The name is set by the program, so it is not reported and the name counter stays at zero.
    panel->setName(QStringLiteral("My Game"));
    // With the follow switched off, a pick still updates the default-name label and the
    // placeholder but leaves the text in the field.
    panel->connectListSelection(false);
    ClickRow(panel->listView(), 0);
    EXPECT_EQ((std::vector<std::string>{"in-System"}), Ids(*ids));
    EXPECT_EQ(QStringLiteral("System"), panel->defaultNameLabel()->text());
    EXPECT_EQ(QStringLiteral("System"), panel->nameField()->placeholderText());
    EXPECT_EQ(QStringLiteral("My Game"), panel->nameField()->text());
    // No name is reported, because the field's text was not touched.
    EXPECT_EQ(0, names->count());
    // On again, once only however often it is switched on.
    panel->connectListSelection(true);
    // The second call must not add a second connection, because the pick below expects exactly one
    // name report.
    panel->connectListSelection(true);
    ClickRow(panel->listView(), 1);
    EXPECT_EQ(1, names->count());
}

TEST_F(InputSelectionPanel, NamesSetByTheProgramAreNotReportedTypedOnesAre)
{
    // The same name is set twice, both times by the program, and neither is reported.
    panel->setName(QStringLiteral("Tunes"));
    panel->setName(QStringLiteral("Tunes"));
    EXPECT_EQ(QStringLiteral("Tunes"), panel->nameField()->text());
    EXPECT_EQ(0, names->count());

    panel->nameField()->setFocus();
    // End puts the cursor after the existing text, so the typed "!" produces "Tunes!".
    QTest::keyClick(panel->nameField(), Qt::Key_End);
    QTest::keyClicks(panel->nameField(), QStringLiteral("!"));
    ASSERT_EQ(1, names->count());
    EXPECT_EQ(QStringLiteral("Tunes!"), names->at(0).at(0).toString());
    // Still reported after the program set it once more.
    panel->setName(QStringLiteral("Other"));
    // After the program's setName, the cursor sits at the end of "Other", so Backspace gives
    // "Othe", and this edit by the user is reported.
    QTest::keyClick(panel->nameField(), Qt::Key_Backspace);
    ASSERT_EQ(2, names->count());
    EXPECT_EQ(QStringLiteral("Othe"), names->at(1).at(0).toString());

    // One call sets both the placeholder and the label.
    panel->setDefaultName(QStringLiteral("Music"));
    EXPECT_EQ(QStringLiteral("Music"), panel->nameField()->placeholderText());
    EXPECT_EQ(QStringLiteral("Music"), panel->defaultNameLabel()->text());
}

TEST_F(InputSelectionPanel, TheRemoveButtonIsReported)
{
    // mouseClick with no position clicks the button's centre. Only the removal signal fires, with
    // no id and no name.
    QTest::mouseClick(panel->removeButton(), Qt::LeftButton);
    EXPECT_EQ(1, removals->count());
    EXPECT_EQ(0, ids->count());
    EXPECT_EQ(0, names->count());
}

TEST_F(InputSelectionPanel, AProgramsCheckMovesTheSelection)
{
    // A check made by the program through the model moves the view's current row and selection to
    // that row, and it is reported like a pick.
    list->checkById("in-Game");
    EXPECT_EQ(1, panel->listView()->currentIndex().row());
    EXPECT_TRUE(panel->listView()->selectionModel()->isRowSelected(1, QModelIndex()));
    EXPECT_EQ((std::vector<std::string>{"in-Game"}), Ids(*ids));
}

TEST_F(InputSelectionPanel, WithoutALiveModelNothingIsReported)
{
    // Clearing unbinds the list, so a later check on it reports nothing.
    panel->clearModel();
    EXPECT_EQ(nullptr, panel->listView()->model());
    list->setCheckedRow(1);
    EXPECT_EQ(0, ids->count());

    std::shared_ptr<SelectionListViewModel> other = InputList({"Other"});
    std::weak_ptr<SelectionListViewModel> expired = other;
    other.reset();
    // An expired model does not rebind, so the view stays without a model.
    panel->setModel(expired);
    EXPECT_EQ(nullptr, panel->listView()->model());
}

TEST_F(InputSelectionPanel, FocusListGivesTheListTheKeyboardFocus)
{
    // The window is activated and awaited because keyboard focus only goes to a widget in the
    // active window.
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    // Focus starts in the name field, so a passing check shows that focusList really moved it.
    panel->nameField()->setFocus();
    panel->focusList(Qt::PopupFocusReason);
    EXPECT_TRUE(panel->listView()->hasFocus());
}

} // namespace input_panels_view_test
