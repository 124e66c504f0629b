#pragma once

// The program's look: the palette, the font names and sizes, the colour sets
// of state-dependent SVG icons and the builders of the style sheets that the
// windows, popovers, menus and overlays apply. Colours enter the sheets in
// their "#rrggbb" form; the sheets are built on every call from fixed
// templates. Functions that take a widget ignore a null one. No state; GUI
// thread only.

#include <QColor>
#include <QString>
#include <string>

class QMenu;
class QWidget;
class ZRQTSVGIconDescription;

namespace ZRMXStyle
{

// The folders of the images that the sheets name.
inline constexpr const char* kImagesFolder = ":/images";
inline constexpr const char* kLibraryImagesFolder = ":/submodules/qt-core/images";

// Palette.
QColor panelBackgroundColor();   // 41,41,41
QColor darkColor();              // 17,17,17
QColor midGreyColor();           // 102,102,102
QColor popoverBackgroundColor(); // 29,29,29
QColor separatorColor();         // 75,75,75
QColor whiteColor();             // 255,255,255
QColor iconColorLight();         // 249,249,249
QColor switchOnColor();          // 32,185,84
// The channel colours, for the mixer nodes 0 to 8 in this order.
QColor channelColorIndigo();
QColor channelColorMagenta();
QColor channelColorPurple();
QColor channelColorLime();
QColor channelColorOrange();
QColor channelColorRed();
QColor channelColorGreen();
QColor channelColorTurquoise();
QColor channelColorBlue();

// Fonts: every widget's family is "Segoe UI" (the base sheet); sizes are
// pixel sizes.
QString headerFontFamily();      // "Segoe UI Semibold"
int defaultFontSize();           // 12
int placeholderButtonFontSize(); // 42
int overlayHeaderFontSize();     // 40
int overlayBodyFontSize();       // 15

// Icon colour sets: they write the colours of the icon states (normal,
// pressed, hovered, disabled) for some check states; the others stay unset.
void channelIconColors(ZRQTSVGIconDescription& description);
void popoverIconColors(ZRQTSVGIconDescription& description);
void toggleIconColors(ZRQTSVGIconDescription& description);
void mutedIconColors(ZRQTSVGIconDescription& description);
void singleIconColor(ZRQTSVGIconDescription& description, const QColor& color);
// Hovered is the colour made lighter (or darker) by the factor in percent,
// pressed that once more; disabled stays unset.
void shadedIconColors(ZRQTSVGIconDescription& description, const QColor& color, bool lighter, int factor);

// Style sheets.
QString baseStyleSheet(const QColor& separator);
QString mainWindowStyleSheet();
QString selectionViewStyleSheet();
QString preferencesStyleSheet();
QString updateProgressDialogStyleSheet();
QString overlayStyleSheet();
QString scrollBarStyleSheet();
// Image paths are built for the widget's pixel ratio.
QString menuButtonStyleSheet(const QWidget* widget);

// Set the sheet on the widget.
void applyMenuStyle(QMenu* menu, bool itemRules, bool hasIcons);
void applyBlueButtonStyle(QWidget* widget);

// The path of the PNG image for a sheet's url(): the folder, "/", the name
// and ".png", with "@2x" before ".png" above pixel ratio 1, written "\@2x"
// so that the sheet parser keeps the at sign.
QString styleSheetImagePath(const QWidget* widget, const std::string& imageName, const std::string& folder);

// The sheets name "Segoe UI" and "Segoe UI Semibold"; where those are not
// installed they are mapped to "Open Sans" and "Open Sans Semibold". The
// application font becomes "Segoe UI" at 12 px: sizes are pixel sizes, so
// text is as large on every screen resolution. Called at start-up, after the
// application exists; repeated calls change nothing.
void installFonts();

} // namespace ZRMXStyle
