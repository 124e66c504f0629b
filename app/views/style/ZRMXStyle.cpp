/*
 * Holds the program's look as free functions with no state: fixed palette colours and font sizes,
 * colour sets written into ZRQTSVGIconDescription objects, and Qt style sheets assembled on every
 * call. The icon helpers all end in SetColors, which writes normal, hovered, pressed and, when
 * valid, disabled colours for one check state. The window sheets get baseStyleSheet prefixed
 * through WithBase, while the overlay and scroll bar sheets stand alone. Sheets that name images
 * take their paths from styleSheetImagePath, which depends on the widget's pixel ratio, so such a
 * sheet matches the widget it was built for.
 */
#include "ZRMXStyle.h"

#include "TervaneHelper.h"
#include "ZRMXViewResources.h"
#include "ZRQTAppStyle.h"
#include "ZRQTSVGIconDescription.h"

#include <QApplication>
#include <QFont>
#include <QMenu>
#include <QWidget>

namespace
{

// Every view styles itself through this file, so registering the views'
// images here makes ":/images" resolve in any program that links a view,
// before its first widget exists.
[[maybe_unused]] const bool gViewResourcesRegistered = (ZRMXLoadViewResources(), true);

// Icon states of ZRQTSVGIconDescription.
constexpr int kNormal = 0;
constexpr int kPressed = 1;
constexpr int kHovered = 2;
constexpr int kDisabled = 3;

QString Name(const QColor& color)
{
    return color.name();
}

QString Name(int red, int green, int blue)
{
    return QColor(red, green, blue).name();
}

void SetColors(ZRQTSVGIconDescription& description, int checkState, const QColor& normal, const QColor& hovered,
               const QColor& pressed, const QColor& disabled)
{
    // The colours go to the normal, hovered and pressed states of the given check state; an
    // invalid disabled colour, as QColor() passes, leaves that state unset.
    description.setColor(normal, kNormal, checkState);
    description.setColor(hovered, kHovered, checkState);
    description.setColor(pressed, kPressed, checkState);
    if (disabled.isValid())
        description.setColor(disabled, kDisabled, checkState);
}

// The light icon colours of the dark views.
void LightIconColors(ZRQTSVGIconDescription& description, int checkState)
{
    // The arguments are in SetColors' order: normal, hovered, pressed, disabled.
    SetColors(description, checkState, QColor(249, 249, 249), QColor(0xC6, 0xC6, 0xC6), QColor(0x93, 0x93, 0x93),
              QColor(0x4D, 0x4D, 0x4D));
}

// The window-level sheets: the base sheet, then their own rules.
QString WithBase(const QColor& separator, const QString& sheet)
{
    // The base rules come first, so a window's own rule of equal specificity, placed later,
    // overrides the base one.
    return ZRMXStyle::baseStyleSheet(separator) + sheet;
}

} // namespace

QColor ZRMXStyle::panelBackgroundColor()
{
    return QColor(41, 41, 41);
}

QColor ZRMXStyle::darkColor()
{
    return QColor(17, 17, 17);
}

QColor ZRMXStyle::midGreyColor()
{
    return QColor(102, 102, 102);
}

QColor ZRMXStyle::popoverBackgroundColor()
{
    return QColor(29, 29, 29);
}

QColor ZRMXStyle::separatorColor()
{
    return QColor(75, 75, 75);
}

QColor ZRMXStyle::whiteColor()
{
    return QColor(255, 255, 255);
}

QColor ZRMXStyle::iconColorLight()
{
    return QColor(249, 249, 249);
}

QColor ZRMXStyle::switchOnColor()
{
    return QColor(32, 185, 84);
}

QColor ZRMXStyle::channelColorIndigo()
{
    return QColor(24, 23, 184);
}

QColor ZRMXStyle::channelColorMagenta()
{
    return QColor(255, 0, 232);
}

QColor ZRMXStyle::channelColorPurple()
{
    return QColor(181, 33, 255);
}

QColor ZRMXStyle::channelColorLime()
{
    return QColor(207, 217, 36);
}

QColor ZRMXStyle::channelColorOrange()
{
    return QColor(255, 108, 62);
}

QColor ZRMXStyle::channelColorRed()
{
    return QColor(242, 49, 91);
}

QColor ZRMXStyle::channelColorGreen()
{
    return QColor(35, 222, 99);
}

QColor ZRMXStyle::channelColorTurquoise()
{
    return QColor(35, 222, 192);
}

QColor ZRMXStyle::channelColorBlue()
{
    return QColor(21, 81, 255);
}

QString ZRMXStyle::headerFontFamily()
{
    return QStringLiteral("Segoe UI Semibold");
}

int ZRMXStyle::defaultFontSize()
{
    // A pixel size: installFonts applies it with setPixelSize.
    return 12;
}

int ZRMXStyle::placeholderButtonFontSize()
{
    return 42;
}

int ZRMXStyle::overlayHeaderFontSize()
{
    return 40;
}

int ZRMXStyle::overlayBodyFontSize()
{
    return 15;
}

void ZRMXStyle::channelIconColors(ZRQTSVGIconDescription& description)
{
    // Both check states get the same light set, so the icon looks the same checked and unchecked.
    LightIconColors(description, Qt::Checked);
    LightIconColors(description, Qt::Unchecked);
}

void ZRMXStyle::popoverIconColors(ZRQTSVGIconDescription& description)
{
    // Only the unchecked state is written; the checked colours stay whatever the description held.
    LightIconColors(description, Qt::Unchecked);
}

void ZRMXStyle::toggleIconColors(ZRQTSVGIconDescription& description)
{
    // Checked takes the light set, unchecked a grey set that grows lighter on hover and press, so
    // the check state shows in the colour.
    LightIconColors(description, Qt::Checked);
    SetColors(description, Qt::Unchecked, QColor(102, 102, 102), QColor(0x99, 0x99, 0x99), QColor(0xCC, 0xCC, 0xCC),
              QColor(0x4D, 0x4D, 0x4D));
}

void ZRMXStyle::mutedIconColors(ZRQTSVGIconDescription& description)
{
    // Only the unchecked state is written, and the invalid QColor() leaves its disabled colour
    // unset.
    SetColors(description, Qt::Unchecked, QColor(208, 2, 27), QColor(0xB7, 0x00, 0x02), QColor(0x9D, 0x00, 0x00),
              QColor());
}

void ZRMXStyle::singleIconColor(ZRQTSVGIconDescription& description, const QColor& color)
{
    // All four states get one colour, so hover and press do not change the icon.
    SetColors(description, Qt::Unchecked, color, color, color, color);
}

void ZRMXStyle::shadedIconColors(ZRQTSVGIconDescription& description, const QColor& color, bool lighter, int factor)
{
    // QColor::lighter(120) raises the HSV value by 20 percent: a grey of value 100 becomes 120
    // when hovered and 144 when pressed; darker(120) divides instead, taking 100 to 83 and then
    // 69.
    const QColor hovered = lighter ? color.lighter(factor) : color.darker(factor);
    const QColor pressed = lighter ? hovered.lighter(factor) : hovered.darker(factor);
    SetColors(description, Qt::Unchecked, color, hovered, pressed, QColor());
}

QString ZRMXStyle::baseStyleSheet(const QColor& separator)
{
    // Each .arg fills the lowest-numbered %n left, all its occurrences, so the arguments below
    // must follow %1 to %7: separator, light text, popover separator, line-edit background,
    // progress trough, progress chunk, font family. frameShape 4 and 5 are QFrame::HLine and
    // QFrame::VLine, whose line takes the color property; 1 is QFrame::Box.
    return QStringLiteral(
               "QFrame[frameShape=\"4\"] { color: %1 }QFrame[frameShape=\"5\"] { color: %1 }"
               "QFrame#frameTop[frameShape=\"1\"] { border: 2px solid transparent }"
               "QFrame#frameBottom[frameShape=\"1\"] { border: 2px solid transparent }"
               "QLabel { background: transparent; color: %2 }QCheckBox { background: transparent; color: %2 }"
               "ZRMXSliderTooltipLabel { background-color: transparent; font-size: 10px }"
               "ZRMXPopoverView QFrame[frameShape=\"4\"] { color: %3 }"
               "ZRMXPopoverView QFrame[frameShape=\"5\"] { color: %3 }"
               "QLineEdit { background: %4; color: %2; border: 1px solid %4 }"
               "QProgressBar{color: %2;border: 0px;background-color: %5;text-align: center;}"
               "QProgressBar::chunk{background-color: %6;}QWidget { font-family: %7 }")
        .arg(Name(separator))
        .arg(Name(ZRQTAppStyle::lightTextColor()))
        .arg(Name(75, 75, 75))
        .arg(Name(85, 85, 85))
        .arg(Name(75, 75, 75))
        .arg(Name(95, 167, 242))
        .arg(QStringLiteral("Segoe UI"));
}

QString ZRMXStyle::mainWindowStyleSheet()
{
    // Arguments fill %1 to %7 in order; %5 is a plain number, 9, the default-name label's font
    // size in pixels.
    return WithBase(QColor(24, 24, 24),
                    QStringLiteral("QWidget#centralWidget { background: %1 }"
                                   "QLabel#labelDefaultName { color: %3; font-size: %5px }"
                                   "QListView { background-color: %4 }"
                                   "QListView::indicator:checked\t{ image: url(\":/images/check_white.svg\") }"
                                   "QListView::indicator:unchecked\t{ image: url(\"none.png\") }"
                                   "QListView::item:!selected { color: %2 }"
                                   "QListView::item:selected:!active { color: %2; }"
                                   "ZRMXPopoverView QListView { background-color: %6; border: 1px solid %7 }")
                        .arg(Name(17, 17, 17))
                        .arg(Name(230, 230, 230))
                        .arg(Name(ZRQTAppStyle::greyTextColor()))
                        .arg(Name(34, 34, 34))
                        .arg(9)
                        .arg(Name(45, 45, 45))
                        .arg(Name(41, 41, 41)));
}

QString ZRMXStyle::selectionViewStyleSheet()
{
    // Here %3 and %4 are the general and default-name font sizes, 12 px and 9 px; %1 serves both
    // the line edit and the list background.
    return WithBase(QColor(24, 24, 24),
                    QStringLiteral("QWidget {font-size: %3px }QLabel#labelDefaultName { font-size: %4px }"
                                   "QLineEdit { background: %1; color: %2; border: 1px solid %1 }"
                                   "QListView { background-color: %1 }")
                        .arg(Name(5, 5, 5))
                        .arg(Name(230, 230, 230))
                        .arg(12)
                        .arg(9));
}

QString ZRMXStyle::preferencesStyleSheet()
{
    // A lighter separator colour, 60,60,60, goes into the base sheet than the other windows use.
    return WithBase(QColor(60, 60, 60),
                    QStringLiteral("PreferencesDialog { background: %1 }QLabel#versionTitleLabel { color: %2 }"
                                   "QLabel#copyrightLabel { color: %2 }QLabel#poweredByQtLabel { color: %2 }"
                                   "QWidget {font-size: %3px }QLabel#labelDefaultName { font-size: %4px }")
                        .arg(Name(48, 48, 48))
                        .arg(Name(150, 150, 150))
                        .arg(12)
                        .arg(9));
}

QString ZRMXStyle::updateProgressDialogStyleSheet()
{
    return WithBase(QColor(24, 24, 24),
                    QStringLiteral("ZRQTUpdateProgressDialog { background: %1 }").arg(Name(45, 45, 45)));
}

QString ZRMXStyle::overlayStyleSheet()
{
    // No base sheet is prepended: these rules are the whole sheet, dark text that turns mid grey
    // on hover and back to dark on press.
    return QStringLiteral("QLabel { background: transparent; color: %1 }"
                          "QPushButton { background: transparent; color: %1 }"
                          "QPushButton:hover { color: %2 }QPushButton:pressed { color: %1 }")
        .arg(Name(17, 17, 17))
        .arg(Name(102, 102, 102));
}

QString ZRMXStyle::scrollBarStyleSheet()
{
    return QStringLiteral("QScrollBar { background: none }");
}

QString ZRMXStyle::menuButtonStyleSheet(const QWidget* widget)
{
    // Each .arg binds only to the literal just before it, not to the whole sum, so the image paths
    // joined in are never scanned for %n markers.
    return QStringLiteral("QPushButton {height: 25px;color: %1;").arg(Name(230, 230, 230)) +
           QStringLiteral("background: %1 ;").arg(Name(17, 17, 17)) +
           QStringLiteral("border-radius: 3px;text-align: left;padding: 0px 10px 0px 3px; } "
                          "QPushButton::menu-indicator {width: 11px;image: url(\"") +
           styleSheetImagePath(widget, "arrowDown_active", kLibraryImagesFolder) +
           QStringLiteral("\");subcontrol-origin: padding;subcontrol-position: center right;left: -8px;}"
                          "QPushButton::menu-indicator:disabled {width: 11px;image: url(\"") +
           styleSheetImagePath(widget, "arrowDown_disabled", kLibraryImagesFolder) +
           QStringLiteral("\");subcontrol-origin: padding;subcontrol-position: center right;left: -8px;}"
                          "QPushButton::menu-indicator:pressed {image: url(\"") +
           styleSheetImagePath(widget, "arrowDown_mousedown", kLibraryImagesFolder) + QStringLiteral("\");}") +
           QStringLiteral("QPushButton::hover:!pressed { color: %1 } QPushButton::pressed { color: %2 } ")
               .arg(Name(0xC6, 0xC6, 0xC6))
               .arg(Name(0x93, 0x93, 0x93)) +
           QStringLiteral("QPushButton::menu-indicator:hover:!pressed {image: url(\"") +
           styleSheetImagePath(widget, "arrowDown_mouseover", kLibraryImagesFolder) + QStringLiteral("\");}");
}

void ZRMXStyle::applyMenuStyle(QMenu* menu, bool itemRules, bool hasIcons)
{
    if (menu == nullptr)
        return;
    const QString light = Name(230, 230, 230);
    const QString dark = Name(17, 17, 17);
    // Here the .arg calls apply to the whole parenthesised sum, image paths included; the seven
    // arguments alternate light and dark for %1 to %6 and give dark to the separator, %7.
    QString sheet =
        (QStringLiteral("QMenu {color: %1 ;background: %2 ;font-size: 13px;}"
                        "QMenu::item::selected {color: %3;background: %4}"
                        "QMenu::item::disabled {color: %5;background: %6;}"
                        "QMenu::separator {height: 1px;background: %7;margin-top: 5px;margin-bottom: 5px;}"
                        "QMenu::right-arrow {\twidth: 11px;\theight: 11px;\tpadding: 3px 5px 0px 0px;\timage: url(\"") +
         styleSheetImagePath(menu, "menuArrow_active", kImagesFolder) +
         QStringLiteral("\");}QMenu::right-arrow:selected {\timage: url(\"") +
         styleSheetImagePath(menu, "menuArrow_selected", kImagesFolder) + QStringLiteral("\");}"))
            .arg(light)
            .arg(dark)
            .arg(light)
            .arg(dark)
            .arg(light)
            .arg(dark)
            .arg(dark);
    // The rules after the .arg calls are appended unformatted: icon padding and the checkmark
    // images for checked items, plain and selected.
    sheet += QStringLiteral("QMenu::icon {padding: 0px 0px 0px 12px;}");
    sheet += QStringLiteral("QMenu::indicator:checked {width: 11px;height: 11px;left: 4px;image: url(\"") +
             styleSheetImagePath(menu, "checkmark_active", kImagesFolder) + QStringLiteral("\"); }");
    sheet += QStringLiteral("QMenu::indicator:checked:selected {width: 11px;height: 11px;left: 4px;image: url(\"") +
             styleSheetImagePath(menu, "checkmark_selected", kImagesFolder) + QStringLiteral("\"); }");
    // Item rules are optional; without icons items get 6 px left padding and checked items 8 px,
    // while with icons every item gets 8 px.
    if (itemRules)
    {
        sheet += hasIcons ? QStringLiteral("QMenu::item {height: 20px;padding: 0px 20px 0px 8px;}")
                          : QStringLiteral("QMenu::item {height: 20px;padding: 0px 20px 0px 6px;}"
                                           "QMenu::item::checked {padding: 0px 20px 0px 8px;}");
    }
    // The sheet replaces any sheet the menu had before.
    menu->setStyleSheet(sheet);
}

void ZRMXStyle::applyBlueButtonStyle(QWidget* widget)
{
    if (widget == nullptr)
        return;
    const QColor blue = channelColorBlue();
    // Hover shows the blue lightened by 20 percent; pressed returns to the plain blue.
    widget->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border-radius: 4px; color: %2; "
                                         "padding-left: 0px }QPushButton:hover { background-color: %3 }"
                                         "QPushButton:pressed { background-color: %1 }")
                              .arg(Name(blue))
                              .arg(Name(249, 249, 249))
                              .arg(Name(blue.lighter(120))));
}

QString ZRMXStyle::styleSheetImagePath(const QWidget* widget, const std::string& imageName, const std::string& folder)
{
    QString path = QString::fromStdString(TervaneHelper::imageFilePathForWidget(widget, imageName, folder, "png"));
    path.replace(QLatin1String("@2x"), QLatin1String("\\@2x"));
    return path;
}

void ZRMXStyle::installFonts()
{
    // QFont consults a substitution only when the requested family is not installed.
    QFont::insertSubstitution(QStringLiteral("Segoe UI"), QStringLiteral("Open Sans"));
    QFont::insertSubstitution(QStringLiteral("Segoe UI Semibold"), QStringLiteral("Open Sans Semibold"));
    // qobject_cast gives null when no application exists or it is only a QCoreApplication or
    // QGuiApplication, and the application font is then left alone.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
    {
        QFont font(QStringLiteral("Segoe UI"));
        font.setPixelSize(defaultFontSize());
        QApplication::setFont(font);
    }
}
