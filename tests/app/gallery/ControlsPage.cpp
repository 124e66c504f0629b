// The page "controls": the faders (horizontal and vertical, at 0, 50 or 70
// and 100, disabled, with their value bubbles; vertical ones as narrow as the
// channel strips' at 0 and 100), the listen switches (off, on, disabled) and
// the combo boxes (plain and in the drop-down sheet of the microphone panel,
// the latter with its menu open and disabled).

#include "GalleryPage.h"

#include "ZRMXComboBox.h"
#include "ZRMXMonitorSwitchCheckbox.h"
#include "ZRMXStyle.h"
#include "ZRMXVolumeSlider.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QWidget>

namespace
{

// adjustSize sizes the label to its text, since no layout manages these children.
QLabel* Caption(QWidget* parent, const QString& text, int x, int y)
{
    auto* label = new QLabel(text, parent);
    label->move(x, y);
    label->adjustSize();
    return label;
}

// The range 0 to 100 makes the value a percentage. The tooltip function formats the value, so 70
// shows "70 %".
ZRMXVolumeSlider* Fader(QWidget* parent, Qt::Orientation orientation, int value, bool enabled, const QRect& geometry)
{
    auto* slider = new ZRMXVolumeSlider(parent);
    slider->setOrientation(orientation);
    slider->setRange(0, 100);
    slider->setValue(value);
    slider->setEnabled(enabled);
    slider->setGeometry(geometry);
    slider->setTooltipTextFunction([](ZRMXTooltipSlider*, int v) { return QStringLiteral("%1 %").arg(v); });
    return slider;
}

// The bubble as a resting mouse shows it.
void ShowBubble(ZRMXVolumeSlider* slider)
{
    // A tooltip event one pixel inside the slider, with the matching global position. sendEvent
    // delivers it at once, as a resting mouse would.
    QHelpEvent rest(QEvent::ToolTip, QPoint(1, 1), slider->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(slider, &rest);
}

// The arguments are unused. It builds one window holding the panel, shows it, and defers the
// bubbles and the menu until after the show.
QWidget* ControlsPage(const QStringList&)
{
    auto* window = new QWidget;
    window->setObjectName(QStringLiteral("centralWidget"));
    window->setWindowTitle(QStringLiteral("Controls"));
    // A plain QWidget paints a style-sheet background only with WA_StyledBackground.
    window->setAttribute(Qt::WA_StyledBackground);
    window->setStyleSheet(ZRMXStyle::mainWindowStyleSheet());
    window->resize(1200, 720);

    // Faders on the panel colour of the strips.
    auto* panel = new QWidget(window);
    panel->setGeometry(20, 20, 700, 680);
    // Without autoFillBackground the palette's Window colour would not be painted.
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, ZRMXStyle::panelBackgroundColor());
    panel->setPalette(palette);

    Caption(panel, QStringLiteral("Horizontal faders: 0, 50 (bubble), 100, disabled at 60"), 20, 16);
    Fader(panel, Qt::Horizontal, 0, true, QRect(20, 70, 280, 30));
    // Kept so its bubble can be shown once the window is on screen.
    ZRMXVolumeSlider* shownHorizontal = Fader(panel, Qt::Horizontal, 50, true, QRect(20, 140, 280, 30));
    Fader(panel, Qt::Horizontal, 100, true, QRect(20, 210, 280, 30));
    Fader(panel, Qt::Horizontal, 60, false, QRect(20, 280, 280, 30));

    Caption(panel, QStringLiteral("Vertical faders: 0, 70 (bubble), 100, disabled at 40"), 340, 16);
    Fader(panel, Qt::Vertical, 0, true, QRect(350, 60, 40, 260));
    ZRMXVolumeSlider* shownVertical = Fader(panel, Qt::Vertical, 70, true, QRect(430, 60, 40, 260));
    Fader(panel, Qt::Vertical, 100, true, QRect(540, 60, 40, 260));
    Fader(panel, Qt::Vertical, 40, false, QRect(620, 60, 40, 260));

    Caption(panel, QStringLiteral("Strip faders (20 px): 0, 100"), 520, 360);
    Fader(panel, Qt::Vertical, 0, true, QRect(560, 400, 20, 200));
    Fader(panel, Qt::Vertical, 100, true, QRect(630, 400, 20, 200));

    Caption(panel, QStringLiteral("Listen switches: off, on, off disabled"), 20, 360);
    auto* off = new ZRMXMonitorSwitchCheckbox(panel);
    off->setGeometry(20, 400, 24, 24);
    auto* on = new ZRMXMonitorSwitchCheckbox(panel);
    on->setGeometry(70, 400, 24, 24);
    on->setSwitchState(ZRMXMonitorSwitchCheckbox::On, false);
    auto* disabled = new ZRMXMonitorSwitchCheckbox(panel);
    disabled->setGeometry(120, 400, 24, 24);
    disabled->setEnabled(false);

    Caption(panel, QStringLiteral("Combo boxes: plain, the sample-rate drop-down (menu open; disabled below)"), 20,
            460);
    auto* plain = new ZRMXComboBox(panel);
    plain->setGeometry(20, 500, 180, 25);
    auto* rates = new ZRMXComboBox(panel);
    rates->setGeometry(240, 500, 120, 25);
    rates->setStyleSheet(ZRMXStyle::menuButtonStyleSheet(rates));
    auto* disabledRates = new ZRMXComboBox(panel);
    disabledRates->setGeometry(240, 630, 120, 25);
    disabledRates->setStyleSheet(ZRMXStyle::menuButtonStyleSheet(disabledRates));
    // Each of the three combos gets the same rates, with the rate in Hz as item data.
    for (ZRMXComboBox* combo : {plain, rates, disabledRates})
    {
        combo->addItem(QStringLiteral("44 kHz"), 44000);
        combo->addItem(QStringLiteral("48 kHz"), 48000);
        combo->addItem(QStringLiteral("96 kHz"), 96000);
    }
    // Only the plain combo gets a fourth item, and index 3 selects it. Index 1 below is "48 kHz".
    plain->addItem(QStringLiteral("Rock & Roll"));
    plain->setCurrentIndex(3);
    rates->setCurrentIndex(1);
    disabledRates->setCurrentIndex(1);
    // Disabled after its items and selection are set, so it shows "48 kHz" greyed.
    disabledRates->setEnabled(false);

    mixora::gallery::PlaceWindow(window, 20, 20);
    window->show();
    // Once shown: the bubbles and the open menu (built as a press builds it,
    // opened where the button opens it).
    QTimer::singleShot(0, window,
                       [=]
                       {
                           ShowBubble(shownHorizontal);
                           ShowBubble(shownVertical);
                           rates->onButtonPressed();
                           // (0, height) is the button's bottom-left corner, so the menu opens
                           // just below it.
                           rates->menu()->popup(rates->mapToGlobal(QPoint(0, rates->height())));
                       });
    return window;
}

} // namespace

MIXORA_GALLERY_PAGE("controls", ControlsPage)
