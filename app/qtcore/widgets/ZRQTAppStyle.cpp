/*
 * Builds Qt style sheet text for the library's widgets and applies it. Every apply function does
 * nothing for a null widget. Each setStyleSheet call replaces the widget's whole previous sheet
 * rather than adding to it. The image-based styles first load the library's resources, then look
 * up per-widget image paths through styleSheetImagePath and place them in url() entries.
 */
#include "ZRQTAppStyle.h"

#include "TervaneHelper.h"
#include "ZRQTResources.h"

#include <QMenuBar>
#include <QWidget>

namespace ZRQTAppStyle
{

const QColor kTooltipFillColor(60, 60, 60);

// An empty selector falls back to the ZRQTStyledPushButton class and an empty border colour falls
// back to grey 150. The selector is written three times: for the normal, the
// hovered-but-not-pressed and the pressed rules. For example, "QPushButton#ok" yields
// "QPushButton#ok { … } QPushButton#ok:hover:!pressed { … } QPushButton#ok:pressed { … }".
QString pushButtonStyleSheet(const QString& selector, const QString& borderColor)
{
    const QString s = selector.isEmpty() ? QStringLiteral("ZRQTStyledPushButton") : selector;
    const QString border = borderColor.isEmpty() ? QStringLiteral("rgb(150,150,150)") : borderColor;
    return s +
           QStringLiteral(" { color: rgb(230,230,230); border-style: solid; border-width: 1px; border-color: ") +
           border +
           QStringLiteral("; background-color: rgb(48,48,48); padding-left: 8px; padding-right: 8px; "
                          "font-size: 12px; height: 20px; } ") +
           s + QStringLiteral(":hover:!pressed { background-color: rgb(70,70,70); } ") + s +
           QStringLiteral(":pressed { background-color: rgb(48,48,48); color: rgb(150,150,150); "
                          "border-color: rgb(100,100,100); }");
}

// Uses the default selector, so the rules match only a widget that is, or inherits,
// ZRQTStyledPushButton.
void applyPushButtonStyle(QWidget* widget)
{
    if (widget != nullptr)
        widget->setStyleSheet(pushButtonStyleSheet());
}

// Returns the colour unchanged, even for a null widget, so a caller can store it in the same
// expression. Only red, green and blue are used; for example (255,0,0,128) becomes "background:
// rgb(255,0,0)" and the alpha is dropped.
QColor applyColorButtonStyle(QWidget* widget, const QColor& color)
{
    if (widget != nullptr)
    {
        // The zero-width indicator with no image hides the menu arrow, so the button shows only
        // the colour swatch.
        widget->setStyleSheet(QStringLiteral("QPushButton {\tborder: 1px solid rgb(150,150,150);\tbackground: rgb(") +
                              QString::number(color.red()) + QLatin1Char(',') + QString::number(color.green()) +
                              QLatin1Char(',') + QString::number(color.blue()) +
                              QStringLiteral(");\toutline: none; } QPushButton::menu-indicator { width:0px; "
                                             "image:None; } "));
    }
    return color;
}

void applyTransparentMenuBarStyle(QMenuBar* menuBar)
{
    if (menuBar != nullptr)
        menuBar->setStyleSheet(QStringLiteral("background: transparent;"));
}

// Resources are loaded before the lookups because the paths point into them. The three args fill
// %1 with the active arrow, %2 with the pressed arrow and %3 with the hovered arrow.
void applyDropDownButtonStyle(QWidget* widget)
{
    if (widget == nullptr)
        return;
    ZRQTLoadLibraryResources();
    const QString active = styleSheetImagePath(widget, "arrowDown_active", kLibraryImagesDirectory);
    const QString pressed = styleSheetImagePath(widget, "arrowDown_mousedown", kLibraryImagesDirectory);
    const QString hovered = styleSheetImagePath(widget, "arrowDown_mouseover", kLibraryImagesDirectory);
    widget->setStyleSheet(
        QStringLiteral("QPushButton { height: 25px; color: rgb(230,230,230); border: none; background: transparent; "
                       "text-align: right; padding: 0px 4px 0px 4px; font-size: 12px; } "
                       "QPushButton::menu-indicator { width: 11px; image: url(%1); subcontrol-position: center "
                       "right; top: 1px; } "
                       "QPushButton::menu-indicator:pressed { image: url(%2); } "
                       "QPushButton::hover:!pressed { color: rgb(255,255,255); } "
                       "QPushButton::pressed { color: rgb(200,200,200); } "
                       "QPushButton::menu-indicator:hover:!pressed { image: url(%3); }")
            .arg(active, pressed, hovered));
}

// %1 and %2 are each used twice, once per orientation. The -5px margin lets the 13px handle image
// stand out past the 3px groove, and disabled sliders switch to the grey handle and darker pages.
void applySliderStyle(QWidget* widget)
{
    if (widget == nullptr)
        return;
    ZRQTLoadLibraryResources();
    const QString handle = styleSheetImagePath(widget, "slider_circle_white", kLibraryImagesDirectory);
    const QString disabledHandle = styleSheetImagePath(widget, "slider_circle_gray", kLibraryImagesDirectory);
    widget->setStyleSheet(
        QStringLiteral("QSlider::groove:horizontal { background: white; height: 3px; } "
                       "QSlider::handle:horizontal { image: url(%1); width: 13px; margin: -5px 0; } "
                       "QSlider::handle:horizontal:disabled { image: url(%2); width: 13px; margin: -5px 0; } "
                       "QSlider::add-page:horizontal, QSlider::sub-page:horizontal { background: "
                       "rgb(150,150,150); } "
                       "QSlider::add-page:horizontal:disabled, QSlider::sub-page:horizontal:disabled { "
                       "background: rgb(102,102,102); } "
                       "QSlider::groove:vertical { background: white; width: 3px; } "
                       "QSlider::handle:vertical { image: url(%1); margin: 0 -5px; } "
                       "QSlider::handle:vertical:disabled { image: url(%2); margin: 0 -5px; } "
                       "QSlider::add-page:vertical, QSlider::sub-page:vertical { background: rgb(150,150,150); } "
                       "QSlider::add-page:vertical:disabled, QSlider::sub-page:vertical:disabled { background: "
                       "rgb(102,102,102); }")
            .arg(handle, disabledHandle));
}

// Every indicator state has its image set to none, so the checked and unchecked states look the
// same apart from the widget's own painting.
void applyCheckBoxStyle(QWidget* widget)
{
    if (widget == nullptr)
        return;
    widget->setStyleSheet(QStringLiteral(
        "QCheckBox {color: rgb(230,230,230);padding-top: 3px;spacing:4px;}QCheckBox::indicator {border-radius: "
        "4px;width: 18;height: 18;image: none;}QCheckBox::indicator::checked {image: "
        "none;}QCheckBox::indicator::checked::pressed {image: none;}QCheckBox::indicator::unchecked::pressed {image: "
        "none;}QCheckBox::indicator::disabled:checked { image: none;}QCheckBox::indicator::disabled:!checked { image: "
        "none;}"));
}

// A 10px thickness with a 5px radius gives fully rounded ends, and the add-line and sub-line rules
// remove the arrow buttons.
void applyThinScrollBarStyle(QWidget* widget)
{
    if (widget == nullptr)
        return;
    widget->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 0px 0px 0px 0px; border-radius: 5px; } "
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { border: none; background: none; } "
        "QScrollBar::handle:vertical { background: rgb(102,102,102); border-radius: 5px; max-height: 30px; } "
        "QScrollBar:horizontal { background: transparent; height: 10px; margin: 0px 0px 0px 0px; border-radius: "
        "5px; } "
        "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { border: none; background: none; } "
        "QScrollBar::handle:horizontal { background: rgb(102,102,102); border-radius: 5px; max-height: 30px; }"));
}

void applyUpdateButtonStyle(QWidget* widget)
{
    if (widget != nullptr)
        widget->setStyleSheet(
            QStringLiteral("QPushButton {  height: 21px;  min-width: 64px;  padding-left: 8px;  padding-right: 8px;}"));
}

void applyUpdateSubtitleLabelStyle(QWidget* widget)
{
    if (widget != nullptr)
        widget->setStyleSheet(QStringLiteral("color: rgb(0,0,0); font-size: 12px;"));
}

void applyUpdateTitleLabelStyle(QWidget* widget)
{
    if (widget != nullptr)
        widget->setStyleSheet(QStringLiteral("color: rgb(0,0,0);"));
}

// Same grey as the push button's default border and its pressed text.
QColor greyTextColor()
{
    return QColor(150, 150, 150);
}

// Same light grey as the push button's text colour.
QColor lightTextColor()
{
    return QColor(230, 230, 230);
}

QString styleSheetImagePath(const QWidget* widget, const std::string& name, const std::string& directory)
{
    QString path = QString::fromStdString(TervaneHelper::imageFilePathForWidget(widget, name, directory, "png"));
    path.replace(QStringLiteral("@2x"), QStringLiteral("\\@2x"), Qt::CaseSensitive);
    return path;
}

} // namespace ZRQTAppStyle
