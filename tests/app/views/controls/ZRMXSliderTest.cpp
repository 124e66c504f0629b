/*
 * Tests a volume fader built on a tooltip slider, and the bubble label that shows its value. A
 * Fader helper puts one slider in an exposed window with a "<value> %" text function. It also
 * computes the handle rectangle through the style and rests the mouse by sending a tool-tip event.
 * The tests press, drag, use keys and the wheel, or send a leave event, then check the bubble's
 * visibility, text and position against the slider's global origin. Other tests pin down the
 * handle sizes, groove colours, knob image paths, the full style sheet at pixel ratio 1 and 2, and
 * the bubble label's alignment, size and painted shape.
 */
#include "ZRMXSliderTooltipLabel.h"
#include "ZRMXTooltipSlider.h"
#include "ZRMXVolumeSlider.h"

#include "support/GuiApplication.h"
#include "support/UserInput.h"

#include <QFile>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>

namespace
{

using mixora::apptest::GuiApplicationFirst;

// A window with one fader as the strips hold them, its bubble showing
// "<value> %".
struct Fader
{
    // Each Fader holds its own application object and window, so the loops below build a fresh one
    // per case and nothing carries over between cases.
    explicit Fader(Qt::Orientation orientation)
    {
        window = std::make_unique<QWidget>();
        slider = new ZRMXVolumeSlider(window.get());
        slider->setOrientation(orientation);
        slider->setRange(0, 100);
        // Without a text function the slider fills in no bubble text, as
        // NoBubbleWithoutATextFunction shows.
        slider->setTooltipTextFunction([](ZRMXTooltipSlider*, int value) { return QStringLiteral("%1 %").arg(value); });
        if (orientation == Qt::Horizontal)
            slider->setGeometry(40, 60, 200, 30);
        else
            slider->setGeometry(40, 60, 40, 200);
        window->resize(320, 320);
        window->move(100, 100);
        window->show();
        // Waiting for exposure makes mapToGlobal, the bubble's global placement and the grabs
        // reflect a window the platform has shown.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    ZRMXSliderTooltipLabel* bubble() const { return slider->tooltipLabel(); }
    QPoint sliderOrigin() const { return slider->mapToGlobal(QPoint(0, 0)); }
    QRect handle() const
    {
        // The option is filled from the slider's own state, so the style returns the same handle
        // rectangle it paints, in slider coordinates; tests press and click at its centre.
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = slider->orientation();
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = slider->sliderPosition();
        option.sliderValue = slider->value();
        option.subControls = QStyle::SC_SliderHandle | QStyle::SC_SliderGroove;
        return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
    }
    // Rests the mouse on the slider: Qt's tool-tip event.
    void rest()
    {
        // A ToolTip help event is what Qt sends when the mouse rests on a widget; sending it
        // directly acts at once, with no real hover or delay.
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), slider->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(slider, &help);
    }

    GuiApplicationFirst application;
    std::unique_ptr<QWidget> window;
    ZRMXVolumeSlider* slider = nullptr;
};

TEST(ZRMXVolumeSlider, HandleSizesByOrientation)
{
    GuiApplicationFirst application;
    ZRMXVolumeSlider slider;
    // The volume fader's handle is 8 x 20 when horizontal and 24 x 18 when vertical, while the
    // plain tooltip slider is 16 x 16 at its default orientation.
    slider.setOrientation(Qt::Horizontal);
    EXPECT_EQ(8, slider.handleWidth());
    EXPECT_EQ(20, slider.handleHeight());
    slider.setOrientation(Qt::Vertical);
    EXPECT_EQ(24, slider.handleWidth());
    EXPECT_EQ(18, slider.handleHeight());
    ZRMXTooltipSlider plain;
    EXPECT_EQ(16, plain.handleWidth());
    EXPECT_EQ(16, plain.handleHeight());
}

TEST(ZRMXVolumeSlider, BubbleArrowFollowsTheHandleFromLowestToHighest)
{
    const struct
    {
        Qt::Orientation orientation;
        int value;
    } cases[] = {{Qt::Horizontal, 0}, {Qt::Horizontal, 100}, {Qt::Vertical, 0}, {Qt::Vertical, 100}};
    for (const auto& c : cases)
    {
        Fader fader(c.orientation);
        fader.slider->setValue(c.value);
        fader.rest();
        ASSERT_TRUE(fader.bubble()->isVisible());
        EXPECT_EQ(QStringLiteral("%1 %").arg(c.value), fader.bubble()->text());
        const QRect bubble = fader.bubble()->geometry();
        const QPoint origin = fader.sliderOrigin();
        if (c.orientation == Qt::Horizontal)
        {
            EXPECT_EQ(1, fader.bubble()->arrowSide());
            // The arrow's tip, at the bottom middle of the bubble, points at
            // the middle of the 8 px knob: 0 px into the groove at 0, the
            // groove's length less 12 at 100.
            const int tip = bubble.x() + bubble.width() / 2 - origin.x();
            // Trace for the 200 px slider: at 0 the tip is 4 px from the slider's left edge, half
            // the 8 px knob; at 100 it is 200 - 12 + 4 = 192.
            EXPECT_EQ(c.value == 0 ? 4 : 200 - 12 + 4, tip) << c.value;
            // The bubble's top is 16 px above the slider's top, with arrow side 1 at its bottom
            // facing down onto the slider.
            EXPECT_EQ(origin.y() - 16, bubble.y());
        }
        else
        {
            EXPECT_EQ(2, fader.bubble()->arrowSide());
            // Right of the fader by 4 px, its top level with the handle: at
            // the bottom for 0, at the top for 100.
            EXPECT_EQ(origin.x() + 40 + 4, bubble.x());
            // For the 40 px wide, 200 px tall fader, the bubble's left edge is at origin.x() + 44;
            // at 0 its top is 188 px below the slider's top, and at 100 it is 3 px above it.
            EXPECT_EQ(c.value == 0 ? origin.y() + 200 - 12 : origin.y() - 3, bubble.y()) << c.value;
        }
    }
}

TEST(ZRMXVolumeSlider, DraggingShowsTheValueAndReleaseHidesIt)
{
    Fader fader(Qt::Horizontal);
    fader.slider->setValue(50);
    // Pressing on the handle itself starts a drag from 50 rather than a jump, and the bubble
    // appears at once.
    const QPoint start = fader.handle().center();
    QTest::mousePress(fader.slider, Qt::LeftButton, {}, start);
    ASSERT_TRUE(fader.bubble()->isVisible());
    EXPECT_EQ(QStringLiteral("50 %"), fader.bubble()->text());

    const int before = fader.bubble()->x();
    // Moving 40 px right drags the value up; the bubble text follows the new value and the bubble
    // moves right with the handle.
    QTest::mouseMove(fader.slider, start + QPoint(40, 0));
    EXPECT_GT(fader.slider->value(), 50);
    EXPECT_EQ(QStringLiteral("%1 %").arg(fader.slider->value()), fader.bubble()->text());
    EXPECT_GT(fader.bubble()->x(), before);
    EXPECT_TRUE(fader.bubble()->isVisible());

    // Release ends the drag and hides the bubble, even though the mouse is still over the slider.
    QTest::mouseRelease(fader.slider, Qt::LeftButton, {}, start + QPoint(40, 0));
    EXPECT_FALSE(fader.bubble()->isVisible());
}

TEST(ZRMXVolumeSlider, PressBesideTheHandleJumpsAndShowsTheNewValue)
{
    Fader fader(Qt::Horizontal);
    fader.slider->setValue(0);
    QSignalSpy moved(fader.slider, &QAbstractSlider::valueChanged);
    // (150, 15) is three quarters of the way along the 200 px slider and beside the handle at 0;
    // exactly one valueChanged shows the handle jumps there in one step.
    QTest::mousePress(fader.slider, Qt::LeftButton, {}, QPoint(150, 15));
    EXPECT_EQ(1, moved.count());
    EXPECT_GT(fader.slider->value(), 60);
    EXPECT_TRUE(fader.bubble()->isVisible());
    EXPECT_EQ(QStringLiteral("%1 %").arg(fader.slider->value()), fader.bubble()->text());
    QTest::mouseRelease(fader.slider, Qt::LeftButton, {}, QPoint(150, 15));
}

TEST(ZRMXVolumeSlider, KeysMoveTheFaderAndTheShownBubbleFollows)
{
    Fader fader(Qt::Vertical);
    fader.slider->setValue(40);
    // Focus comes with a click.
    QTest::mouseClick(fader.slider, Qt::LeftButton, {}, fader.handle().center());
    ASSERT_TRUE(fader.slider->hasFocus());
    const int start = fader.slider->value();
    fader.rest();
    const int before = fader.bubble()->y();
    // Key_Up raises a vertical fader by one, from start to start + 1; the shown bubble takes the
    // new text and does not move down, since higher values sit higher on a vertical fader.
    QTest::keyClick(fader.slider, Qt::Key_Up);
    EXPECT_EQ(start + 1, fader.slider->value());
    EXPECT_TRUE(fader.bubble()->isVisible());
    EXPECT_EQ(QStringLiteral("%1 %").arg(start + 1), fader.bubble()->text());
    EXPECT_LE(fader.bubble()->y(), before);
}

TEST(ZRMXVolumeSlider, LeaveWheelAndDoubleClickHideTheBubble)
{
    const struct
    {
        const char* name;
        // Each case holds an action that must hide the bubble on a fader whose bubble is shown.
        std::function<void(Fader&)> act;
    } cases[] = {
        {"leave",
         [](Fader& f)
         {
             QEvent leave(QEvent::Leave);
             QApplication::sendEvent(f.slider, &leave);
         }},
        {"double-click", [](Fader& f) { QTest::mouseDClick(f.slider, Qt::LeftButton, {}, f.handle().center()); }},
        {"wheel",
         [](Fader& f)
         {
             const QPoint at = f.handle().center();
             // One wheel notch, 120 in angleDelta, aimed at the handle.
             QWheelEvent wheel(at, f.slider->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                               Qt::NoScrollPhase, false);
             QApplication::sendEvent(f.slider, &wheel);
         }},
    };
    for (const auto& c : cases)
    {
        // A new fader per case, so the bubble one case hides does not affect the next.
        Fader fader(Qt::Horizontal);
        fader.slider->setValue(30);
        fader.rest();
        ASSERT_TRUE(fader.bubble()->isVisible()) << c.name;
        c.act(fader);
        EXPECT_FALSE(fader.bubble()->isVisible()) << c.name;
    }
}

// Counts the wheel events that reach it.
class WheelCounter : public QWidget
{
public:
    int wheels = 0;

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        // Accepting stops the event here; the count tells whether any wheel event reached this
        // widget.
        ++wheels;
        event->accept();
    }
};

TEST(ZRMXVolumeSlider, WheelNeitherMovesTheFaderNorReachesItsParent)
{
    GuiApplicationFirst application;
    WheelCounter parent;
    auto* slider = new ZRMXVolumeSlider(&parent);
    slider->setRange(0, 100);
    slider->setValue(40);
    slider->setGeometry(0, 0, 200, 30);
    parent.show();
    // Two notches over the fader, sent to it directly. Unaccepted wheel events propagate to the
    // parent, so a zero count shows the slider took the event, while its value stayed at 40.
    QWheelEvent wheel(QPointF(100, 15), slider->mapToGlobal(QPoint(100, 15)), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(slider, &wheel);
    EXPECT_EQ(40, slider->value());
    EXPECT_EQ(0, parent.wheels);
}

TEST(ZRMXVolumeSlider, NoBubbleWithoutATextFunction)
{
    GuiApplicationFirst application;
    QWidget window;
    auto* slider = new ZRMXVolumeSlider(&window);
    slider->setGeometry(0, 0, 200, 30);
    window.show();
    // No text function was set, so pressing does not show the bubble at all.
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(100, 15));
    EXPECT_FALSE(slider->tooltipLabel()->isVisible());
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(100, 15));
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), slider->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(slider, &help);
    // The resting mouse shows the (empty) bubble only through the text
    // function: without one nothing is filled in.
    EXPECT_TRUE(slider->tooltipLabel()->text().isEmpty());
}

// The colour under a point of a fader's grab.
QColor ColorAt(QWidget* widget, QPoint at)
{
    // Reads the grab's image, whose pixel coordinates equal widget coordinates only at pixel ratio
    // 1.
    return widget->grab().toImage().pixelColor(at);
}

TEST(ZRMXVolumeSlider, GrooveFillsBelowTheHandleAndGreysWhenDisabled)
{
    // Vertical faders fill from the bottom: the filled point is low at y 170, and the track point
    // is high at y 30.
    const struct
    {
        Qt::Orientation orientation;
        QPoint filled; // between the minimum and the handle
        QPoint track;  // between the handle and the maximum
    } cases[] = {
        {Qt::Horizontal, QPoint(30, 15), QPoint(170, 15)},
        {Qt::Vertical, QPoint(20, 170), QPoint(20, 30)},
    };
    for (const auto& c : cases)
    {
        Fader fader(c.orientation);
        fader.slider->setValue(50);
        // At 50 the handle is in the middle. The filled side is #646464, rgb(100, 100, 100), and
        // the rest is black, matching the sub-page and add-page colours in the full sheet below.
        EXPECT_EQ(QColor(100, 100, 100), ColorAt(fader.slider, c.filled)) << c.orientation;
        EXPECT_EQ(QColor(0, 0, 0), ColorAt(fader.slider, c.track)) << c.orientation;
        // When disabled, both sides take #3c3c3c, rgb(60, 60, 60).
        fader.slider->setEnabled(false);
        EXPECT_EQ(QColor(60, 60, 60), ColorAt(fader.slider, c.filled)) << c.orientation;
        EXPECT_EQ(QColor(60, 60, 60), ColorAt(fader.slider, c.track)) << c.orientation;
    }
}

// Under QT_SCALE_FACTOR=2 too.
TEST(ZRMXVolumeSliderPixelRatio, KnobImagesForTheOrientationStateAndRatio)
{
    GuiApplicationFirst application;
    ZRMXVolumeSlider slider;
    // A ratio above 1 decides whether the "@2x" knob names are expected.
    const bool high = slider.devicePixelRatio() > 1;
    // When the run sets QT_SCALE_FACTOR to 2, the ratio must be high, or only the ratio-1 names
    // would ever be checked.
    if (qEnvironmentVariable("QT_SCALE_FACTOR") == QLatin1String("2"))
    {
        EXPECT_TRUE(high);
    }
    // The expected suffix has a backslash before the @, the form written into the sheet's url();
    // the file is loaded later with the backslash removed.
    const QString hi = high ? QStringLiteral("\\@2x") : QString();
    const struct
    {
        Qt::Orientation orientation;
        const char* base;
    } cases[] = {{Qt::Horizontal, "sliderKnob_horizontal"}, {Qt::Vertical, "sliderKnob_vertical"}};
    for (const auto& c : cases)
    {
        slider.setOrientation(c.orientation);
        // At ratio 2, for example, this gives ":/images/sliderKnob_horizontal\@2x.png", and the
        // grey name inserts "_grey" before the suffix.
        const QString normal = QStringLiteral(":/images/") + QLatin1String(c.base) + hi + QStringLiteral(".png");
        const QString grey =
            QStringLiteral(":/images/") + QLatin1String(c.base) + QStringLiteral("_grey") + hi + QStringLiteral(".png");
        // handleImagePath(true) gives the grey image used when disabled.
        EXPECT_EQ(normal, slider.handleImagePath(false));
        EXPECT_EQ(grey, slider.handleImagePath(true));
        // The sheet for the orientation names both knobs.
        const QString sheet = slider.styleSheet();
        EXPECT_TRUE(sheet.contains(QStringLiteral("image: url(\"") + normal + QStringLiteral("\")")));
        EXPECT_TRUE(sheet.contains(QStringLiteral("image: url(\"") + grey + QStringLiteral("\")")));
        // Each declaration starts with a tab, and the sheet carries the current orientation's
        // sizes, for example "width: 8px;" and "height: 20px;" for a horizontal fader.
        EXPECT_TRUE(sheet.contains(QStringLiteral("\twidth: %1px;").arg(slider.handleWidth())));
        EXPECT_TRUE(sheet.contains(QStringLiteral("\theight: %1px;").arg(slider.handleHeight())));
    }
}

TEST(ZRMXVolumeSliderPixelRatio, TheSheetLoadsTheKnobImage)
{
    // Skipped when the resources are not linked in, since the check needs the real knob image.
    if (!QFile::exists(QStringLiteral(":/images/sliderKnob_horizontal.png")))
        GTEST_SKIP() << "the program's images are not in this build";
    Fader fader(Qt::Horizontal);
    fader.slider->setValue(50);
    // The knob is drawn over the groove's white line at the handle.
    const QImage picture = fader.slider->grab().toImage();
    const QRect handle = fader.handle();
    // The grab is in device pixels, so the handle's centre in widget coordinates is scaled by the
    // pixel ratio.
    const QPoint centre = handle.center() * fader.slider->devicePixelRatio();
    // The pixel at the handle is neither the groove's white nor transparent, so the knob image was
    // drawn over the groove.
    EXPECT_NE(QColor(Qt::white), picture.pixelColor(centre));
    EXPECT_NE(0, picture.pixelColor(centre).alpha());
}

namespace
{

// Pixmaps at the screen's pixel ratio while it lives, as the program draws
// them (its start sets the attribute): a "@2x" image is drawn pixel for
// pixel.
struct HighDpiPixmaps
{
    // Turns the attribute on for this object's lifetime.
    HighDpiPixmaps() { QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps); }
    // Puts back whatever value the attribute had before.
    ~HighDpiPixmaps() { QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, before); }
    // Default member initializers run before the constructor body, so this reads the attribute
    // before the constructor changes it.
    const bool before = QCoreApplication::testAttribute(Qt::AA_UseHighDpiPixmaps);
};

// A fader that hands out the style options it is painted with.
struct PaintedFader : ZRMXVolumeSlider
{
    using ZRMXVolumeSlider::initStyleOption;
    using ZRMXVolumeSlider::ZRMXVolumeSlider;
};

} // namespace

// The knob is whole at both ends of the travel: every opaque pixel of the
// knob image shows in the fader as the image has it, for faders as the
// channel strips hold them (vertical, 20 px wide) and as the microphone
// panel holds them (horizontal, 26 px high), enabled and disabled, and
// under QT_SCALE_FACTOR=2 with the "@2x" images.
TEST(ZRMXVolumeSliderPixelRatio, TheKnobIsWholeAtBothEndsOfTheTravel)
{
    if (!QFile::exists(QStringLiteral(":/images/sliderKnob_vertical.png")))
        GTEST_SKIP() << "the program's images are not in this build";
    GuiApplicationFirst application;
    // Held for the whole test, so every fader below draws with high-DPI pixmaps.
    const HighDpiPixmaps asTheProgramDraws;
    const struct
    {
        Qt::Orientation orientation;
        QSize size;
    } cases[] = {{Qt::Vertical, {20, 160}}, {Qt::Horizontal, {200, 26}}};
    for (const auto& c : cases)
    {
        for (const bool enabled : {true, false})
        {
            for (const int value : {0, 100})
            {
                // Two orientations, enabled and disabled, at 0 and 100 give eight cases; the trace
                // names the one that fails.
                SCOPED_TRACE(testing::Message() << (c.orientation == Qt::Vertical ? "vertical" : "horizontal")
                                                << (enabled ? "" : ", disabled") << ", at " << value);
                QWidget window;
                auto* slider = new PaintedFader(&window);
                slider->setOrientation(c.orientation);
                slider->setRange(0, 100);
                slider->setValue(value);
                slider->setEnabled(enabled);
                slider->setGeometry(QRect(QPoint(30, 30), c.size));
                window.resize(c.size + QSize(60, 60));
                window.show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

                // The slider hands out "\@2x" for the sheet, but QImage needs the plain file name.
                const QString path =
                    slider->handleImagePath(!enabled).replace(QLatin1String("\\@2x"), QLatin1String("@2x"));
                const QImage knob = QImage(path).convertToFormat(QImage::Format_ARGB32);
                ASSERT_FALSE(knob.isNull()) << path.toStdString();
                // The ratio comes from the file name and must equal the fader's pixel ratio, or
                // the knob would be scaled and could not match pixel for pixel.
                const int ratio = path.contains(QLatin1String("@2x")) ? 2 : 1;
                ASSERT_EQ(ratio, static_cast<int>(slider->devicePixelRatio()));

                // Drawn in the middle of the handle's rectangle, at its size.
                QStyleOptionSlider option;
                // initStyleOption, made public by PaintedFader, fills the option the way the fader
                // paints, so this handle rectangle matches the drawn one.
                slider->initStyleOption(&option);
                const QRect handle =
                    slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
                // The knob is centred in the handle at its logical size, the image size divided by
                // the ratio; for example, a 48 x 36 image at ratio 2 takes 24 x 18.
                const QRect placed = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, knob.size() / ratio, handle);

                const QImage shot = slider->grab().toImage().convertToFormat(QImage::Format_ARGB32);
                int opaque = 0;
                int shown = 0;
                for (int y = 0; y < knob.height(); ++y)
                {
                    for (int x = 0; x < knob.width(); ++x)
                    {
                        // Only fully opaque knob pixels are compared, since blended edges also
                        // carry what lies beneath them.
                        if (qAlpha(knob.pixel(x, y)) < 255)
                            continue;
                        ++opaque;
                        // The logical top-left is scaled to device pixels, then the knob pixel's
                        // offset is added in device pixels.
                        const QPoint at = placed.topLeft() * ratio + QPoint(x, y);
                        // A pixel that falls outside the grab counts as not shown, so a knob cut
                        // off at either end of the travel fails.
                        if (shot.rect().contains(at) && shot.pixel(at) == knob.pixel(x, y))
                            ++shown;
                    }
                }
                // A knob with no opaque pixels would pass the equality with nothing compared, so
                // at least one is required.
                EXPECT_GT(opaque, 0);
                EXPECT_EQ(opaque, shown) << "of the knob's opaque pixels";
            }
        }
    }
}

TEST(ZRMXVolumeSlider, FullSheetForAHorizontalFader)
{
    GuiApplicationFirst application;
    ZRMXVolumeSlider slider;
    // The expected string holds the ratio-1 image names, so other ratios skip.
    if (slider.devicePixelRatio() > 1)
        GTEST_SKIP() << "written for pixel ratio 1";
    slider.setOrientation(Qt::Horizontal);
    // The sheet is compared whole, so rule order, tabs and spaces all count. Horizontal sub-page
    // and vertical add-page take #646464, and the groove test shows each lands between the minimum
    // and the handle.
    EXPECT_EQ(QStringLiteral(
                  "QSlider::groove:horizontal {\tbackground: white;\theight: 4px;\tmargin: 0px 0px 0px 0px;}"
                  "QSlider::handle:horizontal {\timage: url(\":/images/sliderKnob_horizontal.png\");\twidth: "
                  "8px;\tmargin: -13px 0px;}QSlider::handle:horizontal:disabled {\timage: "
                  "url(\":/images/sliderKnob_horizontal_grey.png\");\twidth: 8px;\tmargin: -13px "
                  "0px;}QSlider::add-page:horizontal { background: #000000 }QSlider::add-page:horizontal:disabled { "
                  "background: #3c3c3c }QSlider::sub-page:horizontal { background: #646464 "
                  "}QSlider::sub-page:horizontal:disabled { background: #3c3c3c }QSlider::groove:vertical "
                  "{\tbackground: white;\twidth: 4px;\tmargin: -4px 0px -8px 0px;}QSlider::handle:vertical {\timage: "
                  "url(\":/images/sliderKnob_horizontal.png\");\theight: 20px;\tmargin: 0px "
                  "-12px;}QSlider::handle:vertical:disabled {\timage: "
                  "url(\":/images/sliderKnob_horizontal_grey.png\");\theight: 20px;\tmargin: 0px "
                  "-12px;}QSlider::add-page:vertical { background: #646464 }QSlider::add-page:vertical:disabled { "
                  "background: #3c3c3c }QSlider::sub-page:vertical { background: #000000 "
                  "}QSlider::sub-page:vertical:disabled { background: #3c3c3c }"),
              slider.styleSheet());
}

TEST(ZRMXSliderTooltipLabel, ArrowSideSetsAlignmentAndRoom)
{
    GuiApplicationFirst application;
    ZRMXSliderTooltipLabel label;
    label.setText(QStringLiteral("100 %"));
    // A new label has arrow side 1: text centred at the bottom, indented 6.
    EXPECT_EQ(1, label.arrowSide());
    EXPECT_EQ(Qt::AlignHCenter | Qt::AlignBottom, label.alignment());
    EXPECT_EQ(6, label.indent());
    // A label of the same text and alignment, plus room for the arrow.
    QLabel plain;
    plain.setText(label.text());
    plain.setAlignment(label.alignment());
    plain.setIndent(label.indent());
    // Against a plain QLabel with the same text, alignment and indent, side 1 adds 4 px across and
    // 2 px down to the size hint.
    EXPECT_EQ(plain.sizeHint() + QSize(4, 2), label.sizeHint());

    // Side 2 aligns the text left and vertically centred, with indent 8, and adds 4 x 4.
    label.setArrowSide(2);
    EXPECT_EQ(Qt::AlignLeft | Qt::AlignVCenter, label.alignment());
    EXPECT_EQ(8, label.indent());
    plain.setAlignment(label.alignment());
    plain.setIndent(label.indent());
    EXPECT_EQ(plain.sizeHint() + QSize(4, 4), label.sizeHint());
    // A frameless tool-tip window with a translucent background, so only the painted body and
    // arrow show.
    EXPECT_TRUE(label.windowFlags().testFlag(Qt::ToolTip));
    EXPECT_TRUE(label.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(label.testAttribute(Qt::WA_TranslucentBackground));

    // The unlisted side 7 is stored as given and gets the same alignment as side 2.
    label.setArrowSide(7);
    EXPECT_EQ(7, label.arrowSide());
    EXPECT_EQ(Qt::AlignLeft | Qt::AlignVCenter, label.alignment());
}

TEST(ZRMXSliderTooltipLabel, PaintsTheDarkBodyWithItsArrow)
{
    GuiApplicationFirst application;
    for (const int side : {1, 2})
    {
        ZRMXSliderTooltipLabel label;
        label.setArrowSide(side);
        label.setText(QStringLiteral("55 %"));
        // At 60 x 30, side 1 puts the arrow at the bottom centre and side 2 at the left middle, as
        // the sample points below show.
        label.resize(60, 30);
        const QImage picture = label.grab().toImage();
        // The body's corners away from the text; the arrow's tip, 2 px from
        // its point; the empty band beside the arrow.
        const QPoint body = side == 1 ? QPoint(2, 2) : QPoint(57, 2);
        const QPoint tip = side == 1 ? QPoint(29, 26) : QPoint(2, 15);
        const QPoint empty = side == 1 ? QPoint(2, 28) : QPoint(1, 2);
        // Where the arrow's base overlaps the body: filled, no hole.
        const QPoint overlap = side == 1 ? QPoint(29, 24) : QPoint(5, 14);
        EXPECT_EQ(QColor(60, 60, 60), picture.pixelColor(body)) << side;
        EXPECT_EQ(QColor(60, 60, 60), picture.pixelColor(overlap)) << side;
        EXPECT_GT(picture.pixelColor(tip).alpha(), 200) << side;
        // Fully transparent beside the arrow, where the translucent background lets nothing paint.
        EXPECT_EQ(0, picture.pixelColor(empty).alpha()) << side;
    }
}

} // namespace
