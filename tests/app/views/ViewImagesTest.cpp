// The views' images under ":/images", opened through Qt as the views open
// them: SVG icons by the SVG renderer (also through the per-check-state
// names of the icon descriptions), PNG pictures with their "@2x" variants,
// and the GIF animations with their frames, delays and loop counts.

#include "ZRMXViewResources.h"
#include "ZRQTSVGIconDescription.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QMovie>
#include <QPainter>
#include <QPixmap>
#include <QSet>
#include <QSvgRenderer>
#include <gtest/gtest.h>
#include <vector>

namespace
{

void Application()
{
    static int argc = 1;
    static char name[] = "view-images-tests";
    static char* argv[] = {name, nullptr};
    // Another test of this program may have made the application already.
    static QCoreApplication* application =
        QCoreApplication::instance() != nullptr ? QCoreApplication::instance() : new QApplication(argc, argv);
    (void)application;
    ZRMXLoadViewResources();
}

QString ImagePath(const char* name)
{
    return QStringLiteral(":/images/") + QLatin1String(name);
}

struct SvgCase
{
    const char* name;
    int size; // width and height, the icon's own size in pixels
};

// Every SVG file the views name, with the size the views show it at.
const std::vector<SvgCase> kSvgImages = {
    {"preferences.svg", 16},
    {"winSoundSettings.svg", 16},
    {"popoverDown.svg", 16},
    {"removeDevice.svg", 16},
    {"hear.svg", 16},
    {"inputs-system.svg", 16},
    {"inputs-music.svg", 16},
    {"inputs-browser.svg", 16},
    {"inputs-voicechat.svg", 16},
    {"inputs-soundeffect.svg", 16},
    {"inputs-game.svg", 16},
    {"inputs-aux.svg", 16},
    {"inputs-mic.svg", 16},
    {"inputs-mic-muted.svg", 16},
    {"icons-16-x-16-inputs-aux.svg", 16},
    {"icons-16-x-16-inputs-mic.svg", 16},
    {"icons-16-x-16-inputs-system.svg", 16},
    {"inputDevice_virtual.svg", 16},
    {"icons-24-x-24-outputs-device.svg", 24},
    {"monitorOutputPopover_speakers.svg", 24},
    {"output-stream.svg", 24},
    {"muteLocal_unchecked.svg", 24},
    {"muteLocal_checked.svg", 24},
    {"muteStream_unchecked.svg", 24},
    {"muteStream_checked.svg", 24},
    {"linkChannel_unchecked.svg", 16},
    {"linkChannel_checked.svg", 16},
    {"vol-empty_unchecked.svg", 24},
    {"vol-empty_checked.svg", 24},
    {"vol-less_unchecked.svg", 24},
    {"vol-less_checked.svg", 24},
    {"vol-medium_unchecked.svg", 24},
    {"vol-medium_checked.svg", 24},
    {"vol-full-filled_unchecked.svg", 24},
    {"vol-full-filled_checked.svg", 24},
    {"channelWarning.svg", 24},
    {"directionalPattern_omnidirectional.svg", 19},
    {"directionalPattern_cardioid.svg", 19},
    {"directionalPattern_bidirectional.svg", 19},
    {"addDevice.svg", 25},
    {"check_white.svg", 16},
    {"alert.svg", 48},
    {"alert_information.svg", 48},
    {"alert_warning.svg", 48},
    {"alert_error.svg", 48},
    {"alert_question.svg", 48},
    {"waveForm.svg", 48},
    {"wizard_left.svg", 16},
    {"wizard_right.svg", 16},
    {"OBS.svg", 26},
    {"StreamlabsOBS.svg", 26},
    {"XSplitBroadcaster.svg", 26},
    {"TwitchStudio.svg", 26},
};

struct PngCase
{
    const char* name; // without ".png"
    QSize size;       // at ratio 1; the "@2x" file is twice as large
};

const std::vector<PngCase> kPngImages = {
    {"sliderKnob_vertical", {24, 18}},  {"sliderKnob_vertical_grey", {24, 18}},
    {"sliderKnob_horizontal", {8, 20}}, {"sliderKnob_horizontal_grey", {8, 20}},
    {"menuArrow_active", {11, 11}},     {"menuArrow_selected", {11, 11}},
    {"checkmark_active", {11, 11}},     {"checkmark_selected", {11, 11}},
    {"microphone", {445, 331}},         {"MissionComplete", {256, 256}},
    {"wizard_welcome_win", {457, 352}}, {"windows_route_app_audio", {363, 242}},
};

struct GifCase
{
    const char* name;
    QSize size;
    int frames;
    int delay;     // milliseconds, every frame
    int loopCount; // as Qt reports it: 0 plays once (no loop block), -1 for ever
};

const std::vector<GifCase> kGifImages = {
    {"loadingEngineAnimation.gif", {162, 110}, 64, 100, 0},
    {"wizard-highlight-rgb255255255-48.gif", {48, 48}, 38, 40, -1},
    {"wizard-highlight-rgb292929-48.gif", {48, 48}, 38, 40, -1},
    {"wizard-highlight-rgb414141-48.gif", {48, 48}, 38, 40, -1},
};

// The SVG rendered at its own size times the factor, unpremultiplied.
QImage RenderSvg(QSvgRenderer& renderer, int factor)
{
    QImage image(renderer.defaultSize() * factor, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(image.size())));
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

TEST(ViewImages, EverySvgRendersAtItsSizeInOneColourWithItsMarksAsHoles)
{
    Application();
    for (const SvgCase& svg : kSvgImages)
    {
        SCOPED_TRACE(svg.name);
        QSvgRenderer renderer(ImagePath(svg.name));
        ASSERT_TRUE(renderer.isValid());
        EXPECT_EQ(QSize(svg.size, svg.size), renderer.defaultSize());

        // The program's painter recolours every drawn pixel and keeps its
        // coverage: a second colour inside an icon would vanish, so every
        // solid pixel carries the same colour.
        const QImage image = RenderSvg(renderer, 4);
        int covered = 0;
        int solid = 0;
        QRgb first = 0;
        bool oneColour = true;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
            {
                const QRgb pixel = image.pixel(x, y);
                if (qAlpha(pixel) == 0)
                    continue;
                ++covered;
                if (qAlpha(pixel) < 250)
                    continue;
                if (solid++ == 0)
                    first = pixel;
                oneColour = oneColour && qAbs(qRed(pixel) - qRed(first)) <= 2 &&
                            qAbs(qGreen(pixel) - qGreen(first)) <= 2 && qAbs(qBlue(pixel) - qBlue(first)) <= 2;
            }
        const int area = image.width() * image.height();
        EXPECT_GT(solid, area / 50) << "draws something solid";
        EXPECT_LT(covered, area) << "leaves some of its square empty";
        EXPECT_TRUE(oneColour);
    }
}

TEST(ViewImages, PerCheckStateNamesFindTheirFilesAndRecolourThem)
{
    Application();
    // Base names completed by "_unchecked.svg" or "_checked.svg" by the icon
    // descriptions of the mute, link and volume check boxes.
    const char* const bases[] = {"muteLocal", "muteStream", "linkChannel",    "vol-empty",
                                 "vol-less",  "vol-medium", "vol-full-filled"};
    const QColor colour(208, 2, 27);
    for (const char* base : bases)
        for (int checkState : {0, 2})
        {
            SCOPED_TRACE(std::string(base) + " check state " + std::to_string(checkState));
            ZRQTSVGIconDescription description(QString::fromLatin1(base), true);
            description.setColor(colour, 0, checkState);
            QIcon icon;
            description.addToIcon(icon, QSize(24, 24), true, 0, checkState);
            ASSERT_FALSE(icon.isNull());
            const QImage image = icon.pixmap(QSize(48, 48)).toImage().convertToFormat(QImage::Format_ARGB32);
            EXPECT_EQ(QSize(48, 48), image.size()) << "rendered at twice the size for a high-resolution screen";
            bool recoloured = false;
            for (int y = 0; y < image.height() && !recoloured; ++y)
                for (int x = 0; x < image.width() && !recoloured; ++x)
                    recoloured = qAlpha(image.pixel(x, y)) == 255 && QColor(image.pixel(x, y)) == colour;
            EXPECT_TRUE(recoloured);
        }
}

TEST(ViewImages, IconsShownInTheirOwnColoursLoadAsPlainIcons)
{
    Application();
    // The styled message box takes its icon as a QIcon at 34 x 34, the
    // channel strip its warning without colours (a QIcon too), the list
    // style sheet its check mark as a pixmap.
    const struct
    {
        const char* name;
        int size;
        QColor colour;
    } cases[] = {
        {"alert.svg", 34, QColor(200, 200, 200)},         {"alert_information.svg", 34, QColor(95, 167, 242)},
        {"alert_warning.svg", 34, QColor(255, 184, 28)},  {"alert_error.svg", 34, QColor(242, 49, 91)},
        {"alert_question.svg", 34, QColor(95, 167, 242)}, {"channelWarning.svg", 24, QColor(255, 184, 28)},
        {"check_white.svg", 16, QColor(255, 255, 255)},
    };
    for (const auto& icon : cases)
    {
        SCOPED_TRACE(icon.name);
        const QImage image = QIcon(ImagePath(icon.name))
                                 .pixmap(QSize(icon.size, icon.size), QIcon::Normal, QIcon::Off)
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(QSize(icon.size, icon.size), image.size());
        bool found = false;
        for (int y = 0; y < image.height() && !found; ++y)
            for (int x = 0; x < image.width() && !found; ++x)
                found = qAlpha(image.pixel(x, y)) == 255 && QColor(image.pixel(x, y)) == icon.colour;
        EXPECT_TRUE(found) << "shows " << icon.colour.name().toStdString();
        EXPECT_FALSE(QPixmap(ImagePath(icon.name)).isNull());
    }
}

TEST(ViewImages, PngPicturesHaveTheirSizeAndTwiceItInTheHighResolutionFile)
{
    Application();
    for (const PngCase& png : kPngImages)
    {
        SCOPED_TRACE(png.name);
        QImageReader normal(ImagePath(png.name) + QStringLiteral(".png"));
        const QImage image = normal.read();
        ASSERT_FALSE(image.isNull()) << normal.errorString().toStdString();
        EXPECT_EQ(png.size, image.size());
        EXPECT_TRUE(image.hasAlphaChannel());

        // Qt takes the "@2x" file for ratio 2, so it lays out at the same
        // logical size as the plain file.
        QImageReader high(ImagePath(png.name) + QStringLiteral("@2x.png"));
        const QImage highImage = high.read();
        ASSERT_FALSE(highImage.isNull()) << high.errorString().toStdString();
        EXPECT_EQ(png.size * 2, highImage.size());
        EXPECT_EQ(2.0, highImage.devicePixelRatio());
    }
}

TEST(ViewImages, GifAnimationsHaveTheirFramesDelaysAndLoopCounts)
{
    Application();
    for (const GifCase& gif : kGifImages)
    {
        SCOPED_TRACE(gif.name);
        QImageReader reader(ImagePath(gif.name));
        ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
        EXPECT_EQ(QByteArray("gif"), reader.format());
        EXPECT_EQ(gif.size, reader.size());
        EXPECT_EQ(gif.frames, reader.imageCount());
        EXPECT_EQ(gif.loopCount, reader.loopCount());
        int read = 0;
        while (reader.canRead())
        {
            const QImage frame = reader.read();
            ASSERT_FALSE(frame.isNull()) << "frame " << read << ": " << reader.errorString().toStdString();
            EXPECT_EQ(gif.size, frame.size());
            EXPECT_EQ(gif.delay, reader.nextImageDelay()) << "frame " << read;
            ++read;
        }
        EXPECT_EQ(gif.frames, read);

        // The views play them through QMovie: the loading overlay restarts
        // the animation itself when it finishes.
        QMovie movie(ImagePath(gif.name));
        ASSERT_TRUE(movie.isValid());
        EXPECT_EQ(gif.frames, movie.frameCount());
        EXPECT_EQ(gif.loopCount, movie.loopCount());
    }
}

TEST(ViewImages, TheResourceFolderHoldsExactlyTheImagesAbove)
{
    Application();
    QSet<QString> expected;
    for (const SvgCase& svg : kSvgImages)
        expected.insert(QLatin1String(svg.name));
    for (const PngCase& png : kPngImages)
    {
        expected.insert(QLatin1String(png.name) + QStringLiteral(".png"));
        expected.insert(QLatin1String(png.name) + QStringLiteral("@2x.png"));
    }
    for (const GifCase& gif : kGifImages)
        expected.insert(QLatin1String(gif.name));

    QSet<QString> found;
    for (const QString& entry : QDir(QStringLiteral(":/images")).entryList(QDir::Files))
        found.insert(entry);
    // The tray icon of the application core shares the folder.
    found.remove(QStringLiteral("TrayIcon.ico"));
    EXPECT_EQ(expected, found);
}

} // namespace
