#pragma once

// Small functions that several views and view models share: the order in
// which inputs and outputs are offered, the rows of an input choice list, the
// texts of slider value bubbles and mute tooltips, and three widget helpers.
// No state; GUI thread only.

#include "ZRMXInputSelector.h"
#include "ZRMXOutputSelector.h"

#include <QPoint>
#include <QString>
#include <memory>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QEvent;
class QWidget;
class SelectionListViewModel;
class ZRMXTooltipSlider;

namespace ZRMXViewHelpers
{

// Inputs: those of type 5 first, then the driver's virtual channels, then
// all others (microphone and capture devices), each group in the order of
// inputOrderLess.
std::vector<ZRMX_Settings::ZRMXInputSelector> orderInputs(const std::vector<ZRMX_Settings::ZRMXInputSelector>& inputs);
// The eight virtual channels of the driver first, in their fixed order
// (System, Music, Browser, Voice Chat, SFX, Game, Aux 1, Aux 2), found by the
// driver's channel name in the input's name: the whole name, or either part
// of an endpoint's "<endpoint> (<device interface>)"; all other names after
// them in byte order.
bool inputOrderLess(const ZRMX_Settings::ZRMXInputSelector& a, const ZRMX_Settings::ZRMXInputSelector& b);
// Appends one row per input in display order; the first row of each new
// input type after the first row carries the separator.
void fillInputSelectionList(const std::vector<ZRMX_Settings::ZRMXInputSelector>& inputs,
                            const std::shared_ptr<SelectionListViewModel>& model);
// The inputs of available that are not among inUse, in their order.
std::vector<ZRMX_Settings::ZRMXInputSelector>
inputsNotInUse(const std::vector<ZRMX_Settings::ZRMXInputSelector>& available,
               const std::vector<ZRMX_Settings::ZRMXInputSelector>& inUse);

// Render devices (2) and the microphone's headphone output (3) can be the
// monitor mix's output.
bool isSelectableOutput(const ZRMX_Settings::ZRMXOutputSelector& output);
// The microphone's headphone output first, then by name in byte order.
bool outputOrderLess(const ZRMX_Settings::ZRMXOutputSelector& a, const ZRMX_Settings::ZRMXOutputSelector& b);
// The icon of an output by its terminal type: headphones for 2 and 3, a
// speaker for every other.
QString outputIconName(int terminalType);

// "70 %".
QString percentText(int value);
// "Mic: 30 % / PC: 70 %" for the value 70 of 100.
QString balanceText(const QString& firstLabel, const QString& secondLabel, const ZRMXTooltipSlider* slider, int value);
// Install the value bubble's text on the slider.
void setPercentTooltip(ZRMXTooltipSlider* slider);
void setMicPcTooltip(ZRMXTooltipSlider* slider);

// "Click to unmute" while the box is checked (muted), "Click to mute"
// otherwise, kept current as the box changes.
void installMuteToolTip(QCheckBox* box);

// b's top-left corner in a's coordinates; (0, 0) when either is null.
QPoint offsetBetween(const QWidget* a, const QWidget* b);
void hideIfVisible(QWidget* widget);
// The pointing hand on Enter, the arrow on Leave: for clickable labels,
// called with every event of the label.
void updateHandCursor(QWidget* widget, const QEvent* event);

} // namespace ZRMXViewHelpers
