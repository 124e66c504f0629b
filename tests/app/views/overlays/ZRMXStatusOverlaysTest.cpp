/*
 * Tests the concrete overlays that sit on the shared overlay view: four message forms, plus the
 * wizard finished overlay. The message forms share one layout, which is checked table-driven
 * through `kMessageCases` for texts, fonts, wrapping, picture sizes and link buttons. Further
 * tests cover the looping loading animation, the repair button's signal, and the wizard overlay's
 * darkening and button. A static load observer records picture file loads, which shows that the
 * wizard picture is loaded once per screen density.
 */
#include "ZRMXBrokenMicOverlayView.h"
#include "ZRMXFirmwareUpdateOverlayView.h"
#include "ZRMXLoadingOverlayView.h"
#include "ZRMXNoMicrophoneOverlayView.h"
#include "ZRMXWizardFinishedImageView.h"
#include "ZRMXWizardFinishedOverlayView.h"

#include "ZRMXAppConstants.h"
#include "ZRMXStyle.h"
#include "ZRMXUpdateManager.h"
#include "ZRMXViewResources.h"

#include "support/EventWait.h"
#include "support/GuiApplication.h"
#include "support/UrlOpenerJournal.h"
#include "support/UserInput.h"

#include <QImage>
#include <QLabel>
#include <QMovie>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace
{

using mixora::apptest::GuiApplicationFirst;
using mixora::apptest::RunUntil;
using mixora::test::UrlOpenerJournal;

// A shown host window of the main window's size with a red page, and one
// overlay over all of it with the overlay style sheet, as the presenter
// shows them.
class StatusOverlay : public ::testing::Test
{
protected:
    // The red page shows through wherever an overlay leaves pixels transparent or only darkens
    // them. That is how the white page and the darkening are told apart.
    StatusOverlay()
    {
        ZRMXLoadViewResources();
        host = std::make_unique<QWidget>();
        host->setAutoFillBackground(true);
        QPalette palette = host->palette();
        palette.setColor(QPalette::Window, QColor(255, 0, 0));
        host->setPalette(palette);
        host->resize(930, 515);
        host->move(20, 20);
        host->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    }

    // Builds the overlay as a child of `host`, so the host owns it. It sets geometry and the
    // overlay style sheet before `showOverlay`, in the order the presenter uses.
    template <class Overlay>
    Overlay* Show()
    {
        auto* overlay = new Overlay(host.get());
        overlay->setGeometry(0, 0, host->width(), host->height());
        overlay->setStyleSheet(ZRMXStyle::overlayStyleSheet());
        overlay->showOverlay();
        return overlay;
    }

    // Searches the whole child tree by object name. A missing child records a failure but still
    // returns null, so callers assert before using it.
    template <class T = QWidget>
    static T* Child(QWidget* overlay, const char* name)
    {
        T* child = overlay->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(nullptr, child) << name;
        return child;
    }

    GuiApplicationFirst mApplication;
    std::unique_ptr<QWidget> host;
};

struct MessageCase
{
    const char* name;
    std::function<ZRMXOverlayView*(QWidget*)> make;
    // The size the form has before any geometry is set, as its own layout gives it.
    QSize initialSize;
    QString header;
    QString body;
    // The wave label's fixed size; its minimum and maximum must both equal it.
    QSize waveSize;
    // Compared only after masking, so other alignment flags do not affect the check.
    Qt::Alignment bodyAlignment;
};

// The loading form differs from the other three forms: a 985×485 start size, an 81×55 wave and top
// alignment. The other three start at 930×454 with a 48×48 wave.
const MessageCase kMessageCases[] = {
    {"loading", [](QWidget* host) { return new ZRMXLoadingOverlayView(host); }, QSize(985, 485),
     QStringLiteral("LAUNCHING\nAUDIO ENGINE"), QStringLiteral("Mixora will start in a moment. Have a great session!"),
     QSize(81, 55), Qt::AlignLeft | Qt::AlignTop},
    {"no microphone", [](QWidget* host) { return new ZRMXNoMicrophoneOverlayView(host); }, QSize(930, 454),
     QStringLiteral("CONNECT TESSEL\nMICROPHONE"),
     QStringLiteral("Mixora turns your Tessel microphone into a powerful hub that lets you mix vocals and audio "
                    "sources with ultra-low latency. Please connect your Tessel microphone now."),
     QSize(48, 48), Qt::AlignLeft | Qt::AlignVCenter},
    {"firmware update", [](QWidget* host) { return new ZRMXFirmwareUpdateOverlayView(host); }, QSize(930, 454),
     QStringLiteral("UPDATING\nFIRMWARE\u2026"),
     QStringLiteral("Please do not unplug your Tessel microphone while this update is in progress."), QSize(48, 48),
     Qt::AlignLeft | Qt::AlignVCenter},
    {"broken microphone", [](QWidget* host) { return new ZRMXBrokenMicOverlayView(host); }, QSize(930, 454),
     QStringLiteral("THE CONNECTED\nMICROPHONE IS\nCURRENTLY IN AN\nUNHEALTY STATE"),
     QStringLiteral("It seems that a firmware update failed or the microphone didn't start correctly. Please click "
                    "\"Repair\" to fix."),
     QSize(48, 48), Qt::AlignLeft | Qt::AlignVCenter},
};

TEST_F(StatusOverlay, MessageFormsShowTheirTextsFontsAndPictures)
{
    for (const MessageCase& c : kMessageCases)
    {
        // The `unique_ptr` deletes the overlay at the end of each case. Qt removes a deleted child
        // from its parent, so no form is left over for the next case.
        std::unique_ptr<ZRMXOverlayView> overlay(c.make(host.get()));
        EXPECT_EQ(c.initialSize, overlay->size()) << c.name;
        EXPECT_EQ(QStringLiteral("Form"), overlay->windowTitle()) << c.name;

        auto* header = Child<QLabel>(overlay.get(), "labelMessageHeader");
        auto* body = Child<QLabel>(overlay.get(), "labelMessageBody");
        auto* wave = Child<QLabel>(overlay.get(), "labelWaveImage");
        auto* mic = Child<QLabel>(overlay.get(), "labelMicImage");
        ASSERT_TRUE(header && body && wave && mic) << c.name;

        EXPECT_EQ(c.header, header->text()) << c.name;
        EXPECT_EQ(c.body, body->text()) << c.name;
        // The header's 40 px comes from a style sheet and needs polishing. The body's 15 px is set
        // on its font and is read directly.
        header->ensurePolished();
        EXPECT_EQ(40, header->font().pixelSize()) << c.name;
        EXPECT_TRUE(header->font().bold()) << c.name;
        EXPECT_EQ(15, body->font().pixelSize()) << c.name;
        EXPECT_EQ(c.bodyAlignment, body->alignment() & (Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask)) << c.name;
        EXPECT_EQ(c.waveSize, wave->minimumSize()) << c.name;
        EXPECT_EQ(c.waveSize, wave->maximumSize()) << c.name;
        EXPECT_FALSE(mic->pixmap(Qt::ReturnByValue).isNull()) << c.name;

        // The header breaks only at its line breaks; the body wraps at the
        // label's width.
        EXPECT_FALSE(header->wordWrap()) << c.name;
        // With no wrapping, the height is one `lineSpacing` per line break plus one font height.
        // The two-line headers give `lineSpacing + height`, and the four-line broken-microphone
        // header gives `3 × lineSpacing + height`.
        const int lines = c.header.count(QLatin1Char('\n')) + 1;
        const QFontMetrics metrics(header->font());
        EXPECT_EQ((lines - 1) * metrics.lineSpacing() + metrics.height(), header->sizeHint().height()) << c.name;
        EXPECT_TRUE(body->wordWrap()) << c.name;
        // A narrower width giving a taller height proves that the body reflows.
        EXPECT_GT(body->heightForWidth(100), body->heightForWidth(2000)) << c.name;

        // The loading wave label holds a movie rather than a pixmap, so only the other forms have
        // a picture to check.
        if (std::string(c.name) != "loading")
        {
            const QImage waveImage = wave->pixmap(Qt::ReturnByValue).toImage();
            EXPECT_EQ(QSize(48, 48), waveImage.size()) << c.name;
        }
    }
}

TEST_F(StatusOverlay, LinkButtonsOpenTheSupportAndWebsitePages)
{
    const QString support =
        QString::fromStdString(ZRMXUpdateManager::helpLinkUrl(kZRMXHelpKeyNoMicrophoneHelp.toStdString()));
    const QString website =
        QString::fromStdString(ZRMXUpdateManager::helpLinkUrl(kZRMXHelpKeyNoMicrophoneWebsite.toStdString()));
    for (const MessageCase& c : kMessageCases)
    {
        std::unique_ptr<ZRMXOverlayView> overlay(c.make(host.get()));
        // This builds the overlay like `Show` does, but owns it through `unique_ptr`, so each case
        // is deleted before the next.
        overlay->setGeometry(0, 0, host->width(), host->height());
        overlay->setStyleSheet(ZRMXStyle::overlayStyleSheet());
        overlay->showOverlay();
        auto* supportButton = Child<QPushButton>(overlay.get(), "buttonSupport");
        auto* websiteButton = Child<QPushButton>(overlay.get(), "buttonVisitWebsite");
        ASSERT_TRUE(supportButton && websiteButton) << c.name;
        EXPECT_EQ(QStringLiteral("SUPPORT"), supportButton->text()) << c.name;
        EXPECT_EQ(QStringLiteral("VISIT WEBSITE"), websiteButton->text()) << c.name;
        EXPECT_EQ(20, supportButton->height()) << c.name;
        // The row sits at the top right, website first.
        EXPECT_LT(websiteButton->x(), supportButton->x()) << c.name;
        // `right()` is the last pixel column, so adding 1 gives the right edge. For a host width
        // of 930 that edge must be at 906, 24 px in.
        EXPECT_EQ(host->width() - 24, supportButton->geometry().right() + 1) << c.name;

        // Text links on the white page, without a button face.
        const QImage shot = overlay->grab().toImage();
        // A point just inside each button is mapped into overlay coordinates and scaled to device
        // pixels. White there means no button face is drawn.
        for (QPushButton* button : {supportButton, websiteButton})
            EXPECT_EQ(qRgb(255, 255, 255),
                      shot.pixel((button->mapTo(overlay.get(), QPoint(1, 1))) * shot.devicePixelRatio()))
                << c.name;

        UrlOpenerJournal journal;
        QTest::mouseClick(supportButton, Qt::LeftButton);
        QTest::mouseClick(websiteButton, Qt::LeftButton);
        // Support is clicked before website, and the journal must keep that order.
        ASSERT_EQ(2, journal.opened.size()) << c.name;
        EXPECT_EQ(support, journal.opened.at(0).toString()) << c.name;
        EXPECT_EQ(website, journal.opened.at(1).toString()) << c.name;
    }
}

TEST_F(StatusOverlay, LoadingAnimationLoopsWhileShownAndStopsForGoodOnDeletion)
{
    // Created without `Show`, so the movie can be checked before `showOverlay` starts it.
    auto* overlay = new ZRMXLoadingOverlayView(host.get());
    auto* label = Child<QLabel>(overlay, "labelWaveImage");
    ASSERT_NE(nullptr, label);
    // A guarded pointer, so deleting the movie can be observed as null.
    QPointer<QMovie> movie = label->movie();
    ASSERT_FALSE(movie.isNull());
    EXPECT_TRUE(movie->isValid());
    // The file itself stops after one play, so the repeated playing checked below must come from
    // the view restarting it.
    EXPECT_EQ(0, movie->loopCount()); // the file plays once by itself
    EXPECT_EQ(QMovie::NotRunning, movie->state());

    overlay->setGeometry(0, 0, host->width(), host->height());
    overlay->showOverlay();
    EXPECT_EQ(QMovie::Running, movie->state());
    EXPECT_EQ(QSize(81, 55), movie->scaledSize());

    // Played fast: every end of the file is followed by a new start.
    movie->setSpeed(5000);
    QSignalSpy finished(movie.data(), &QMovie::finished);
    ASSERT_TRUE(RunUntil([&] { return finished.count() >= 2; }));
    EXPECT_EQ(QMovie::Running, movie->state());

    // `recorder` is the connection's context, so the lambda is disconnected when the test leaves
    // scope. Any state change during deletion is recorded, and `Running` must not appear, meaning
    // the movie is not restarted while being torn down.
    QObject recorder;
    QList<QMovie::MovieState> states;
    QObject::connect(movie.data(), &QMovie::stateChanged, &recorder,
                     [&states](QMovie::MovieState state) { states.append(state); });
    delete overlay;
    EXPECT_TRUE(movie.isNull());
    EXPECT_FALSE(states.contains(QMovie::Running));
}

TEST_F(StatusOverlay, RepairEmitsOncePerClick)
{
    auto* overlay = Show<ZRMXBrokenMicOverlayView>();
    auto* repair = Child<QPushButton>(overlay, "repairButton");
    ASSERT_NE(nullptr, repair);
    EXPECT_EQ(QStringLiteral("Repair\u2026"), repair->text());
    ASSERT_TRUE(repair->isVisible());
    // Under the message, at its left edge.
    auto* body = Child<QLabel>(overlay, "labelMessageBody");
    // Same left edge as the body, and a larger y, so the button sits below it.
    EXPECT_EQ(body->mapTo(overlay, QPoint(0, 0)).x(), repair->mapTo(overlay, QPoint(0, 0)).x());
    EXPECT_GT(repair->mapTo(overlay, QPoint(0, 0)).y(), body->mapTo(overlay, QPoint(0, 0)).y());

    QSignalSpy repairs(overlay, &ZRMXBrokenMicOverlayView::repairActionTriggered);
    QTest::mouseClick(repair, Qt::LeftButton);
    EXPECT_EQ(1, repairs.count());
    QTest::mouseClick(repair, Qt::LeftButton);
    EXPECT_EQ(2, repairs.count());

    // Released from inside its own signal, as the presenter does.
    QPointer<ZRMXBrokenMicOverlayView> guard(overlay);
    // `deleteLater` defers deletion until control returns to the event loop, so the overlay
    // outlives its own signal emission. `RunUntil` must then see the guard become null.
    QObject::connect(overlay, &ZRMXBrokenMicOverlayView::repairActionTriggered, overlay, &QObject::deleteLater);
    QTest::mouseClick(repair, Qt::LeftButton);
    ASSERT_TRUE(RunUntil([&] { return guard.isNull(); }));
}

TEST_F(StatusOverlay, WizardFinishedDarkensTheWindowAroundItsPicture)
{
    auto* overlay = Show<ZRMXWizardFinishedOverlayView>();
    auto* button = Child<QPushButton>(overlay, "missionCompleteButton");
    auto* image = Child<ZRMXWizardFinishedImageView>(overlay, "imageWidget");
    ASSERT_TRUE(button && image);
    EXPECT_EQ(QStringLiteral("SETUP COMPLETE"), button->text());
    // Fixed sizes for the button and the picture, independent of the 930×515 host.
    EXPECT_EQ(QSize(218, 34), button->size());
    EXPECT_EQ(QSize(256, 256), image->size());
    EXPECT_TRUE(button->isFlat());
    // Centred in the window; the button at the foot of the picture.
    const QRect imageRect(image->mapTo(host.get(), QPoint(0, 0)), image->size());
    // Horizontal centring: for the 930 px host, `rect().center().x()` is (0 + 929) / 2 = 464, and
    // the picture's centre must match it.
    EXPECT_EQ(host->rect().center().x(), imageRect.center().x());
    // The button starts 19 px in from the picture's left, and its last row lies 15 px above the
    // picture's bottom row.
    EXPECT_EQ(imageRect.left() + 19, button->mapTo(host.get(), QPoint(0, 0)).x());
    EXPECT_EQ(imageRect.bottom() - 15, button->mapTo(host.get(), QPoint(0, button->height() - 1)).y());

    const QImage shot = host->grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    // The three points lie outside the picture: near the top-left, near the bottom-right and 10 px
    // left of the picture. Red falls from 255 to about 102, green and blue stay 0, and a tolerance
    // of 1 allows for rounding.
    for (const QPoint& point : {QPoint(3, 3), QPoint(900, 500), QPoint(imageRect.left() - 10, imageRect.top() + 5)})
    {
        const QColor seen = shot.pixelColor(point * ratio);
        EXPECT_NEAR(102, seen.red(), 1) << point.x() << "," << point.y(); // 40 % of the red page
        EXPECT_EQ(0, seen.green()) << point.x() << "," << point.y();
        EXPECT_EQ(0, seen.blue()) << point.x() << "," << point.y();
    }
    // The picture: its white card, undarkened, and the blue badge.
    const QColor card = shot.pixelColor((imageRect.topLeft() + QPoint(40, 120)) * ratio);
    EXPECT_GT(qMin(card.red(), qMin(card.green(), card.blue())), 240);
    const QColor badge = shot.pixelColor((imageRect.topLeft() + QPoint(100, 70)) * ratio);
    EXPECT_GT(badge.blue(), 200);
    EXPECT_LT(badge.red(), 100);

    QSignalSpy completed(overlay, &ZRMXWizardFinishedOverlayView::completeClicked);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(1, completed.count());
}

// Paths recorded by the picture load observer. Each test clears it before installing the observer
// and removes the observer afterwards.
QStringList g_pictureLoads;

void RecordPictureLoad(const QString& path)
{
    g_pictureLoads.append(path);
}

// Runs again at pixel ratio 2.
class StatusOverlayPixelRatio : public StatusOverlay
{
};

TEST_F(StatusOverlayPixelRatio, WizardFinishedPictureLoadedOnceForTheRatio)
{
    g_pictureLoads.clear();
    // Three grabs and a repaint draw the picture several times, yet exactly one load is expected.
    // The file depends on whether the view's ratio is above 1.
    ZRMXWizardFinishedImageView::setPictureLoadObserver(&RecordPictureLoad);
    auto* overlay = Show<ZRMXWizardFinishedOverlayView>();
    auto* image = Child<ZRMXWizardFinishedImageView>(overlay, "imageWidget");
    ASSERT_NE(nullptr, image);
    for (int i = 0; i < 3; ++i)
        (void)image->grab();
    image->repaint();
    ZRMXWizardFinishedImageView::setPictureLoadObserver(nullptr);

    const bool high = image->devicePixelRatioF() > 1.0;
    const QString expected =
        high ? QStringLiteral(":/images/MissionComplete@2x.png") : QStringLiteral(":/images/MissionComplete.png");
    EXPECT_EQ(QStringList{expected}, g_pictureLoads);
}

// An image view whose screen can change density, as when its window moves
// between a normal and a high-density screen.
class MovableImageView : public ZRMXWizardFinishedImageView
{
public:
    int ratio = 1;

protected:
    // The density is taken from `ratio`, not from the screen. The scaled metric is `ratio` times
    // `devicePixelRatioFScale()`, the form in which Qt reports the fractional ratio.
    int metric(PaintDeviceMetric metric) const override
    {
        if (metric == PdmDevicePixelRatio)
            return ratio;
        if (metric == PdmDevicePixelRatioScaled)
            return ratio * static_cast<int>(devicePixelRatioFScale());
        return ZRMXWizardFinishedImageView::metric(metric);
    }
};

TEST_F(StatusOverlay, WizardFinishedPictureReloadsOnceWhenTheDensityChanges)
{
    g_pictureLoads.clear();
    ZRMXWizardFinishedImageView::setPictureLoadObserver(&RecordPictureLoad);
    MovableImageView view;
    view.resize(256, 256);
    const QString low = QStringLiteral(":/images/MissionComplete.png");
    const QString high = QStringLiteral(":/images/MissionComplete@2x.png");
    // The ratio changes only at 1→2 and 2→1, so six grabs must give three loads: low, high and low
    // again, with no reload while the ratio stays the same.
    for (int ratio : {1, 1, 2, 2, 2, 1})
    {
        view.ratio = ratio;
        const QImage shot = view.grab().toImage();
        // The grab is in device pixels, so a 256×256 view yields 512×512 at ratio 2.
        EXPECT_EQ(QSize(256, 256) * ratio, shot.size());
        // The card's white is drawn at either density.
        const QColor card = shot.pixelColor(QPoint(40, 120) * ratio);
        EXPECT_GT(qMin(card.red(), qMin(card.green(), card.blue())), 240) << ratio;
    }
    ZRMXWizardFinishedImageView::setPictureLoadObserver(nullptr);
    EXPECT_EQ((QStringList{low, high, low}), g_pictureLoads);
}

} // namespace
