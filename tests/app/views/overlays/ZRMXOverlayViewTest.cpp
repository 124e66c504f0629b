/*
 * Tests the behaviour that every overlay view shares, using a 600×400 host window with one overlay
 * covering it, as the fixture builds. The tests check that the overlay keeps the host's size and
 * stays above the host's other children, including after it moves to a new parent. They also check
 * that it paints an opaque white page, how the header and body font helpers treat sizes, and which
 * addresses `openUrl` opens. The remaining tests cover the help links, and the wave and microphone
 * pictures. Each URL check opens a fresh `UrlOpenerJournal` and reads its `opened` list.
 */
#include "ZRMXOverlayView.h"

#include "ZRMXAppConstants.h"
#include "ZRMXUpdateManager.h"
#include "ZRMXViewResources.h"

#include "support/GuiApplication.h"
#include "support/UrlOpenerJournal.h"
#include "support/UserInput.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

namespace
{

using mixora::apptest::GuiApplicationFirst;
using mixora::test::UrlOpenerJournal;

// A shown host window with an overlay over all of it, as the presenter
// places one.
class OverlayBase : public ::testing::Test
{
protected:
    // Resources are loaded before the overlay is built, and the overlay is shown only after the
    // host. The wait for exposure comes last, so that `childAt`, `grab` and mouse clicks work on a
    // real, mapped window.
    OverlayBase()
    {
        ZRMXLoadViewResources();
        host = std::make_unique<QWidget>();
        host->resize(600, 400);
        host->move(40, 40);
        overlay = new ZRMXOverlayView(host.get());
        overlay->setGeometry(0, 0, host->width(), host->height());
        host->show();
        overlay->showOverlay();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    }

    // Converts the key to `std::string` for `helpLinkUrl` and the result back to `QString`, so it
    // compares directly with `QUrl::toString()` of what the journal recorded.
    QString HelpLink(const QString& key) const
    {
        return QString::fromStdString(ZRMXUpdateManager::helpLinkUrl(key.toStdString()));
    }

    GuiApplicationFirst mApplication;
    std::unique_ptr<QWidget> host;
    // Owned by `host` through the Qt parent, so the fixture never deletes it itself.
    ZRMXOverlayView* overlay = nullptr;
};

TEST_F(OverlayBase, FollowsTheHostsSizeAtOnceAndStaysAboveNewChildren)
{
    // No events are processed between the resize and the check, so the overlay must follow the
    // host's size at once, not on a later event.
    host->resize(800, 520);
    EXPECT_EQ(QSize(800, 520), overlay->size());
    host->resize(320, 200);
    EXPECT_EQ(QSize(320, 200), overlay->size());

    // A control added to the host later stays under the overlay.
    auto* button = new QPushButton(QStringLiteral("Under"), host.get());
    button->setGeometry(10, 10, 100, 30);
    button->show();
    // The button covers x 10–110 and y 10–40, so point (20, 20) lies under both widgets, and
    // `childAt` returns the topmost of them.
    EXPECT_EQ(overlay, host->childAt(20, 20));
    QWidget* lastChild = nullptr;
    // Qt stacks sibling widgets in `children()` order, with the last one on top. So the overlay
    // must still be the last widget after the button was appended.
    for (QObject* child : host->children())
        if (child->isWidgetType())
            lastChild = static_cast<QWidget*>(child);
    EXPECT_EQ(overlay, lastChild);
}

TEST_F(OverlayBase, ReparentingMovesTheWatchToTheNewParent)
{
    QWidget other;
    other.resize(300, 300);
    overlay->setParent(&other);
    overlay->setGeometry(0, 0, 300, 300);
    overlay->show();
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));

    // Once reparented, resizing the old host must leave the overlay at 300×300.
    host->resize(700, 450);
    EXPECT_EQ(QSize(300, 300), overlay->size());
    other.resize(420, 260);
    EXPECT_EQ(QSize(420, 260), overlay->size());

    // The old parent's later children no longer move it; the new one's do.
    auto* below = new QLabel(QStringLiteral("below"), &other);
    below->setGeometry(0, 0, 100, 100);
    below->show();
    EXPECT_EQ(overlay, other.childAt(10, 10));

    // Without this, destroying the stack-local `other` at the end of the test would delete the
    // overlay while `host` still points at it.
    overlay->setParent(host.get()); // back, so that the fixture's host owns it
}

TEST_F(OverlayBase, PaintsAnOpaqueWhitePageOverTheHost)
{
    // A red host background means that any point the overlay does not paint opaquely would read
    // red instead of white.
    host->setAutoFillBackground(true);
    QPalette palette = host->palette();
    palette.setColor(QPalette::Window, Qt::red);
    host->setPalette(palette);
    const QImage image = host->grab().toImage();
    // The grabbed image is in device pixels, so logical points are scaled by its pixel ratio. The
    // three points test a corner, the centre and the opposite corner.
    for (const QPoint& point : {QPoint(1, 1), QPoint(300, 200), QPoint(598, 398)})
        EXPECT_EQ(qRgb(255, 255, 255), image.pixel(point * image.devicePixelRatio())) << point.x() << "," << point.y();
}

TEST_F(OverlayBase, HeaderRulesAppendAndTheLastSizeWins)
{
    const struct
    {
        int size;
        int shown;
    } cases[] = {{0, 40}, {-5, 40}, {1, 1}, {28, 28}};
    for (const auto& c : cases)
    {
        QLabel label(QStringLiteral("HEADER"));
        label.setObjectName(QStringLiteral("labelMessageHeader"));
        overlay->setHeaderFont(&label, c.size);
        // The leading space shows that the rule is appended after the label's existing, here
        // empty, style sheet, with a space as separator.
        EXPECT_EQ(QStringLiteral(" QLabel#labelMessageHeader{font-family: Segoe UI Semibold;font-weight: bold;"
                                 "font-size: %1px}")
                      .arg(c.shown),
                  label.styleSheet())
            << c.size;
        // Polishing applies the style sheet, so the font's pixel size reflects the rule.
        label.ensurePolished();
        EXPECT_EQ(c.shown, label.font().pixelSize()) << c.size;
        EXPECT_TRUE(label.font().bold()) << c.size;
    }

    QLabel label(QStringLiteral("HEADER"));
    label.setObjectName(QStringLiteral("labelHeader"));
    label.setStyleSheet(QStringLiteral("QLabel { color: #111111 }"));
    // Both calls append a rule, and the 0 becomes 40. Under style sheet cascading the later rule
    // with the same selector wins, so the font ends at 22 px.
    overlay->setHeaderFont(&label, 0);
    overlay->setHeaderFont(&label, 22);
    EXPECT_EQ(QStringLiteral("QLabel { color: #111111 } "
                             "QLabel#labelHeader{font-family: Segoe UI Semibold;font-weight: bold;font-size: 40px} "
                             "QLabel#labelHeader{font-family: Segoe UI Semibold;font-weight: bold;font-size: 22px}"),
              label.styleSheet());
    label.ensurePolished();
    EXPECT_EQ(22, label.font().pixelSize());

    overlay->setHeaderFont(nullptr, 20); // ignored
}

TEST_F(OverlayBase, BodyFontPixelSizes)
{
    const struct
    {
        int size;
        int shown;
    } cases[] = {{0, 15}, {-1, 15}, {1, 1}, {18, 18}};
    for (const auto& c : cases)
    {
        QLabel label;
        overlay->setBodyFont(&label, c.size);
        EXPECT_EQ(c.shown, label.font().pixelSize()) << c.size;
        EXPECT_FALSE(label.font().bold()) << c.size;
    }
    overlay->setBodyFont(nullptr, 20); // ignored
}

TEST_F(OverlayBase, OpensOnlyHttpAndHttpsAddresses)
{
    const struct
    {
        const char* url;
        bool opened;
    } cases[] = {
        {"http://example.com/help", true},
        {"https://links.example.com/l/key?language=de", true},
        {"file:///etc/passwd", false},
        {"relative/path.html", false},
        {"/absolute/local/path", false},
        {"mailto:support@example.com", false},
        {"ftp://example.com/file", false},
        {"javascript:alert(1)", false},
        {"", false},
    };
    for (const auto& c : cases)
    {
        // A new journal for each case, so its list starts empty.
        UrlOpenerJournal journal;
        overlay->openUrl(QString::fromLatin1(c.url));
        if (c.opened)
        {
            ASSERT_EQ(1, journal.opened.size()) << c.url;
            EXPECT_EQ(QUrl(QString::fromLatin1(c.url)), journal.opened.first()) << c.url;
        }
        else
        {
            EXPECT_TRUE(journal.opened.isEmpty()) << c.url;
        }
    }
}

TEST_F(OverlayBase, LinkButtonsOpenTheirHelpPagesAndANullButtonIsSkipped)
{
    auto* support = new QPushButton(QStringLiteral("SUPPORT"), overlay);
    auto* website = new QPushButton(QStringLiteral("VISIT WEBSITE"), overlay);
    support->setGeometry(10, 10, 120, 24);
    website->setGeometry(140, 10, 120, 24);
    support->show();
    website->show();

    // A null support button is left unconnected, so clicking it opens nothing, while the website
    // button still opens its help page.
    overlay->connectLinkButtons(nullptr, website);
    {
        UrlOpenerJournal journal;
        QTest::mouseClick(support, Qt::LeftButton);
        EXPECT_TRUE(journal.opened.isEmpty());
        QTest::mouseClick(website, Qt::LeftButton);
        ASSERT_EQ(1, journal.opened.size());
        EXPECT_EQ(HelpLink(kZRMXHelpKeyNoMicrophoneWebsite), journal.opened.first().toString());
    }

    overlay->connectLinkButtons(support, nullptr);
    {
        UrlOpenerJournal journal;
        QTest::mouseClick(support, Qt::LeftButton);
        ASSERT_EQ(1, journal.opened.size());
        EXPECT_EQ(HelpLink(kZRMXHelpKeyNoMicrophoneHelp), journal.opened.first().toString());
    }
    // The help address must use https, or `openUrl` would refuse it.
    EXPECT_TRUE(HelpLink(kZRMXHelpKeyNoMicrophoneHelp).startsWith(QStringLiteral("https://")));
}

TEST_F(OverlayBase, WaveImageIsRenderedAtTheLabelsSize)
{
    QLabel label;
    label.setFixedSize(48, 48);
    // The label's fixed 48×48 size sets the size the picture is rendered at.
    overlay->setWaveImage(&label);
    const QImage image = label.pixmap(Qt::ReturnByValue).toImage();
    ASSERT_EQ(QSize(48, 48), image.size());
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            drawn += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    // More than a tenth of the 2,304 pixels, that is more than 230, must have some opacity. The
    // corner must stay fully transparent.
    EXPECT_GT(drawn, 48 * 48 / 10);
    EXPECT_EQ(0, qAlpha(image.pixel(0, 0))); // transparent around the bars

    overlay->setWaveImage(nullptr);       // ignored
    overlay->setMicrophoneImage(nullptr); // ignored
}

// Runs again at pixel ratio 2.
TEST(OverlayPixelRatio, MicrophonePictureOfTheRatio)
{
    // Builds its own application and an unshown host instead of the fixture. The expected pixmap
    // is 445×331 at ratio 1, and doubled to 890×662 with pixel ratio 2 on a high-density screen,
    // so its logical size is the same.
    GuiApplicationFirst application;
    ZRMXLoadViewResources();
    QWidget host;
    auto* overlay = new ZRMXOverlayView(&host);
    QLabel* label = new QLabel(overlay);
    overlay->setMicrophoneImage(label);
    const QPixmap pixmap = label->pixmap(Qt::ReturnByValue);
    const bool high = overlay->devicePixelRatioF() > 1.0;
    EXPECT_EQ(high ? QSize(890, 662) : QSize(445, 331), pixmap.size());
    EXPECT_EQ(high ? 2.0 : 1.0, pixmap.devicePixelRatio());
}

} // namespace
