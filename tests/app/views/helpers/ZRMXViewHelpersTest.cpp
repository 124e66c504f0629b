// The shared view helpers: the order of inputs and outputs, the rows of an
// input choice list, the value bubble texts, the mute tooltip and the widget
// helpers (the last two driven by user events).

#ifndef QTEST_QPA_MOUSE_HANDLING
#define QTEST_QPA_MOUSE_HANDLING
#endif
#include <QTest>

#include "SelectionListViewModel.h"
#include "ZRMXSliderTooltipLabel.h"
#include "ZRMXTooltipSlider.h"
#include "ZRMXViewHelpers.h"

#include "ZRMXViewResources.h"

#include "support/GuiApplication.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using ZRMX_Settings::ZRMXInputSelector;
using ZRMX_Settings::ZRMXOutputSelector;

namespace
{

using mixora::apptest::GuiApplicationFirst;

// Builds a selector from a raw type number, cast straight to ZRMXInputType. When no hardware id is
// given it derives one from the name, so "Line In" gets "hw-Line In" and every input in a case has
// an id of its own.
ZRMXInputSelector Input(int type, const std::string& name, const std::string& hardwareId = std::string())
{
    ZRMXInputSelector input;
    input.SetType(static_cast<ZRMX_Settings::ZRMXInputType>(type));
    input.SetName(name);
    input.SetHardwareId(hardwareId.empty() ? "hw-" + name : hardwareId);
    return input;
}

// Reduces an ordered list to its names, in order, so that each case compares two string vectors
// and a failure prints both orders in full.
std::vector<std::string> Names(const std::vector<ZRMXInputSelector>& inputs)
{
    std::vector<std::string> names;
    for (const ZRMXInputSelector& input : inputs)
        names.push_back(input.GetName());
    return names;
}

// Builds an output selector from a raw type number and a name only. No hardware id is set, since
// the output checks read just the type and the name.
ZRMXOutputSelector Output(int type, const std::string& name)
{
    ZRMXOutputSelector output;
    output.SetType(static_cast<ZRMX_Settings::ZRMXOutputType>(type));
    output.SetName(name);
    return output;
}

} // namespace

TEST(ViewHelpersOrder, InputsComeInTheirDisplayOrder)
{
    // Each case lists inputs in a scrambled order and the names orderInputs must return. In the
    // first case, type 3 "Mixora System" comes before "Mixora Game" by the fixed channel order,
    // although G sorts before S. After them, the type 4 and type 1 inputs are merged by name: "AA
    // Capture Card" comes before "Zz Tessel Microphone".
    const struct
    {
        const char* what;
        std::vector<ZRMXInputSelector> inputs;
        std::vector<std::string> expected;
    } cases[] = {
        {"channels by the fixed order, then microphone and devices by name",
         {Input(3, "Mixora Game"), Input(1, "Zz Tessel Microphone"), Input(3, "Mixora System"),
          Input(4, "AA Capture Card")},
         {"Mixora System", "Mixora Game", "AA Capture Card", "Zz Tessel Microphone"}},
        {"all eight channels reversed",
         {Input(3, "Mixora Aux 2"), Input(3, "Mixora Aux 1"), Input(3, "Mixora Game"), Input(3, "Mixora SFX"),
          Input(3, "Mixora Voice Chat"), Input(3, "Mixora Browser"), Input(3, "Mixora Music"),
          Input(3, "Mixora System")},
         {"Mixora System", "Mixora Music", "Mixora Browser", "Mixora Voice Chat", "Mixora SFX", "Mixora Game",
          "Mixora Aux 1", "Mixora Aux 2"}},
        {"an unknown channel after the listed ones, unknown ones by name",
         {Input(3, "Mixora Zeta"), Input(3, "Mixora Aux 2"), Input(3, "Mixora Alpha"), Input(3, "Mixora System")},
         {"Mixora System", "Mixora Aux 2", "Mixora Alpha", "Mixora Zeta"}},
        {"endpoint names with the driver's channel as the device interface's name in parentheses",
         {Input(3, "Aux 1 (Mixora Aux 1)"), Input(3, "Voice Chat (Mixora Voice Chat)"),
          Input(3, "System (Mixora System)"), Input(3, "Game (Mixora Game)"), Input(3, "Browser (Mixora Browser)")},
         {"System (Mixora System)", "Browser (Mixora Browser)", "Voice Chat (Mixora Voice Chat)", "Game (Mixora Game)",
          "Aux 1 (Mixora Aux 1)"}},
        {"endpoint names led by the driver's channel, the forms mixed",
         {Input(3, "Mixora Aux 2 (Tessel Pro)"), Input(3, "Mixora SFX"), Input(3, "Music (Mixora Music)"),
          Input(3, "Mixora System (Tessel Pro)")},
         {"Mixora System (Tessel Pro)", "Music (Mixora Music)", "Mixora SFX", "Mixora Aux 2 (Tessel Pro)"}},
        {"only the whole name or an exact part beside its last parentheses counts",
         {Input(3, "Speakers (mixora system)"), Input(3, "Mixora Game ( Tessel)"), Input(3, "Line (Mixora Game) "),
          Input(3, "Music (Mixora Music) (2)"), Input(3, " (Mixora Aux 1)"), Input(3, "Mixora Aux 2 (x)")},
         {"Mixora Game ( Tessel)", "Mixora Aux 2 (x)", " (Mixora Aux 1)", "Line (Mixora Game) ",
          "Music (Mixora Music) (2)", "Speakers (mixora system)"}},
        {"names compare exactly, case and all",
         {Input(3, "mixora system"), Input(3, "Mixora System"), Input(3, "Mixora System ")},
         {"Mixora System", "Mixora System ", "mixora system"}},
        {"byte order: upper before lower case, a prefix first, UTF-8 after ASCII",
         {Input(4, "\xC3\x89"
                   "cho Device"),
          Input(4, "alpha"), Input(4, "Zeta"), Input(4, "Zet")},
         {"Zet", "Zeta", "alpha",
          "\xC3\x89"
          "cho Device"}},
        {"type 5 first, then channels, then the rest",
         {Input(4, "Capture"), Input(3, "Mixora Music"), Input(5, "Other B"), Input(1, "Microphone"),
          Input(5, "Other A")},
         {"Other A", "Other B", "Mixora Music", "Capture", "Microphone"}},
        {"nothing", {}, {}},
    };
    // Each case's text goes into the failure message. In the "only the whole name" case, just
    // "Mixora Game ( Tessel)" and "Mixora Aux 2 (x)" count as channels. The four unmatched names
    // then sort by their bytes, so " (Mixora Aux 1)" comes first because its leading space is the
    // lowest byte.
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, Names(ZRMXViewHelpers::orderInputs(c.inputs))) << c.what;

    // The comparator by itself: a strict order.
    const ZRMXInputSelector system = Input(3, "Mixora System");
    const ZRMXInputSelector other = Input(4, "Capture");
    // The comparator must be a strict weak order: false for an element against itself, and never
    // true both ways. A sort that uses it needs that.
    EXPECT_TRUE(ZRMXViewHelpers::inputOrderLess(system, other));
    EXPECT_FALSE(ZRMXViewHelpers::inputOrderLess(other, system));
    EXPECT_FALSE(ZRMXViewHelpers::inputOrderLess(system, system));
    EXPECT_FALSE(ZRMXViewHelpers::inputOrderLess(other, other));
}

TEST(ViewHelpersList, RowsShowShortChannelNamesIconsAndOneSeparatorPerNewType)
{
    // Icons and pixmaps need a running GUI application, so this test builds one itself instead of
    // using a fixture.
    GuiApplicationFirst application;
    // Loads the view resources before any row is filled with its icon.
    ZRMXLoadViewResources();
    // One case: the inputs in any order, then per displayed row its text, whether it carries a
    // separator, and its icon name. An empty icon name means the row has no decoration.
    struct Case
    {
        const char* what;
        std::vector<ZRMXInputSelector> inputs;
        std::vector<std::string> texts;
        std::vector<bool> separators;
        std::vector<std::string> icons;
    };
    // The icon names are never loaded here. They only mark which rows must share a picture and
    // which must have none.
    const std::string virtualIcon = "inputDevice_virtual.svg";
    const std::string auxIcon = "icons-16-x-16-inputs-aux.svg";
    // In the first case, "Mixora Game (Tessel)" shows as "Game", and only the microphone row gets
    // a separator, where type 3 changes to type 1. In the second case every row has type 4, so
    // there is no separator. A non-channel name like "USB Capture (2- USB Audio)" keeps its whole
    // text.
    const Case cases[] = {
        {"channels, then a microphone",
         {Input(1, "Tessel Microphone"), Input(3, "Mixora Game (Tessel)"), Input(3, "Mixora System")},
         {"System", "Game", "Tessel Microphone"},
         {false, false, true},
         {virtualIcon, virtualIcon, auxIcon}},
        {"one kind only",
         {Input(4, "USB Capture (2- USB Audio)"), Input(4, "Line In")},
         {"Line In", "USB Capture (2- USB Audio)"},
         {false, false},
         {auxIcon, auxIcon}},
        {"type 5 first, without icon; every change of type separates",
         {Input(3, "Mixora Music"), Input(5, "Other"), Input(4, "Capture"), Input(1, "Mic")},
         {"Other", "Music", "Capture", "Mic"},
         {false, true, true, true},
         {"", virtualIcon, auxIcon, auxIcon}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh model per case, so that row 0 is the first row this case fills.
        auto model = std::make_shared<SelectionListViewModel>();
        ZRMXViewHelpers::fillInputSelectionList(c.inputs, model);
        // Asserted, not just expected, so the loops below never index past the case's vectors.
        ASSERT_EQ(c.texts.size(), static_cast<size_t>(model->rowCount()));
        // Maps row i to its input. This assumes the rows are written in the same order that
        // orderInputs returns.
        const std::vector<ZRMXInputSelector> ordered = ZRMXViewHelpers::orderInputs(c.inputs);
        for (int i = 0; i < model->rowCount(); ++i)
        {
            const QModelIndex index = model->index(i, 0);
            EXPECT_EQ(c.texts[i], model->data(index, Qt::DisplayRole).toString().toStdString()) << i;
            EXPECT_EQ(c.separators[i], model->data(index, SelectionListViewModel::SeparatorRole).toBool()) << i;
        }
        // The rows' ids, read back through the check.
        for (int i = 0; i < model->rowCount(); ++i)
        {
            // The row's id can only be read back by checking the row and asking the model for its
            // checked id.
            model->setCheckedRow(i);
            EXPECT_EQ(ordered[i].GetInputID(), model->checkedId()) << i;
        }
        // The icons: none for an empty name, one picture per icon name.
        std::vector<QImage> pictures;
        for (int i = 0; i < model->rowCount(); ++i)
        {
            // The decoration may hold a QIcon or a QPixmap. An icon is rendered at one fixed size,
            // so that two pictures can be compared pixel for pixel.
            const QVariant decoration = model->data(model->index(i, 0), Qt::DecorationRole);
            EXPECT_EQ(!c.icons[i].empty(), decoration.isValid()) << i;
            const QPixmap picture = decoration.userType() == QMetaType::QIcon
                                        ? decoration.value<QIcon>().pixmap(QSize(42, 72))
                                        : decoration.value<QPixmap>();
            EXPECT_EQ(c.icons[i].empty(), picture.isNull()) << i;
            pictures.push_back(picture.toImage());
        }
        // (Rows with a separator are taller, their pictures too.)
        for (int i = 0; i < model->rowCount(); ++i)
            for (int j = i + 1; j < model->rowCount(); ++j)
            {
                // Only rows with the same separator state and with an icon are compared, because a
                // separator row's picture is taller. Among those, equal icon names must give equal
                // images, and different names different images.
                if (c.separators[i] == c.separators[j] && !c.icons[i].empty())
                {
                    EXPECT_EQ(c.icons[i] == c.icons[j], pictures[i] == pictures[j]) << i << " " << j;
                }
            }
    }

    // A second check: the fill appends to a model that already has rows.
    auto model = std::make_shared<SelectionListViewModel>();
    // A row already in the model before the fill, with its own id "kept" and an empty icon.
    model->appendRow(SelectionListItem{QStringLiteral("kept"), false, QString(), "kept", QIcon()});
    ZRMXViewHelpers::fillInputSelectionList({Input(3, "Mixora System")}, model);
    ASSERT_EQ(2, model->rowCount()) << "the list is appended to, not cleared";
    EXPECT_EQ("kept", model->data(model->index(0, 0), Qt::DisplayRole).toString().toStdString());
    // The first row the fill writes gets no separator, even when it follows the "kept" row.
    EXPECT_FALSE(model->data(model->index(1, 0), SelectionListViewModel::SeparatorRole).toBool())
        << "the first row written here has no separator";

    // No model: nothing happens.
    ZRMXViewHelpers::fillInputSelectionList({Input(3, "Mixora System")}, nullptr);
}

TEST(ViewHelpersOutputs, OnlyDevicesAndTheHeadphoneOutputAreChoicesHeadphoneFirst)
{
    // Each raw output type paired with whether isSelectableOutput accepts it. Only 2 and 3 do, and
    // an out-of-range -1 does not.
    const struct
    {
        int type;
        bool selectable;
    } types[] = {{0, false}, {1, false}, {2, true}, {3, true}, {4, false}, {-1, false}};
    for (const auto& t : types)
        EXPECT_EQ(t.selectable, ZRMXViewHelpers::isSelectableOutput(Output(t.type, "x"))) << t.type;

    // Mixed types in no order, given to std::sort with the helper's comparator.
    std::vector<ZRMXOutputSelector> outputs = {Output(2, "Speakers"), Output(2, "Headset"),
                                               Output(3, "Tessel Headphone"), Output(2, "Acme DAC")};
    std::sort(outputs.begin(), outputs.end(), ZRMXViewHelpers::outputOrderLess);
    std::vector<std::string> names;
    for (const auto& output : outputs)
        names.push_back(output.GetName());
    // Type 3 comes first. The type 2 outputs follow by name: "Acme DAC", "Headset", "Speakers".
    EXPECT_EQ((std::vector<std::string>{"Tessel Headphone", "Acme DAC", "Headset", "Speakers"}), names);
    const ZRMXOutputSelector headphone = Output(3, "Z");
    // The same irreflexivity that std::sort needs from the comparator.
    EXPECT_FALSE(ZRMXViewHelpers::outputOrderLess(headphone, headphone));

    // The icon per terminal number. Terminals 2 and 3 get the device icon; every other number, 99
    // included, falls back to the speakers icon.
    const struct
    {
        int terminal;
        const char* icon;
    } icons[] = {{0, "monitorOutputPopover_speakers.svg"}, {1, "monitorOutputPopover_speakers.svg"},
                 {2, "icons-24-x-24-outputs-device.svg"},  {3, "icons-24-x-24-outputs-device.svg"},
                 {4, "monitorOutputPopover_speakers.svg"}, {99, "monitorOutputPopover_speakers.svg"}};
    for (const auto& i : icons)
        EXPECT_EQ(QLatin1String(i.icon), ZRMXViewHelpers::outputIconName(i.terminal)) << i.terminal;
}

TEST(ViewHelpersTexts, BubbleTextsFollowTheSliderValue)
{
    GuiApplicationFirst application;
    // The percent text is the bare number, a space and "%". A negative value is printed as it is,
    // not clamped.
    EXPECT_EQ(QStringLiteral("70 %"), ZRMXViewHelpers::percentText(70));
    EXPECT_EQ(QStringLiteral("0 %"), ZRMXViewHelpers::percentText(0));
    EXPECT_EQ(QStringLiteral("-5 %"), ZRMXViewHelpers::percentText(-5));

    QWidget window;
    // Two horizontal 0..100 sliders laid out in one window, which is shown so they can take key
    // events.
    auto* balance = new ZRMXTooltipSlider(&window);
    balance->setOrientation(Qt::Horizontal);
    balance->setRange(0, 100);
    balance->setGeometry(20, 60, 200, 20);
    auto* fader = new ZRMXTooltipSlider(&window);
    fader->setOrientation(Qt::Horizontal);
    fader->setRange(0, 100);
    fader->setGeometry(20, 100, 200, 20);
    window.resize(300, 160);
    window.show();
    // The balance slider gets the mic/PC bubble and the fader the plain percent bubble. Both are
    // set before the keys move the handles.
    ZRMXViewHelpers::setMicPcTooltip(balance);
    ZRMXViewHelpers::setPercentTooltip(fader);

    // The user moves the handles with the keys: End, then 30 steps left.
    for (ZRMXTooltipSlider* slider : {balance, fader})
    {
        // End goes to 100. Each Left step takes off 1, so 30 steps reach 70, which the assert
        // checks before any bubble text.
        QTest::keyClick(slider, Qt::Key_End);
        for (int i = 0; i < 30; ++i)
            QTest::keyClick(slider, Qt::Key_Left);
        ASSERT_EQ(70, slider->value());
    }
    // The balance text gives PC the slider value (70) and Mic the rest of 100 (30).
    EXPECT_EQ(QStringLiteral("Mic: 30 % / PC: 70 %"), balance->tooltipLabel()->text());
    EXPECT_EQ(QStringLiteral("70 %"), fader->tooltipLabel()->text());
    QTest::keyClick(balance, Qt::Key_Home);
    QTest::keyClick(fader, Qt::Key_Home);
    // After Home the value is 0, so Mic gets 100 − 0 = 100 and PC gets 0.
    EXPECT_EQ(QStringLiteral("Mic: 100 % / PC: 0 %"), balance->tooltipLabel()->text());
    EXPECT_EQ(QStringLiteral("0 %"), fader->tooltipLabel()->text());

    // The template is filled in one pass.
    EXPECT_EQ(QStringLiteral("A%2: 100 % / B: 0 %"),
              ZRMXViewHelpers::balanceText(QStringLiteral("A%2"), QStringLiteral("B"), balance, 0));
    // Null sliders are ignored.
    ZRMXViewHelpers::setPercentTooltip(nullptr);
    // Both setters return on null without touching anything.
    ZRMXViewHelpers::setMicPcTooltip(nullptr);
}

TEST(ViewHelpersWidgets, AMuteBoxTooltipFollowsItsStateAtOnce)
{
    GuiApplicationFirst application;
    // The check box sits in a shown window, so that a mouse click reaches its indicator.
    QWidget window;
    auto* box = new QCheckBox(&window);
    box->setGeometry(10, 10, 30, 30);
    window.resize(100, 60);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ZRMXViewHelpers::installMuteToolTip(box);
    // Installed on an unchecked box, the tooltip offers muting.
    EXPECT_EQ(QStringLiteral("Click to mute"), box->toolTip());
    // Clicked on its indicator.
    const QPoint indicator(6, box->height() / 2);
    // x = 6 at half the height lands on the indicator. The text starts to its right.
    QTest::mouseClick(box, Qt::LeftButton, {}, indicator);
    ASSERT_TRUE(box->isChecked());
    // The tooltip has changed right after the click, with no event loop turn in between.
    EXPECT_EQ(QStringLiteral("Click to unmute"), box->toolTip());
    QTest::mouseClick(box, Qt::LeftButton, {}, indicator);
    EXPECT_EQ(QStringLiteral("Click to mute"), box->toolTip());

    // A box that is muted when the tooltip is installed.
    auto* muted = new QCheckBox(&window);
    muted->setChecked(true);
    // The tooltip is chosen from the state the box already has at installation.
    ZRMXViewHelpers::installMuteToolTip(muted);
    EXPECT_EQ(QStringLiteral("Click to unmute"), muted->toolTip());
    // A null box is ignored.
    ZRMXViewHelpers::installMuteToolTip(nullptr);
}

TEST(ViewHelpersWidgets, OffsetsHidingAndTheHandCursor)
{
    GuiApplicationFirst application;
    QWidget window;
    auto* panel = new QWidget(&window);
    panel->setGeometry(30, 40, 200, 100);
    auto* inner = new QWidget(panel);
    inner->setGeometry(5, 7, 20, 20);
    auto* other = new QWidget(&window);
    other->setGeometry(300, 10, 20, 20);
    auto* link = new QLabel(QStringLiteral("link"), &window);
    link->setGeometry(10, 200, 60, 20);
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // inner lies at panel (30,40) plus its own (5,7) inside the window, which gives (35,47).
    EXPECT_EQ(QPoint(35, 47), ZRMXViewHelpers::offsetBetween(&window, inner));
    // From inner at (35,47) to other at (300,10): 300 − 35 = 265 and 10 − 47 = −37. The offset may
    // be negative.
    EXPECT_EQ(QPoint(265, -37), ZRMXViewHelpers::offsetBetween(inner, other));
    // Either side null gives a zero offset.
    EXPECT_EQ(QPoint(0, 0), ZRMXViewHelpers::offsetBetween(nullptr, inner));
    EXPECT_EQ(QPoint(0, 0), ZRMXViewHelpers::offsetBetween(inner, nullptr));

    ZRMXViewHelpers::hideIfVisible(other);
    EXPECT_TRUE(other->isHidden());
    // Hiding an already hidden widget leaves it hidden.
    ZRMXViewHelpers::hideIfVisible(other);
    EXPECT_TRUE(other->isHidden());
    ZRMXViewHelpers::hideIfVisible(nullptr);

    // The label forwards its events; the mouse enters and leaves it.
    struct Forward : QObject
    {
        QWidget* label = nullptr;
        // Passes every event of the label to updateHandCursor. Returning false lets the label
        // still handle the event itself.
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (watched == label)
                ZRMXViewHelpers::updateHandCursor(label, event);
            return false;
        }
    } forward;
    forward.label = link;
    link->installEventFilter(&forward);
    // The mouse starts outside the label, so the next move is an entry into it.
    QTest::mouseMove(&window, QPoint(200, 250));
    QTest::mouseMove(link, QPoint(10, 10));
    EXPECT_EQ(Qt::PointingHandCursor, link->cursor().shape());
    // Moving back out is a leave, which restores the arrow.
    QTest::mouseMove(&window, QPoint(200, 250));
    EXPECT_EQ(Qt::ArrowCursor, link->cursor().shape());
    // A press event is neither an entry nor a leave, so the cursor stays as it is.
    QEvent press(QEvent::MouseButtonPress);
    ZRMXViewHelpers::updateHandCursor(link, &press);
    EXPECT_EQ(Qt::ArrowCursor, link->cursor().shape());
    ZRMXViewHelpers::updateHandCursor(nullptr, &press);
    // A null label or a null event is ignored.
    ZRMXViewHelpers::updateHandCursor(link, nullptr);
}
