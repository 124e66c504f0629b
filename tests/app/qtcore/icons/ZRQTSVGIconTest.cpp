// mixora: no-unity-build (names also used by a neighbouring test file: Near, SendMouse)
#include "ZRQTEventFilter.h"
#include "ZRQTSVGIconButton.h"
#include "ZRQTSVGIconCheckbox.h"
#include "ZRQTSVGIconDescription.h"
#include "ZRQTSvgPainter.h"

#include "support/QtCoreTestApplication.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QMouseEvent>
#include <gtest/gtest.h>

using mixora::test::RunLoopUntil;
using mixora::test::TestApplication;

namespace
{

// The alpha test above 200 keeps a transparent or faint pixel from ever counting as a match,
// whatever its colour channels.
bool Near(QRgb pixel, const QColor& color, int tolerance = 8)
{
    return std::abs(qRed(pixel) - color.red()) <= tolerance && std::abs(qGreen(pixel) - color.green()) <= tolerance &&
           std::abs(qBlue(pixel) - color.blue()) <= tolerance && qAlpha(pixel) > 200;
}

QRgb Centre(const QPixmap& pixmap)
{
    // Converting to ARGB32 makes pixel() return a plain QRgb whatever the pixmap's native format.
    // For 24×24 the sample is (12, 12).
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    return image.pixel(image.width() / 2, image.height() / 2);
}

QRgb IconCentre(const QAbstractButton& button)
{
    // Renders at the button's own icon size, so the sample shows the icon the button last built
    // for its state.
    return Centre(button.icon().pixmap(button.iconSize()));
}

// Four colours far apart, so the sampled centre tells each button state apart.
const QColor kNormal(0, 200, 0);
const QColor kPressed(0, 0, 255);
const QColor kHovered(255, 255, 0);
const QColor kDisabled(128, 128, 128);

ZRQTSVGIconDescription FourColours(const QString& file)
{
    ZRQTSVGIconDescription description(file);
    // All four colours are set for check state 0 only.
    description.setColor(kNormal, ZRQTSVGIconDescription::Normal, 0);
    description.setColor(kPressed, ZRQTSVGIconDescription::Pressed, 0);
    description.setColor(kHovered, ZRQTSVGIconDescription::Hovered, 0);
    description.setColor(kDisabled, ZRQTSVGIconDescription::Disabled, 0);
    return description;
}

void SendMouse(QWidget& widget, QEvent::Type type, const QPoint& at)
{
    // The held-buttons argument is NoButton on a release, because the left button is no longer
    // down after it.
    QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

void Send(QWidget& widget, QEvent::Type type)
{
    // Enter and Leave carry no position, so a bare QEvent is enough.
    QEvent event(type);
    QCoreApplication::sendEvent(&widget, &event);
}

} // namespace

TEST(ZRQTSvgPainter, RendersFileColoursOrOneOverrideColourAtTheAskedSize)
{
    TestApplication();
    const QColor red(255, 0, 0);
    const QColor blue(0, 0, 255);

    // A red fill drawn red without an override.
    QPixmap pixmap = ZRQTSvgPainter::renderSvg(":/images/red_square.svg", QColor(), QSize(24, 24));
    ASSERT_FALSE(pixmap.isNull());
    EXPECT_EQ(QSize(24, 24), pixmap.size());
    EXPECT_TRUE(Near(Centre(pixmap), red));

    pixmap = ZRQTSvgPainter::renderSvg(":/images/red_square.svg", blue, QSize(96, 96));
    EXPECT_EQ(QSize(96, 96), pixmap.size());
    EXPECT_TRUE(Near(Centre(pixmap), blue));
    // Rendering at 96×96 still gives a device pixel ratio of 1, so the asked size is the pixel
    // size.
    EXPECT_DOUBLE_EQ(1.0, pixmap.devicePixelRatio());

    // Strokes take the override colour too; the inside stays clear.
    pixmap = ZRQTSvgPainter::renderSvg(":/images/outline.svg", blue, QSize(24, 24));
    ASSERT_FALSE(pixmap.isNull());
    const QImage outline = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    // (4, 12) lies on the stroke and must take the override colour, while (12, 12) inside the
    // outline stays fully transparent.
    EXPECT_TRUE(Near(outline.pixel(4, 12), blue));
    EXPECT_EQ(0, qAlpha(outline.pixel(12, 12)));

    // An empty size gives the natural size; otherwise the aspect is kept.
    EXPECT_EQ(QSize(32, 16), ZRQTSvgPainter::renderSvg(":/images/wide.svg", QColor(), QSize(0, 0)).size());
    EXPECT_EQ(QSize(32, 16), ZRQTSvgPainter::renderSvg(":/images/wide.svg", QColor(), QSize()).size());
    // The natural size is 32×16. Fitting it into 64×64 scales by the smaller factor, min(64/32,
    // 64/16) = 2, which gives 64×32 rather than a stretched square.
    EXPECT_EQ(QSize(64, 32), ZRQTSvgPainter::renderSvg(":/images/wide.svg", QColor(), QSize(64, 64)).size());

    // A missing file, an empty file and a malformed file all give a null pixmap instead of a blank
    // image.
    for (const char* failing : {":/images/none.svg", ":/images/empty.svg", ":/images/broken.svg"})
        EXPECT_TRUE(ZRQTSvgPainter::renderSvg(failing, blue, QSize(24, 24)).isNull()) << failing;
}

TEST(ZRQTSVGIconDescription, NamesTheFileInTheImagesFolder)
{
    struct Case
    {
        const char* name;
        bool triState;
        int checkState;
        const char* path;
    } cases[] = {
        {"mute", true, 2, ":/images/mute_checked.svg"},
        {"mute", true, 0, ":/images/mute_unchecked.svg"},
        {"mute", true, 1, ":/images/mute_mixed.svg"},
        {"preferences.svg", false, 0, ":/images/preferences.svg"},
        {"preferences.svg", false, 2, ":/images/preferences.svg"},
        {"preferences.png", false, 0, ""},
        {"preferences.SVG", false, 0, ""},
        {".svg", false, 0, ""},
        {"", false, 0, ""},
        {"", true, 0, ""},
    };
    // A tri-state name gets the suffix _checked, _unchecked or _mixed for check states 2, 0 and 1.
    // A plain name must end in lower-case ".svg" and have a stem before it. Anything else,
    // including an empty name, gives an empty path.
    for (const Case& c : cases)
        EXPECT_EQ(QString::fromLatin1(c.path),
                  ZRQTSVGIconDescription(QString::fromLatin1(c.name), c.triState).svgFilePath(c.checkState))
            << c.name << " " << c.checkState;
}

TEST(ZRQTSVGIconDescription, AColourSetForOneStateLeavesTheOthersInTheFilesColours)
{
    TestApplication();
    ZRQTSVGIconDescription description("red_square.svg");
    const QColor blue(0, 0, 255);
    description.setColor(blue, ZRQTSVGIconDescription::Hovered, 0);
    EXPECT_EQ(blue, description.color(ZRQTSVGIconDescription::Hovered, 0));
    // A state with no colour set, and state 7 outside the known states, both return an invalid
    // QColor, which means "use the file's colours".
    EXPECT_FALSE(description.color(ZRQTSVGIconDescription::Normal, 0).isValid());
    EXPECT_FALSE(description.color(7, 0).isValid());

    const auto hovered = description.renderPixmap(QSize(16, 16), false, ZRQTSVGIconDescription::Hovered, 0);
    const auto normal = description.renderPixmap(QSize(16, 16), false, ZRQTSVGIconDescription::Normal, 0);
    ASSERT_TRUE(hovered && normal);
    EXPECT_TRUE(Near(Centre(*hovered), blue));
    EXPECT_TRUE(Near(Centre(*normal), QColor(255, 0, 0)));
    // Passing true as the second argument doubles the pixel size, 16×16 becoming 32×32.
    EXPECT_EQ(QSize(32, 32), description.renderPixmap(QSize(16, 16), true, 2, 0)->size());

    QIcon icon;
    description.addToIcon(icon, QSize(16, 16), false, ZRQTSVGIconDescription::Hovered, 0);
    EXPECT_TRUE(Near(Centre(icon.pixmap(16, 16, QIcon::Disabled)), blue));
    // A default-constructed description has no file and renders nothing.
    EXPECT_FALSE(ZRQTSVGIconDescription().renderPixmap(QSize(16, 16), false, 0, 0));
}

TEST(ZRQTSVGIconDescription, StateForEvent)
{
    struct Case
    {
        QEvent::Type type;
        bool underMouse;
        bool changed;
        int state;
    } cases[] = {
        {QEvent::MouseButtonPress, false, true, 1},      {QEvent::MouseButtonRelease, true, true, 2},
        {QEvent::MouseButtonRelease, false, true, 0},    {QEvent::ScreenChangeInternal, true, true, 2},
        {QEvent::Enter, false, true, 2},                 {QEvent::Leave, true, true, 0},
        {QEvent::MouseMove, true, false, 0},             {QEvent::EnabledChange, true, false, 0},
    };
    for (const Case& c : cases)
    {
        QEvent event(c.type);
        // Press gives 1, Release gives 2 when under the mouse and 0 otherwise, Enter gives 2 and
        // Leave gives 0. Mouse moves and enabled changes report no change.
        const auto [changed, state] = ZRQTSVGIconDescription::stateForEvent(&event, c.underMouse);
        EXPECT_EQ(c.changed, changed) << c.type;
        // state is compared only when a change is reported; for the other rows the test makes no
        // claim about it.
        if (c.changed)
        {
            EXPECT_EQ(c.state, state) << c.type;
        }
    }
}

TEST(ZRQTEventFilter, AnswersOnlyForItsParent)
{
    TestApplication();
    QObject parent;
    QObject other;
    int calls = 0;
    // The callback returns true, which marks the event handled, so sendEvent to the parent returns
    // true.
    auto* filter = new ZRQTEventFilter(&parent, [&](QEvent*) {
        ++calls;
        return true;
    });
    parent.installEventFilter(filter);
    other.installEventFilter(filter);
    QEvent event(QEvent::User);
    EXPECT_TRUE(QCoreApplication::sendEvent(&parent, &event));
    EXPECT_EQ(1, calls);
    QEvent second(QEvent::User);
    QCoreApplication::sendEvent(&other, &second);
    // The same filter installed on another object does not call the callback for that object's
    // events.
    EXPECT_EQ(1, calls);
}

TEST(ZRQTSVGIconButton, FollowsPressReleaseHoverAndDisabledColours)
{
    // Declared before the widget, it is constructed before it and destroyed after it.
    mixora::test::ApplicationFirst application;
    ZRQTSVGIconButton button;
    button.resize(40, 40);
    button.setIconSize(QSize(16, 16));
    EXPECT_TRUE(button.icon().isNull());
    button.setIconDescription(FourColours("red_square.svg"));
    EXPECT_TRUE(Near(IconCentre(button), kNormal));
    EXPECT_EQ(Qt::NoFocus, button.focusPolicy());

    SendMouse(button, QEvent::MouseButtonPress, QPoint(20, 20));
    EXPECT_TRUE(Near(IconCentre(button), kPressed));
    // Sent events do not update WA_UnderMouse, so it is set by hand to choose between hovered and
    // normal after the release.
    button.setAttribute(Qt::WA_UnderMouse, true);
    SendMouse(button, QEvent::MouseButtonRelease, QPoint(20, 20));
    EXPECT_TRUE(Near(IconCentre(button), kHovered));

    SendMouse(button, QEvent::MouseButtonPress, QPoint(20, 20));
    button.setAttribute(Qt::WA_UnderMouse, false);
    // Released away from the button and not under the mouse, the icon returns to normal instead of
    // hovered.
    SendMouse(button, QEvent::MouseButtonRelease, QPoint(60, 60));
    EXPECT_TRUE(Near(IconCentre(button), kNormal));
    Send(button, QEvent::Enter);
    EXPECT_TRUE(Near(IconCentre(button), kHovered));
    Send(button, QEvent::Leave);
    EXPECT_TRUE(Near(IconCentre(button), kNormal));

    // Disabled: the disabled colour, enter and leave ignored.
    button.setEnabled(false);
    // While disabled, Enter and Leave leave the disabled colour in place.
    EXPECT_TRUE(Near(IconCentre(button), kDisabled));
    Send(button, QEvent::Enter);
    EXPECT_TRUE(Near(IconCentre(button), kDisabled));
    Send(button, QEvent::Leave);
    EXPECT_TRUE(Near(IconCentre(button), kDisabled));
    button.setDisabled(false);
    EXPECT_TRUE(Near(IconCentre(button), kNormal));

    // Without a description the fixed icon shows, else nothing.
    QPixmap fixed(16, 16);
    fixed.fill(Qt::magenta);
    button.setFixedIcon(QIcon(fixed));
    // A fixed icon does not replace the description's icon. It shows only once the description is
    // cleared.
    EXPECT_TRUE(Near(IconCentre(button), kNormal));
    button.clearIconDescription();
    EXPECT_TRUE(Near(IconCentre(button), QColor(Qt::magenta)));
}

TEST(ZRQTSVGIconButton, TextThenIconLayoutPlacesBoth)
{
    mixora::test::ApplicationFirst application;
    ZRQTSVGIconButton button;
    button.resize(100, 20);
    button.setIconSize(QSize(16, 16));
    button.setIconDescription(FourColours("red_square.svg"));
    button.setText(QStringLiteral("MMMM"));
    // Layout 2 puts the text first and the icon at the right edge: with a 100-pixel width and a
    // 16-pixel icon, the icon takes x 84 to 99 and the text is centred in the first 84 pixels.
    button.iconTextLayout = 2;
    const QImage image = button.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(QSize(100, 20), image.size());

    // The icon fills (84, 0, 16, 16) and nothing below it.
    for (int y = 0; y < 16; y += 3)
        for (int x = 84; x < 100; x += 3)
            ASSERT_TRUE(Near(image.pixel(x, y), kNormal)) << x << "," << y;
    // Row 18 lies below the 16-pixel icon. The loose tolerance of 60 ensures not even a faint
    // green reaches it.
    for (int x = 84; x < 100; ++x)
        EXPECT_FALSE(Near(image.pixel(x, 18), kNormal, 60)) << x;

    // The text, in the normal colour, is centred in (0, 0, 84, 20).
    int count = 0;
    long sum = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 84; ++x)
            if (Near(image.pixel(x, y), kNormal, 60))
            {
                ++count;
                sum += x;
            }
    ASSERT_GT(count, 0);
    EXPECT_NEAR(42.0, static_cast<double>(sum) / count, 3.0);
}

namespace
{

// Full opacity as the effect itself judges it: the effect ignores a change
// smaller than Qt's fuzzy comparison, so a fade whose next-to-last step came
// within that of 1 ends there rather than at exactly 1.
bool FullyOpaque(const QGraphicsOpacityEffect* effect)
{
    return qFuzzyCompare(effect->opacity(), 1.0);
}

} // namespace

TEST(ZRQTSVGIconButton, HidingFadesOutBeforeTheButtonHides)
{
    mixora::test::ApplicationFirst application;
    ZRQTSVGIconButton button;
    button.fadeOnVisibilityChange = true;
    button.show();
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(button.graphicsEffect());
    ASSERT_NE(nullptr, effect);
    EXPECT_TRUE(button.isVisible());
    ASSERT_TRUE(RunLoopUntil([&] { return FullyOpaque(effect); }));

    button.hide();
    // hide() does not hide at once when fading is on. The button stays visible while the opacity
    // falls.
    EXPECT_TRUE(button.isVisible());
    ASSERT_TRUE(RunLoopUntil([&] { return effect->opacity() < 0.9; }));
    EXPECT_TRUE(button.isVisible());

    // Shown again during the fade: from the current opacity back to 1.
    const double reached = effect->opacity();
    button.show();
    EXPECT_TRUE(button.isVisible());
    // Showing again continues from the reached opacity instead of jumping to 1. The 0.05 allows
    // for an animation step between the read and show().
    EXPECT_LE(effect->opacity(), reached + 0.05);
    ASSERT_TRUE(RunLoopUntil([&] { return FullyOpaque(effect); }));
    EXPECT_TRUE(button.isVisible());

    button.hide();
    ASSERT_TRUE(RunLoopUntil([&] { return !button.isVisible(); }));
    // Once the fade-out ends the button is hidden and the opacity is exactly 0.
    EXPECT_EQ(0.0, effect->opacity());

    // Without the fade the change is immediate.
    button.fadeOnVisibilityChange = false;
    button.show();
    EXPECT_TRUE(button.isVisible());
    button.hide();
    EXPECT_FALSE(button.isVisible());
}

TEST(ZRQTSVGIconCheckbox, ShowsTheFileOfItsCheckStateAndIgnoresPartial)
{
    mixora::test::ApplicationFirst application;
    ZRQTSVGIconCheckbox box;
    box.setIconSize(QSize(16, 16));
    box.setIconDescription(ZRQTSVGIconDescription("mute", true));
    const QColor red(255, 0, 0);
    const QColor green(0, 255, 0);
    // The "mute" files fill red when unchecked and green when checked.
    EXPECT_TRUE(Near(IconCentre(box), red));

    box.setCheckState(Qt::Checked);
    EXPECT_EQ(Qt::Checked, box.checkState());
    EXPECT_TRUE(Near(IconCentre(box), green));
    box.setCheckState(Qt::PartiallyChecked);
    // A partially checked state is refused, so the box stays checked with the checked file.
    EXPECT_EQ(Qt::Checked, box.checkState());
    EXPECT_TRUE(Near(IconCentre(box), green));

    // A click goes through the next check state.
    box.resize(20, 20);
    box.click();
    // A click from checked goes to unchecked, not to the partial state.
    EXPECT_EQ(Qt::Unchecked, box.checkState());
    EXPECT_TRUE(Near(IconCentre(box), red));
    box.setChecked(true);
    EXPECT_TRUE(Near(IconCentre(box), green));

    // A colour for disabled and checked; enter is ignored while disabled.
    ZRQTSVGIconDescription coloured("mute", true);
    // Colours are given only for check state 2, the checked state the box is in now.
    coloured.setColor(kDisabled, ZRQTSVGIconDescription::Disabled, 2);
    coloured.setColor(kHovered, ZRQTSVGIconDescription::Hovered, 2);
    box.setIconDescription(coloured);
    Send(box, QEvent::Enter);
    EXPECT_TRUE(Near(IconCentre(box), kHovered));
    box.setEnabled(false);
    EXPECT_TRUE(Near(IconCentre(box), kDisabled));
    Send(box, QEvent::Enter);
    EXPECT_TRUE(Near(IconCentre(box), kDisabled));
}
