// A contact sheet of the views' images, for looking at them by eye:
//
//     QT_QPA_PLATFORM=offscreen MixoraViewImagesSheet build/screenshots/images.png
//
// Each image is painted at ratio 1 and 2 the way the views show it: icons in
// the colours the views give them on the background they sit on, pictures
// and style-sheet images as they are, animations as a row of frames. The
// sheet itself is the main window's dark rgb(24,24,24).

#include "ZRMXViewResources.h"
#include "ZRQTSvgPainter.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <vector>

namespace
{

// Fills the whole canvas before painting, so the strip below the last row and the gaps between
// cells show this colour.
const QColor kSheet(24, 24, 24);
// Background of most icon cells, and the face colour of the "on" hearing icon so that icon reads
// as cut out of its green square.
const QColor kPanel(41, 41, 41);
const QColor kPopover(29, 29, 29);
const QColor kIcon(249, 249, 249);
const QColor kWhite(255, 255, 255);
// Sheet width in pixels; add() starts a new row when a cell would come within 8 px of this edge.
const int kWidth = 1900;

// One cell: a picture at ratio 1 and the same at ratio 2 (drawn twice as
// large), on the cell's background, with a caption.
struct Cell
{
    QString caption;
    QColor background;
    // Ratio 1 picture, shown at its pixel size.
    QImage normal;
    // Ratio 2 picture, expected at twice the pixel size of normal; logical() halves it and add()
    // doubles the box again.
    QImage high;
    int radius = 0; // a rounded square behind the picture (channel icons)
    // Fill of the rounded square, only painted when radius is above zero.
    QColor square;
};

QImage Svg(const QString& name, const QColor& colour, int size)
{
    // Renders the named file from ":/images/" recoloured with colour into a size by size square
    // and turns the result into an image for painting.
    return ZRQTSvgPainter::renderSvg(QStringLiteral(":/images/") + name, colour, QSize(size, size)).toImage();
}

// Builds an icon cell from one SVG rendered at size and at twice size, e.g. 16 gives a 16 x 16
// picture and a 32 x 32 one; the caption falls back to the file name when none is given.
Cell IconCell(const QString& name, int size, const QColor& colour, const QColor& background, QString caption = {})
{
    Cell cell;
    cell.caption = caption.isEmpty() ? name : caption;
    cell.background = background;
    cell.normal = Svg(name, colour, size);
    cell.high = Svg(name, colour, size * 2);
    return cell;
}

Cell Png(const QString& name, const QColor& background)
{
    Cell cell;
    cell.caption = name + QStringLiteral(".png");
    cell.background = background;
    cell.normal = QImage(QStringLiteral(":/images/") + name + QStringLiteral(".png"));
    cell.high = QImage(QStringLiteral(":/images/") + name + QStringLiteral("@2x.png"));
    return cell;
}

class Sheet
{
public:
    // Allocates a fixed-height canvas and keeps the painter open on it until save(); save() crops
    // to the height actually used, so the height only needs to be large enough for every row.
    explicit Sheet(int height) : mImage(kWidth, height, QImage::Format_ARGB32_Premultiplied)
    {
        mImage.fill(kSheet);
        mPainter.begin(&mImage);
        mPainter.setRenderHint(QPainter::Antialiasing);
        mPainter.setRenderHint(QPainter::SmoothPixmapTransform);
        QFont font = mPainter.font();
        // 11 px is the caption font; heading() swaps in a larger bold one only between save() and
        // restore().
        font.setPixelSize(11);
        mPainter.setFont(font);
    }

    void heading(const QString& text)
    {
        // Closes the current row first, so the heading sits under the tallest cell of that row
        // rather than over it.
        newRow();
        mY += 8;
        QFont font = mPainter.font();
        font.setPixelSize(15);
        font.setBold(true);
        mPainter.save();
        mPainter.setFont(font);
        mPainter.setPen(QColor(230, 230, 230));
        mPainter.drawText(QPoint(16, mY + 16), text);
        mPainter.restore();
        // The heading takes 8 + 26 = 34 px in all, leaving mY at the top of the first cell row
        // under it.
        mY += 26;
    }

    void add(const Cell& cell)
    {
        // A 16 px icon cell gives normal 16 x 16 and high 16 x 16 logical times 2, i.e. 32 x 32.
        const QSize normal = logical(cell.normal, 1);
        const QSize high = logical(cell.high, 2) * 2;
        const int pad = 10;
        // At least 150 px wide so short pictures still have room for a caption; for the 16 px icon
        // cell 16 + 32 + 30 = 78, so the width is 150 and the height is 32 + 20 + 16 = 68.
        const int width = qMax(150, normal.width() + high.width() + 3 * pad);
        const int height = qMax(normal.height(), high.height()) + 2 * pad + 16;
        if (mX + width > kWidth - 8)
            newRow();
        const QRect box(mX, mY, width, height);
        mPainter.fillRect(box, cell.background);
        mPainter.setPen(QColor(60, 60, 60));
        mPainter.drawRect(box.adjusted(0, 0, -1, -1));
        const int top = mY + pad;
        draw(cell, cell.normal, QRect(QPoint(mX + pad, top), normal), 1);
        draw(cell, cell.high, QRect(QPoint(mX + 2 * pad + normal.width(), top), high), 2);
        // Chooses a dark caption on light backgrounds such as the white overlays and a light one
        // on the dark panels.
        const bool light = cell.background.lightness() > 128;
        mPainter.setPen(light ? QColor(60, 60, 60) : QColor(170, 170, 170));
        // The bottom 16 px of the cell hold the caption; long file names are shortened in the
        // middle to fit width minus the 4 px margins.
        mPainter.drawText(QRect(mX + 4, mY + height - 17, width - 8, 16), Qt::AlignLeft | Qt::AlignVCenter,
                          mPainter.fontMetrics().elidedText(cell.caption, Qt::ElideMiddle, width - 8));
        // An 8 px gap to the next cell, and the row grows to its tallest cell so newRow() can step
        // past it.
        mX += width + 8;
        mRowHeight = qMax(mRowHeight, height);
    }

    void newRow()
    {
        // mX is above 16 only after a cell was placed in the row, so repeated calls, such as a
        // heading right after a heading or save() after a heading, add no empty space.
        if (mX > 16)
            mY += mRowHeight + 8;
        mX = 16;
        mRowHeight = 0;
    }

    bool save(const QString& path)
    {
        // Adds the last row's height into mY, so the crop below includes it.
        newRow();
        // The painter must be ended before the image is copied and written.
        mPainter.end();
        // Creates the output folder, e.g. build/screenshots, when it does not yet exist.
        QDir().mkpath(QFileInfo(path).absolutePath());
        return mImage.copy(0, 0, kWidth, mY + 8).save(path);
    }

private:
    // The size the picture takes on screen at the given ratio.
    static QSize logical(const QImage& image, int ratio)
    {
        // A null picture still gets a 40 x 40 box, large enough for the "missing" text; otherwise
        // 32 x 32 pixels at ratio 2 count as 16 x 16.
        return image.isNull() ? QSize(40, 40) : image.size() / ratio;
    }

    void draw(const Cell& cell, const QImage& image, const QRect& target, int ratio)
    {
        if (image.isNull())
        {
            mPainter.setPen(Qt::red);
            mPainter.drawText(target, Qt::AlignCenter, QStringLiteral("missing"));
            return;
        }
        if (cell.radius > 0)
        {
            // The square grows past the picture by a quarter of its width on every side: 16 px
            // gives inset 4 and a 24 px square, 32 px at ratio 2 gives inset 8 and 48 px, both
            // inside the 10 px padding.
            const int inset = target.width() / 4;
            QPainterPath square;
            // The corner radius scales with the ratio, 4 at ratio 1 and 8 at ratio 2, so both
            // squares have the same shape.
            square.addRoundedRect(QRectF(target.adjusted(-inset, -inset, inset, inset)), cell.radius * ratio,
                                  cell.radius * ratio);
            mPainter.fillPath(square, cell.square);
        }
        // Ratio 2 is drawn at twice the logical size: one image pixel to one
        // sheet pixel, as a high-resolution screen shows it.
        mPainter.drawImage(target, image);
    }

    QImage mImage;
    QPainter mPainter;
    int mX = 16;
    int mY = 8;
    int mRowHeight = 0;
};

// The frames of an animation, side by side, on the colour it is shown over.
Cell Frames(const QString& name, const QColor& background, int count)
{
    // Count and size are taken before the frames are read, since reading moves the reader on.
    QImageReader reader(QStringLiteral(":/images/") + name);
    const int frames = reader.imageCount();
    const QSize size = reader.size();
    std::vector<QImage> all;
    // Reads every frame in order until the reader has no more; a file that cannot be read leaves
    // the list empty and the strip plain.
    while (reader.canRead())
        all.push_back(reader.read());
    // count frames with 4 px between them, e.g. 4 frames of 162 px make 4 * 162 + 12 = 660 px.
    QImage strip(size.width() * count + 4 * (count - 1), size.height(), QImage::Format_ARGB32_Premultiplied);
    strip.fill(background);
    QPainter painter(&strip);
    for (int slot = 0; slot < count && !all.empty(); ++slot)
        painter.drawImage(slot * (size.width() + 4), 0, all[static_cast<size_t>(slot * frames / count)]);
    painter.end();
    Cell cell;
    cell.caption = QStringLiteral("%1 (%2 frames, %3)").arg(name).arg(frames).arg(count);
    cell.background = background;
    // The full strip is treated as the ratio 2 picture and its half as ratio 1, so a 162 x 110
    // animation shows at 81 x 55.
    cell.normal = strip.scaled(strip.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    cell.high = strip;
    return cell;
}

} // namespace

int main(int argc, char** argv)
{
    // The application has to exist before SVGs are rendered or fonts are used for captions.
    QApplication application(argc, argv);
    // Called before any picture is loaded from ":/images".
    ZRMXLoadViewResources();
    // The optional first argument is the output path; without it the sheet goes to images.png in
    // the working folder.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("images.png");

    Sheet sheet(5200);

    sheet.heading(QStringLiteral("Channel icons on their channel colours (16 px on 24 px squares), "
                                 "microphone in rgb(249,249,249)"));
    const struct
    {
        const char* name;
        QColor colour;
    } channels[] = {
        {"inputs-system.svg", QColor(24, 23, 184)},       {"inputs-music.svg", QColor(255, 0, 232)},
        {"inputs-browser.svg", QColor(181, 33, 255)},     {"inputs-voicechat.svg", QColor(207, 217, 36)},
        {"inputs-soundeffect.svg", QColor(255, 108, 62)}, {"inputs-game.svg", QColor(242, 49, 91)},
        {"inputs-aux.svg", QColor(35, 222, 99)},          {"inputs-aux.svg", QColor(35, 222, 192)},
        {"inputs-mic.svg", QColor(21, 81, 255)},          {"inputs-mic-muted.svg", QColor(21, 81, 255)},
    };
    for (const auto& channel : channels)
    {
        Cell cell = IconCell(QString::fromLatin1(channel.name), 16, kIcon, kPanel);
        cell.radius = 4;
        cell.square = channel.colour;
        sheet.add(cell);
    }

    sheet.heading(QStringLiteral("Buttons in the popover colours: normal rgb(249,249,249), hover #c6c6c6, "
                                 "pressed #939393, disabled #4d4d4d"));
    for (const char* name : {"preferences.svg", "winSoundSettings.svg", "popoverDown.svg", "removeDevice.svg"})
        sheet.add(IconCell(QString::fromLatin1(name), 16, kIcon, kSheet));
    // The same icon in the three state colours; the caption appends the colour's name in
    // lower-case hex.
    for (const QColor& state : {QColor("#C6C6C6"), QColor("#939393"), QColor("#4D4D4D")})
        sheet.add(IconCell(QStringLiteral("preferences.svg"), 16, state, kSheet,
                           QStringLiteral("preferences.svg ") + state.name()));
    sheet.add(IconCell(QStringLiteral("hear.svg"), 16, kIcon, kPanel, QStringLiteral("hear.svg off")));
    {
        Cell on = IconCell(QStringLiteral("hear.svg"), 16, kPanel, kPanel, QStringLiteral("hear.svg on"));
        on.radius = 4;
        on.square = QColor(32, 185, 84);
        sheet.add(on);
    }
    for (const char* name : {"OBS.svg", "StreamlabsOBS.svg", "XSplitBroadcaster.svg", "TwitchStudio.svg"})
        sheet.add(IconCell(QString::fromLatin1(name), 26, kIcon, kPopover));

    sheet.heading(QStringLiteral("Check boxes: mute and volume in rgb(249,249,249), link checked light and "
                                 "unchecked rgb(102,102,102), channel warning in its own colours"));
    // Each base gives its unchecked then its checked file, twelve cells in all.
    for (const char* base : {"muteLocal", "muteStream", "vol-empty", "vol-less", "vol-medium", "vol-full-filled"})
        for (const char* state : {"_unchecked.svg", "_checked.svg"})
            sheet.add(IconCell(QString::fromLatin1(base) + QLatin1String(state), 24, kIcon, kPanel));
    sheet.add(IconCell(QStringLiteral("linkChannel_checked.svg"), 16, kIcon, kPanel));
    sheet.add(IconCell(QStringLiteral("linkChannel_unchecked.svg"), 16, QColor(102, 102, 102), kPanel));
    sheet.add(IconCell(QStringLiteral("channelWarning.svg"), 24, QColor(), kPanel));

    sheet.heading(QStringLiteral("Output devices in #c8c8c8; list rows and microphone panel in white; "
                                 "add button #828282 on rgb(41,41,41)"));
    for (const char* name :
         {"icons-24-x-24-outputs-device.svg", "monitorOutputPopover_speakers.svg", "output-stream.svg"})
        sheet.add(IconCell(QString::fromLatin1(name), 24, QColor("#C8C8C8"), kPanel));
    for (const char* name : {"icons-16-x-16-inputs-aux.svg", "inputDevice_virtual.svg",
                             "icons-24-x-24-outputs-device.svg", "monitorOutputPopover_speakers.svg"})
        sheet.add(IconCell(QString::fromLatin1(name), 21, kWhite, QColor(45, 45, 45),
                           QString::fromLatin1(name) + QStringLiteral(" (row)")));
    for (const char* name : {"icons-16-x-16-inputs-mic.svg", "icons-16-x-16-inputs-system.svg"})
        sheet.add(IconCell(QString::fromLatin1(name), 16, kWhite, QColor(5, 5, 5)));
    for (const char* name : {"directionalPattern_omnidirectional.svg", "directionalPattern_cardioid.svg",
                             "directionalPattern_bidirectional.svg"})
        sheet.add(IconCell(QString::fromLatin1(name), 19, kWhite, QColor(5, 5, 5)));
    sheet.add(IconCell(QStringLiteral("addDevice.svg"), 25, QColor("#828282"), kPanel));
    sheet.add(IconCell(QStringLiteral("check_white.svg"), 16, QColor(), QColor(45, 45, 45)));

    sheet.heading(QStringLiteral("Message box: own colours at 34 px on rgb(41,41,41); the plain box paints them "
                                 "blue at 52 px"));
    for (const char* name :
         {"alert.svg", "alert_information.svg", "alert_warning.svg", "alert_error.svg", "alert_question.svg"})
        sheet.add(IconCell(QString::fromLatin1(name), 34, QColor(), kPanel));
    for (const char* name :
         {"alert.svg", "alert_information.svg", "alert_warning.svg", "alert_error.svg", "alert_question.svg"})
        sheet.add(IconCell(QString::fromLatin1(name), 52, Qt::blue, QColor(240, 240, 240),
                           QString::fromLatin1(name) + QStringLiteral(" (plain)")));

    sheet.heading(QStringLiteral("Slider knobs, menu images (on rgb(17,17,17)), wizard arrows (#111111 and "
                                 "disabled at 20 %) and waveform on the white overlay"));
    for (const char* name :
         {"sliderKnob_vertical", "sliderKnob_vertical_grey", "sliderKnob_horizontal", "sliderKnob_horizontal_grey"})
        sheet.add(Png(QString::fromLatin1(name), kPanel));
    for (const char* name : {"menuArrow_active", "menuArrow_selected", "checkmark_active", "checkmark_selected"})
        sheet.add(Png(QString::fromLatin1(name), QColor(17, 17, 17)));
    sheet.add(IconCell(QStringLiteral("wizard_left.svg"), 16, QColor(17, 17, 17), kWhite));
    sheet.add(IconCell(QStringLiteral("wizard_right.svg"), 16, QColor(17, 17, 17), kWhite));
    // Alpha 51 of 255 is the 20 % of the disabled arrow.
    sheet.add(IconCell(QStringLiteral("wizard_right.svg"), 16, QColor(17, 17, 17, 51), kWhite,
                       QStringLiteral("wizard_right.svg disabled")));
    sheet.add(IconCell(QStringLiteral("waveForm.svg"), 48, QColor(), kWhite));

    sheet.heading(QStringLiteral("Animations (ratio 1 is the shown size: loading 81 x 55, highlights 32 x 32)"));
    sheet.add(Frames(QStringLiteral("loadingEngineAnimation.gif"), kWhite, 4));
    sheet.add(Frames(QStringLiteral("wizard-highlight-rgb255255255-48.gif"), kWhite, 5));
    sheet.add(Frames(QStringLiteral("wizard-highlight-rgb292929-48.gif"), kPopover, 5));
    sheet.add(Frames(QStringLiteral("wizard-highlight-rgb414141-48.gif"), kPanel, 5));

    sheet.heading(QStringLiteral("Pictures: overlays and wizard pages (white), setup complete over the darkened "
                                 "window"));
    sheet.add(Png(QStringLiteral("microphone"), kWhite));
    sheet.add(Png(QStringLiteral("MissionComplete"), QColor(10, 10, 10)));
    sheet.add(Png(QStringLiteral("wizard_welcome_win"), kWhite));
    sheet.add(Png(QStringLiteral("windows_route_app_audio"), kWhite));

    // A failed write is reported on standard error and ends the program with status 1.
    if (!sheet.save(out))
    {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}
