/*
 * Checks ZRMXStyle against whole expected texts: the style-sheet builders, the blue-button and
 * menu sheets, image paths that follow the widget's pixel ratio, the icon colour sets, the fonts
 * and the named palette colours. Each test except the palette one makes a GuiApplicationFirst
 * before it touches widgets or builders. The helpers Base, MenuSheet and HighResolutionPart
 * rebuild the expected texts so that the same assertions hold at pixel ratio 1 and 2. ExpectColors
 * walks every (state, check) pair, so a colour set may write only the pairs listed for it.
 */
#include "ZRMXStyle.h"

#include "ZRMXVolumeSlider.h"
#include "ZRQTAppStyle.h"
#include "ZRQTSVGIconDescription.h"
#include "support/GuiApplication.h"

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <gtest/gtest.h>

namespace
{

using mixora::apptest::GuiApplicationFirst;

// The base sheet as the four window sheets begin, with the separator colour.
QString Base(const QString& separator)
{
    // The separator colour goes into both the frameShape 4 and frameShape 5 rules. The rest is
    // fixed, so only the separator differs between the four window sheets. For example,
    // QColor(255, 0, 0) arrives as "#ff0000", since QColor::name() gives lowercase #rrggbb.
    return QStringLiteral("QFrame[frameShape=\"4\"] { color: ") + separator +
           QStringLiteral(" }QFrame[frameShape=\"5\"] { color: ") + separator +
           QStringLiteral(
               " }QFrame#frameTop[frameShape=\"1\"] { border: 2px solid transparent "
               "}QFrame#frameBottom[frameShape=\"1\"] "
               "{ border: 2px solid transparent }QLabel { background: transparent; color: #e6e6e6 }QCheckBox { "
               "background: transparent; color: #e6e6e6 }ZRMXSliderTooltipLabel { background-color: transparent; "
               "font-size: 10px }ZRMXPopoverView QFrame[frameShape=\"4\"] { color: #4b4b4b }ZRMXPopoverView "
               "QFrame[frameShape=\"5\"] { color: #4b4b4b }QLineEdit { background: #555555; color: #e6e6e6; border: "
               "1px "
               "solid #555555 }QProgressBar{color: #e6e6e6;border: 0px;background-color: #4b4b4b;text-align: "
               "center;}QProgressBar::chunk{background-color: #5fa7f2;}QWidget { font-family: Segoe UI }");
}

TEST(ZRMXStyleSheets, EachBuilderFillsItsTemplate)
{
    GuiApplicationFirst application;
    // The name is streamed into each failure message, so a mismatch says which builder produced
    // it. Every window sheet except overlay and scroll bar is Base plus its own rules.
    const struct
    {
        const char* name;
        QString built;
        QString expected;
    } cases[] = {
        {"base with a red separator", ZRMXStyle::baseStyleSheet(QColor(255, 0, 0)), Base(QStringLiteral("#ff0000"))},
        {"main window", ZRMXStyle::mainWindowStyleSheet(),
         Base(QStringLiteral("#181818")) +
             QStringLiteral("QWidget#centralWidget { background: #111111 }QLabel#labelDefaultName { color: #969696; "
                            "font-size: 9px }QListView { background-color: #222222 }QListView::indicator:checked\t{ "
                            "image: url(\":/images/check_white.svg\") }QListView::indicator:unchecked\t{ image: "
                            "url(\"none.png\") }QListView::item:!selected { color: #e6e6e6 "
                            "}QListView::item:selected:!active { color: #e6e6e6; }ZRMXPopoverView QListView { "
                            "background-color: #2d2d2d; border: 1px solid #292929 }")},
        {"selection views", ZRMXStyle::selectionViewStyleSheet(),
         Base(QStringLiteral("#181818")) +
             QStringLiteral("QWidget {font-size: 12px }QLabel#labelDefaultName { font-size: 9px }QLineEdit { "
                            "background: #050505; color: #e6e6e6; border: 1px solid #050505 }QListView { "
                            "background-color: #050505 }")},
        {"preferences", ZRMXStyle::preferencesStyleSheet(),
         Base(QStringLiteral("#3c3c3c")) +
             QStringLiteral("PreferencesDialog { background: #303030 }QLabel#versionTitleLabel { color: #969696 "
                            "}QLabel#copyrightLabel { color: #969696 }QLabel#poweredByQtLabel { color: #969696 "
                            "}QWidget {font-size: 12px }QLabel#labelDefaultName { font-size: 9px }")},
        {"update progress dialog", ZRMXStyle::updateProgressDialogStyleSheet(),
         Base(QStringLiteral("#181818")) + QStringLiteral("ZRQTUpdateProgressDialog { background: #2d2d2d }")},
        {"overlay", ZRMXStyle::overlayStyleSheet(),
         QStringLiteral("QLabel { background: transparent; color: #111111 }QPushButton { background: transparent; "
                        "color: #111111 }QPushButton:hover { color: #666666 }QPushButton:pressed { color: #111111 }")},
        {"scroll bar", ZRMXStyle::scrollBarStyleSheet(), QStringLiteral("QScrollBar { background: none }")},
    };
    // EXPECT rather than ASSERT lets all seven cases report in one run instead of stopping at the
    // first mismatch.
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, c.built) << c.name;
}

TEST(ZRMXStyleSheets, BlueButtonTakesTheLighterBlueOnHover)
{
    GuiApplicationFirst application;
    QPushButton button;
    ZRMXStyle::applyBlueButtonStyle(&button);
    // The hover colour comes from Qt's own lighter(120) rather than a hard-coded value, so the
    // test follows whatever the builder computes from #1551ff.
    const QString hover = QColor(21, 81, 255).lighter(120).name();
    EXPECT_EQ(QStringLiteral("QPushButton { background-color: #1551ff; border-radius: 4px; color: #f9f9f9; "
                             "padding-left: 0px }QPushButton:hover { background-color: ") +
                  hover + QStringLiteral(" }QPushButton:pressed { background-color: #1551ff }"),
              button.styleSheet());
    // This guards against a lighter() result that equals the base colour, which would make the
    // hover rule invisible and the comparison above meaningless.
    EXPECT_NE(hover, QStringLiteral("#1551ff"));
}

// This passes only if none of the three calls crashes on a null widget.
TEST(ZRMXStyleSheets, NullWidgetsAreIgnored)
{
    GuiApplicationFirst application;
    ZRMXStyle::applyBlueButtonStyle(nullptr);
    ZRMXStyle::applyMenuStyle(nullptr, true, true);
    // With no widget there is no pixel ratio to choose a file from, and the path comes back empty.
    EXPECT_EQ(QString(), ZRMXStyle::styleSheetImagePath(nullptr, "menuArrow_active", ZRMXStyle::kImagesFolder));
}

// The "@2x" part of image paths at the process's pixel ratio: this suite
// also runs under QT_SCALE_FACTOR=2.
QString HighResolutionPart(const QWidget& widget)
{
    // Under a scale factor of 2 the ratio must be exactly 2. Otherwise whatever ratio the platform
    // reports decides which file names are expected.
    if (qEnvironmentVariable("QT_SCALE_FACTOR") == QLatin1String("2"))
    {
        EXPECT_EQ(2, widget.devicePixelRatio());
    }
    // The sheets carry the high-resolution suffix with its "@" escaped by a backslash. The image
    // test undoes the escape before opening the file.
    return widget.devicePixelRatio() > 1 ? QStringLiteral("\\@2x") : QString();
}

// hi follows each of the four image names (two arrows, two checkmarks), and items is appended
// last. This is why the menu counts four images in the image test.
QString MenuSheet(const QString& hi, const QString& items)
{
    return QStringLiteral("QMenu {color: #e6e6e6 ;background: #111111 ;font-size: 13px;}QMenu::item::selected {color: "
                          "#e6e6e6;background: #111111}QMenu::item::disabled {color: #e6e6e6;background: "
                          "#111111;}QMenu::separator {height: 1px;background: #111111;margin-top: 5px;margin-bottom: "
                          "5px;}QMenu::right-arrow {\twidth: 11px;\theight: 11px;\tpadding: 3px 5px 0px 0px;\timage: "
                          "url(\":/images/menuArrow_active") +
           hi + QStringLiteral(".png\");}QMenu::right-arrow:selected {\timage: url(\":/images/menuArrow_selected") +
           hi +
           QStringLiteral(".png\");}QMenu::icon {padding: 0px 0px 0px 12px;}QMenu::indicator:checked {width: "
                          "11px;height: 11px;left: 4px;image: url(\":/images/checkmark_active") +
           hi +
           QStringLiteral(".png\"); }QMenu::indicator:checked:selected {width: 11px;height: 11px;left: 4px;image: "
                          "url(\":/images/checkmark_selected") +
           hi + QStringLiteral(".png\"); }") + items;
}

TEST(ZRMXStylePixelRatio, MenuSheetForEachFlagPair)
{
    GuiApplicationFirst application;
    QMenu menu;
    // The suffix is taken once from the menu and reused for all four flag pairs, since the widget
    // and its ratio stay the same.
    const QString hi = HighResolutionPart(menu);
    const struct
    {
        bool itemRules;
        bool hasIcons;
        QString items;
    } cases[] = {
        {false, false, QString()},
        {false, true, QString()},
        {true, false,
         QStringLiteral("QMenu::item {height: 20px;padding: 0px 20px 0px 6px;}QMenu::item::checked {padding: 0px "
                        "20px 0px 8px;}")},
        {true, true, QStringLiteral("QMenu::item {height: 20px;padding: 0px 20px 0px 8px;}")},
    };
    // With item rules off, hasIcons changes nothing. With them on, an icon menu gets one item rule
    // with 8px left padding, while a plain menu gets 6px plus a checked-item rule at 8px.
    for (const auto& c : cases)
    {
        // The same menu is restyled on every pass. The exact comparison shows that each call
        // replaces the previous sheet instead of adding to it.
        ZRMXStyle::applyMenuStyle(&menu, c.itemRules, c.hasIcons);
        EXPECT_EQ(MenuSheet(hi, c.items), menu.styleSheet()) << c.itemRules << c.hasIcons;
        // Without item rules there is no "QMenu::item" rule at all, only the
        // item's selected and disabled colours.
        EXPECT_EQ(c.itemRules, menu.styleSheet().contains(QStringLiteral("QMenu::item {")));
        // The icon padding rule is present whatever the flags.
        EXPECT_TRUE(menu.styleSheet().contains(QStringLiteral("QMenu::icon {padding: 0px 0px 0px 12px;}")));
    }
}

TEST(ZRMXStylePixelRatio, MenuButtonSheetNamesTheLibraryArrows)
{
    GuiApplicationFirst application;
    QPushButton button;
    const QString hi = HighResolutionPart(button);
    // The menu button's arrows come from the library's image folder, not kImagesFolder. The four
    // names (active, disabled, mousedown, mouseover) give its image count of 4.
    const QString folder = QStringLiteral(":/submodules/qt-core/images/");
    EXPECT_EQ(QStringLiteral("QPushButton {height: 25px;color: #e6e6e6;background: #111111 ;border-radius: "
                             "3px;text-align: left;padding: 0px 10px 0px 3px; } QPushButton::menu-indicator {width: "
                             "11px;image: url(\"") +
                  folder + QStringLiteral("arrowDown_active") + hi +
                  QStringLiteral(".png\");subcontrol-origin: padding;subcontrol-position: center right;left: "
                                 "-8px;}QPushButton::menu-indicator:disabled {width: 11px;image: url(\"") +
                  folder + QStringLiteral("arrowDown_disabled") + hi +
                  QStringLiteral(".png\");subcontrol-origin: padding;subcontrol-position: center right;left: "
                                 "-8px;}QPushButton::menu-indicator:pressed {image: url(\"") +
                  folder + QStringLiteral("arrowDown_mousedown") + hi +
                  QStringLiteral(".png\");}QPushButton::hover:!pressed { color: #c6c6c6 } QPushButton::pressed { "
                                 "color: #939393 } QPushButton::menu-indicator:hover:!pressed {image: url(\"") +
                  folder + QStringLiteral("arrowDown_mouseover") + hi + QStringLiteral(".png\");}"),
              ZRMXStyle::menuButtonStyleSheet(&button));
}

TEST(ZRMXStylePixelRatio, ImagePathForTheWidgetsRatio)
{
    GuiApplicationFirst application;
    QWidget widget;
    const QString hi = HighResolutionPart(widget);
    // At ratio 2 this expects ":/images/menuArrow_active\@2x.png"; at ratio 1 it expects
    // ":/images/menuArrow_active.png".
    EXPECT_EQ(QStringLiteral(":/images/menuArrow_active") + hi + QStringLiteral(".png"),
              ZRMXStyle::styleSheetImagePath(&widget, "menuArrow_active", ZRMXStyle::kImagesFolder));
    // A name that holds "@2x" itself is escaped as well.
    EXPECT_EQ(QStringLiteral(":/images/odd\\@2xname") + hi + QStringLiteral(".png"),
              ZRMXStyle::styleSheetImagePath(&widget, "odd@2xname", ZRMXStyle::kImagesFolder));
}

// Every image that a style sheet of the program names opens: the sheets of
// the style's builders, the menu's and the sample-rate drop-down's, the
// faders' and the library's drop-down and slider sheets. At pixel ratio 2
// the sheets name the "@2x" files, which open at ratio 2 and twice the size
// of their plain twins.
TEST(ZRMXStylePixelRatio, EveryImageThatASheetNamesOpens)
{
    GuiApplicationFirst application;
    QPushButton rates;
    QMenu menu;
    // Both flags are on, so the menu sheet names all four arrow and checkmark images.
    ZRMXStyle::applyMenuStyle(&menu, true, true);
    ZRMXVolumeSlider horizontalFader;
    horizontalFader.setOrientation(Qt::Horizontal);
    ZRMXVolumeSlider verticalFader;
    verticalFader.setOrientation(Qt::Vertical);
    QPushButton dropDown;
    ZRQTAppStyle::applyDropDownButtonStyle(&dropDown);
    QSlider slider;
    ZRQTAppStyle::applySliderStyle(&slider);
    // The rates button's ratio is taken for every sheet's images.
    const bool high = !HighResolutionPart(rates).isEmpty();
    // images is the number of url() entries each sheet must name, with "none.png" left out.
    const struct
    {
        const char* name;
        QString sheet;
        int images;
    } sheets[] = {
        {"main window", ZRMXStyle::mainWindowStyleSheet(), 1},
        {"selection view", ZRMXStyle::selectionViewStyleSheet(), 0},
        {"preferences", ZRMXStyle::preferencesStyleSheet(), 0},
        {"update progress dialog", ZRMXStyle::updateProgressDialogStyleSheet(), 0},
        {"overlay", ZRMXStyle::overlayStyleSheet(), 0},
        {"scroll bar", ZRMXStyle::scrollBarStyleSheet(), 0},
        {"menu button", ZRMXStyle::menuButtonStyleSheet(&rates), 4},
        {"menu", menu.styleSheet(), 4},
        {"horizontal fader", horizontalFader.styleSheet(), 4},
        {"vertical fader", verticalFader.styleSheet(), 4},
        {"library drop-down", dropDown.styleSheet(), 3},
        {"library slider", slider.styleSheet(), 4},
    };
    // This captures what lies inside url(...), with or without quotes. For example,
    // url(":/images/check_white.svg") yields :/images/check_white.svg. The escaped "\@2x" has no
    // quote or parenthesis, so it stays in the capture.
    const QRegularExpression url(QStringLiteral("url\\(\"?([^\")]*)\"?\\)"));
    for (const auto& s : sheets)
    {
        SCOPED_TRACE(s.name);
        int images = 0;
        for (QRegularExpressionMatchIterator it = url.globalMatch(s.sheet); it.hasNext();)
        {
            QString path = it.next().captured(1);
            // The check-box rule's "none.png" is a relative name that stands
            // for no image.
            if (path == QLatin1String("none.png"))
                continue;
            ++images;
            SCOPED_TRACE(path.toStdString());
            // Each counted image must be a Qt resource path, so it opens from the built-in
            // resources whatever the working folder.
            EXPECT_TRUE(path.startsWith(QLatin1String(":/")));
            // The backslash is only sheet escaping; the resource file's name holds a plain "@2x".
            path.replace(QLatin1String("\\@2x"), QLatin1String("@2x"));
            const QImage image(path);
            EXPECT_FALSE(image.isNull());
            // Only PNGs are checked against the ratio. The main window's single counted image,
            // check_white.svg, stops here after opening.
            if (!path.endsWith(QLatin1String(".png")))
                continue;
            EXPECT_EQ(high, path.contains(QLatin1String("@2x")));
            if (high)
            {
                // QImage gives an "@2x" file a device pixel ratio of 2. Its twin without the
                // suffix must exist and be half as wide and high.
                const QImage plain(QString(path).replace(QLatin1String("@2x"), QString()));
                EXPECT_EQ(2.0, image.devicePixelRatio());
                EXPECT_EQ(plain.size() * 2, image.size());
            }
        }
        // A sheet that gains or loses an image reference fails here even if every file it names
        // opens.
        EXPECT_EQ(s.images, images);
    }
}

// (icon state, check state) -> colour; the colours a set writes.
struct Written
{
    // state runs 0 to 3 (see Light) and check runs 0 to 2.
    int state;
    int check;
    QColor color;
};

// Pairs missing from written expect an invalid, default-constructed QColor, so any colour a set
// writes outside its list fails. When a pair is listed twice, the later entry wins.
void ExpectColors(const ZRQTSVGIconDescription& description, const std::vector<Written>& written, const char* name)
{
    for (int state = 0; state < 4; ++state)
    {
        for (int check = 0; check < 3; ++check)
        {
            QColor expected;
            for (const Written& w : written)
                if (w.state == state && w.check == check)
                    expected = w.color;
            // Both indices go into the message, so a failure names the exact pair.
            EXPECT_EQ(expected, description.color(state, check))
                << name << ": state " << state << ", check state " << check;
        }
    }
}

// States: 0 normal, 1 pressed, 2 hovered, 3 disabled.
std::vector<Written> Light(int check)
{
    // The listing order does not matter, because ExpectColors searches for each pair.
    return {{0, check, QColor(249, 249, 249)},
            {2, check, QColor(0xC6, 0xC6, 0xC6)},
            {1, check, QColor(0x93, 0x93, 0x93)},
            {3, check, QColor(0x4D, 0x4D, 0x4D)}};
}

TEST(ZRMXStyleIconColors, EachSetWritesOnlyItsStates)
{
    GuiApplicationFirst application;
    {
        ZRQTSVGIconDescription d(QStringLiteral("x.svg"));
        ZRMXStyle::channelIconColors(d);
        // A channel icon uses the same light colours for check states 0 and 2; nothing is written
        // for state 1.
        std::vector<Written> both = Light(2);
        for (const Written& w : Light(0))
            both.push_back(w);
        ExpectColors(d, both, "channel");
    }
    {
        ZRQTSVGIconDescription d(QStringLiteral("x.svg"));
        ZRMXStyle::popoverIconColors(d);
        ExpectColors(d, Light(0), "popover");
    }
    {
        // Check state 1 (partially checked) stays unset.
        ZRQTSVGIconDescription d(QStringLiteral("x.svg"));
        ZRMXStyle::toggleIconColors(d);
        std::vector<Written> toggle = Light(2);
        // When unchecked (check 0), the toggle is greyer than when checked (check 2), except the
        // disabled colour, which is the same in both.
        toggle.push_back({0, 0, QColor(102, 102, 102)});
        toggle.push_back({2, 0, QColor(0x99, 0x99, 0x99)});
        toggle.push_back({1, 0, QColor(0xCC, 0xCC, 0xCC)});
        toggle.push_back({3, 0, QColor(0x4D, 0x4D, 0x4D)});
        ExpectColors(d, toggle, "toggle");
    }
    {
        // The disabled colour stays unset.
        ZRQTSVGIconDescription d(QStringLiteral("x.svg"));
        ZRMXStyle::mutedIconColors(d);
        // Only the unchecked normal, hovered and pressed colours are written.
        ExpectColors(d, {{0, 0, QColor(208, 2, 27)}, {2, 0, QColor(0xB7, 0, 2)}, {1, 0, QColor(0x9D, 0, 0)}}, "muted");
    }
    {
        const QColor c(10, 20, 30);
        ZRQTSVGIconDescription d(QStringLiteral("x.svg"));
        // One colour fills all four states, and only at check state 0.
        ZRMXStyle::singleIconColor(d, c);
        ExpectColors(d, {{0, 0, c}, {1, 0, c}, {2, 0, c}, {3, 0, c}}, "single");
    }
}

TEST(ZRMXStyleIconColors, ShadedStepsTwiceByTheFactor)
{
    GuiApplicationFirst application;
    const QColor c(100, 50, 25);
    for (const bool lighter : {true, false})
    {
        ZRQTSVGIconDescription d(QStringLiteral("x.svg"));
        // With a factor of 150, hover is one step from c and pressed is two steps. Disabled is
        // left unset.
        ZRMXStyle::shadedIconColors(d, c, lighter, 150);
        const QColor once = lighter ? c.lighter(150) : c.darker(150);
        const QColor twice = lighter ? once.lighter(150) : once.darker(150);
        ExpectColors(d, {{0, 0, c}, {2, 0, once}, {1, 0, twice}}, lighter ? "lighter" : "darker");
        // If the steps could coincide, a builder that applied the factor only once would still
        // pass.
        EXPECT_NE(once, twice);
    }
}

TEST(ZRMXStyleFonts, NamesAndPixelSizes)
{
    GuiApplicationFirst application;
    EXPECT_EQ(QStringLiteral("Segoe UI Semibold"), ZRMXStyle::headerFontFamily());
    EXPECT_EQ(12, ZRMXStyle::defaultFontSize());
    EXPECT_EQ(42, ZRMXStyle::placeholderButtonFontSize());
    EXPECT_EQ(40, ZRMXStyle::overlayHeaderFontSize());
    EXPECT_EQ(15, ZRMXStyle::overlayBodyFontSize());

    // The sheets' families resolve to Open Sans, at the pixel size given
    // whatever the screen's resolution.
    ZRMXStyle::installFonts();
    // After installFonts, asking for the sheets' family "Segoe UI" yields Open Sans.
    QFont body(QStringLiteral("Segoe UI"));
    body.setPixelSize(ZRMXStyle::defaultFontSize());
    EXPECT_EQ(QStringLiteral("Open Sans"), QFontInfo(body).family());
    // The pixel size holds because it is set in pixels rather than points.
    EXPECT_EQ(12, QFontInfo(body).pixelSize());
    EXPECT_EQ(QStringLiteral("Open Sans Semibold"), QFontInfo(QFont(ZRMXStyle::headerFontFamily())).family());
    // installFonts also sets the application's default font to the default size.
    EXPECT_EQ(12, QApplication::font().pixelSize());
}

// The colours are plain values, so no application is made here.
TEST(ZRMXStylePalette, NamedColours)
{
    const struct
    {
        const char* name;
        QColor color;
        QColor expected;
    } cases[] = {
        {"panel background", ZRMXStyle::panelBackgroundColor(), QColor(41, 41, 41)},
        {"dark", ZRMXStyle::darkColor(), QColor(17, 17, 17)},
        {"mid grey", ZRMXStyle::midGreyColor(), QColor(102, 102, 102)},
        {"popover background", ZRMXStyle::popoverBackgroundColor(), QColor(29, 29, 29)},
        {"separator", ZRMXStyle::separatorColor(), QColor(75, 75, 75)},
        {"white", ZRMXStyle::whiteColor(), QColor(255, 255, 255)},
        {"light icon", ZRMXStyle::iconColorLight(), QColor(249, 249, 249)},
        {"switch on", ZRMXStyle::switchOnColor(), QColor(32, 185, 84)},
        {"indigo", ZRMXStyle::channelColorIndigo(), QColor(24, 23, 184)},
        {"magenta", ZRMXStyle::channelColorMagenta(), QColor(255, 0, 232)},
        {"purple", ZRMXStyle::channelColorPurple(), QColor(181, 33, 255)},
        {"lime", ZRMXStyle::channelColorLime(), QColor(207, 217, 36)},
        {"orange", ZRMXStyle::channelColorOrange(), QColor(255, 108, 62)},
        {"red", ZRMXStyle::channelColorRed(), QColor(242, 49, 91)},
        {"green", ZRMXStyle::channelColorGreen(), QColor(35, 222, 99)},
        {"turquoise", ZRMXStyle::channelColorTurquoise(), QColor(35, 222, 192)},
        {"blue", ZRMXStyle::channelColorBlue(), QColor(21, 81, 255)},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.expected, c.color) << c.name;
        // Every named colour must be fully opaque.
        EXPECT_EQ(255, c.color.alpha()) << c.name;
    }
}

} // namespace
