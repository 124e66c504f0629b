/*
 * Orders audio inputs and outputs for the views' choice lists, fills a selection list model with
 * input rows, and builds slider bubble and mute tooltip texts. Inputs go through orderInputs,
 * which splits them into three groups by type and sorts each group with inputOrderLess.
 * inputOrderLess finds a name's place in the fixed channel list through ChannelPosition and
 * OrderPosition. fillInputSelectionList walks that order to append rows. The remaining functions
 * are small, independent widget helpers with no shared state.
 */
#include "ZRMXViewHelpers.h"

#include "SelectionListViewModel.h"
#include "ZRMXConstants.h"
#include "ZRMXTooltipSlider.h"
#include "ZRQTSafeConnect.h"

#include <QCheckBox>
#include <QCursor>
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <algorithm>
#include <iterator>
#include <string_view>

using ZRMX_Settings::ZRMXInputSelector;
using ZRMX_Settings::ZRMXOutputSelector;

namespace
{

// Inputs of this type (which the engine does not name) come first.
constexpr int kFirstGroupType = 5;

// The position of a driver channel name in the fixed channel order, or -1.
// Compared exactly, byte for byte.
int OrderPosition(std::string_view name)
{
    // A linear search over the fixed list; the index of the first match is the name's position.
    const auto found = std::find(kZRMXChannelOrder.begin(), kZRMXChannelOrder.end(), name);
    if (found == kZRMXChannelOrder.end())
        return -1;
    return static_cast<int>(std::distance(kZRMXChannelOrder.begin(), found));
}

// The position in the fixed channel order of the driver channel that an
// input's name carries, or -1. An endpoint's friendly name is
// "<endpoint> (<device interface>)": the driver's channel name is either the
// whole name, the device interface's name in the last parentheses ("System
// (Mixora System)") or the endpoint's name before them ("Mixora System
// (Tessel)").
int ChannelPosition(std::string_view name)
{
    const int whole = OrderPosition(name);
    // A whole-name match wins. A name too short to hold " (x)", or one that does not end in ')',
    // has no parts to try, so its whole-name result, found or -1, stands.
    if (whole >= 0 || name.size() < 5 || name.back() != ')')
        return whole;
    const size_t open = name.rfind(" (");
    // open == 0 leaves no endpoint name before the parentheses, and open + 3 >= size leaves
    // nothing between them: in "Name ()", open is 4, and 4 plus 3 reaches the size of 7.
    if (open == std::string_view::npos || open == 0 || open + 3 >= name.size())
        return -1;
    // The length drops " (" and the closing ')': for "Ab (Cd)", open is 2 and the slice is
    // substr(4, 2), which is "Cd". The interface's name is tried before the endpoint's.
    const int inner = OrderPosition(name.substr(open + 2, name.size() - open - 3));
    return inner >= 0 ? inner : OrderPosition(name.substr(0, open));
}

int TypeOf(const ZRMXInputSelector& input)
{
    // The type as a plain int, so that it compares with kFirstGroupType.
    return static_cast<int>(input.GetType());
}

} // namespace

namespace ZRMXViewHelpers
{

bool inputOrderLess(const ZRMXInputSelector& a, const ZRMXInputSelector& b)
{
    const std::string nameA = a.GetName();
    const std::string nameB = b.GetName();
    const int positionA = ChannelPosition(nameA);
    const int positionB = ChannelPosition(nameB);
    // Any listed name sorts before any unlisted one. Two inputs on the same position are neither
    // less than the other, which keeps the ordering strict.
    if (positionA >= 0 && positionB < 0)
        return true;
    if (positionA >= 0 && positionB >= 0)
        return positionA < positionB;
    if (positionA < 0 && positionB >= 0)
        return false;
    // std::string compares its characters as unsigned bytes.
    return nameA < nameB;
}

std::vector<ZRMXInputSelector> orderInputs(const std::vector<ZRMXInputSelector>& inputs)
{
    std::vector<ZRMXInputSelector> first;
    std::vector<ZRMXInputSelector> channels;
    std::vector<ZRMXInputSelector> others;
    for (const ZRMXInputSelector& input : inputs)
    {
        // Group membership is decided once per input here. Each group is sorted on its own below,
        // so the type groups never mix, whatever their names.
        if (TypeOf(input) == kFirstGroupType)
            first.push_back(input);
        else if (input.GetType() == ZRMX_Settings::ZRMXInputTypeVirtualChannel)
            channels.push_back(input);
        else
            others.push_back(input);
    }
    std::vector<ZRMXInputSelector> ordered;
    ordered.reserve(inputs.size());
    for (std::vector<ZRMXInputSelector>* group : {&first, &channels, &others})
    {
        std::sort(group->begin(), group->end(), inputOrderLess);
        ordered.insert(ordered.end(), group->begin(), group->end());
    }
    return ordered;
}

void fillInputSelectionList(const std::vector<ZRMXInputSelector>& inputs,
                            const std::shared_ptr<SelectionListViewModel>& model)
{
    if (!model)
        return;
    // previousType only matters after the first row, so its starting 0 never causes a separator.
    bool first = true;
    int previousType = 0;
    for (const ZRMXInputSelector& input : orderInputs(inputs))
    {
        const int type = TypeOf(input);
        const bool channel = input.GetType() == ZRMX_Settings::ZRMXInputTypeVirtualChannel;
        SelectionListItem row;
        row.text = QString::fromStdString(channel ? input.GetNameShort() : input.GetName());
        // A separator marks every change of the int type between neighbouring rows. With types 5,
        // 5, virtual channel, then two others of different types, rows three, four and five each
        // carry one.
        row.separator = !first && type != previousType;
        // Rows of the first group get no icon name.
        if (channel)
            row.iconName = QStringLiteral("inputDevice_virtual.svg");
        else if (type != kFirstGroupType)
            row.iconName = QStringLiteral("icons-16-x-16-inputs-aux.svg");
        row.id = input.GetInputID();
        row.icon = QIcon();
        model->appendRow(row);
        first = false;
        previousType = type;
    }
}

std::vector<ZRMXInputSelector> inputsNotInUse(const std::vector<ZRMXInputSelector>& available,
                                              const std::vector<ZRMXInputSelector>& inUse)
{
    std::vector<ZRMXInputSelector> inputs;
    for (const ZRMXInputSelector& input : available)
        if (std::find(inUse.begin(), inUse.end(), input) == inUse.end())
            inputs.push_back(input);
    return inputs;
}

bool isSelectableOutput(const ZRMXOutputSelector& output)
{
    return output.GetType() == ZRMX_Settings::ZRMXOutputTypeRenderDevice ||
           output.GetType() == ZRMX_Settings::ZRMXOutputTypeMicrophoneHeadphone;
}

bool outputOrderLess(const ZRMXOutputSelector& a, const ZRMXOutputSelector& b)
{
    // When both report IsTervaneMicrophone, neither is less, so the ordering stays strict.
    if (a.IsTervaneMicrophone())
        return !b.IsTervaneMicrophone();
    if (b.IsTervaneMicrophone())
        return false;
    return a.GetName() < b.GetName();
}

QString outputIconName(int terminalType)
{
    if (terminalType == ZRMX_Settings::ZRMXOutputTerminalTypeHeadphones ||
        terminalType == ZRMX_Settings::ZRMXOutputTerminalTypeHeadset)
        return QStringLiteral("icons-24-x-24-outputs-device.svg");
    return QStringLiteral("monitorOutputPopover_speakers.svg");
}

QString percentText(int value)
{
    return QStringLiteral("%1 %").arg(value);
}

QString balanceText(const QString& firstLabel, const QString& secondLabel, const ZRMXTooltipSlider* slider, int value)
{
    // Without a slider the faders' range 0 to 100.
    const int maximum = slider != nullptr ? slider->maximum() : 100;
    // One substitution pass: a label that holds "%2" stays as it is.
    return QStringLiteral("%1: %2 % / %3: %4 %")
        .arg(firstLabel, QString::number(maximum - value), secondLabel, QString::number(value));
}

void setPercentTooltip(ZRMXTooltipSlider* slider)
{
    if (slider == nullptr)
        return;
    slider->setTooltipTextFunction([](ZRMXTooltipSlider*, int value) { return percentText(value); });
}

void setMicPcTooltip(ZRMXTooltipSlider* slider)
{
    if (slider == nullptr)
        return;
    // The labels are translated once, at install time, and captured by value. The slider is passed
    // to balanceText on each call, so its current maximum is read.
    const QString mic = QObject::tr("Mic");
    const QString pc = QObject::tr("PC");
    slider->setTooltipTextFunction([mic, pc](ZRMXTooltipSlider* shown, int value)
                                   { return balanceText(mic, pc, shown, value); });
}

void installMuteToolTip(QCheckBox* box)
{
    if (box == nullptr)
        return;
    const QString mute = QObject::tr("Click to mute");
    const QString unmute = QObject::tr("Click to unmute");
    // The starting text follows the box's state at install time; the connection below only reacts
    // to later changes.
    box->setToolTip(box->isChecked() ? unmute : mute);
    // The box is also the context object, so the connection ends when the box is destroyed.
    ZRQTSafeConnect::connect(box, &QCheckBox::stateChanged, box,
                             [box, mute, unmute](int) { box->setToolTip(box->isChecked() ? unmute : mute); });
}

QPoint offsetBetween(const QWidget* a, const QWidget* b)
{
    if (a == nullptr || b == nullptr)
        return QPoint(0, 0);
    // Both corners are mapped to global coordinates, so the widgets need not share a parent.
    return b->mapToGlobal(QPoint(0, 0)) - a->mapToGlobal(QPoint(0, 0));
}

void hideIfVisible(QWidget* widget)
{
    if (widget != nullptr && widget->isVisible())
        widget->hide();
}

void updateHandCursor(QWidget* widget, const QEvent* event)
{
    if (widget == nullptr || event == nullptr)
        return;
    // Every other event type leaves the cursor as it is.
    if (event->type() == QEvent::Enter)
        widget->setCursor(Qt::PointingHandCursor);
    else if (event->type() == QEvent::Leave)
        widget->setCursor(Qt::ArrowCursor);
}

} // namespace ZRMXViewHelpers
