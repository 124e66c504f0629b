// The stream-mix help popover: the guides a click opens (through the URL
// opener's journal), the links that are never opened, showing the open
// popover again, and who deletes the help view.

#ifndef QTEST_QPA_MOUSE_HANDLING
#define QTEST_QPA_MOUSE_HANDLING
#endif
#include <QTest>

#include "ZRMXPopoverView.h"
#include "ZRMXStreamMixHelpView.h"
#include "ZRMXStreamMixHelpViewModel.h"
#include "ZRQTSVGIconButton.h"
#include "ZRQTUpdateSettings.h"

#include "support/UrlOpenerJournal.h"
#include "support/ViewModelsTestApplication.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

using mixora::test::UrlOpenerJournal;

namespace
{

// Base of every guide link; an expected URL is this base followed by "/l/", the guide key and
// "?language=en", so the first guide becomes this base plus
// "/l/mixora_help_3rd_party_sw_guide_obs?language=en".
const QString kLinkServer = QStringLiteral("https://links.mixora.test");

// Each test gets a shown 600x400 window holding a 200x32 button near its lower right, which serves
// as the popover's anchor, and a help view model built over that window.
class StreamMixHelp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The application object must exist before any widget below is created.
        mixora::test::ViewModelsTestApplication();
        // Set before the view model is built so every link it forms starts with the test base;
        // TearDown restores the build defaults so later tests see the normal server.
        ZRQTUpdateSettings::setLinkServerBaseUrl(QUrl(kLinkServer));
        window = std::make_unique<QWidget>();
        window->resize(600, 400);
        window->move(40, 40);
        // The window owns the button through Qt parenting, so the raw pointer is never deleted
        // here and goes away with the window.
        anchor = new QPushButton(QStringLiteral("Mixora (Stream)"), window.get());
        anchor->setGeometry(300, 300, 200, 32);
        window->show();
        // Waiting until the window is exposed lets mapToGlobal and the popover's placement work in
        // real screen coordinates.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        viewModel = std::make_unique<ZRMXStreamMixHelpViewModel>(window.get());
    }
    void TearDown() override
    {
        // The view model goes before the window, the same order as the first case of the deletion
        // test, so the popover it hosts is still alive when it cleans up.
        viewModel.reset();
        window.reset();
        ZRQTUpdateSettings::resetToBuildDefaults();
    }

    void Open()
    {
        // A failed assertion here returns only from this helper, so the calling test carries on
        // and its own checks report the rest.
        viewModel->showPopover(anchor);
        ASSERT_TRUE(viewModel->popover()->isVisible());
    }

    std::unique_ptr<QWidget> window;
    QPushButton* anchor = nullptr;
    std::unique_ptr<ZRMXStreamMixHelpViewModel> viewModel;
};

} // namespace

TEST_F(StreamMixHelp, TheViewSitsInAPopoverBelowTheDeviceButton)
{
    ZRMXPopoverView* popover = viewModel->popover();
    ZRMXStreamMixHelpView* view = viewModel->helpView();
    ASSERT_NE(nullptr, popover);
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(window.get(), popover->parentWidget());
    EXPECT_EQ(popover, view->parentWidget());
    EXPECT_EQ(view, popover->contentWidget());
    EXPECT_EQ(1, popover->direction());
    EXPECT_FALSE(popover->isVisible()) << "built hidden";

    Open();
    const QRect anchorRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    // The anchor point is the middle of the button's bottom edge in global coordinates, and the
    // popover's top edge sits on that line.
    EXPECT_EQ(QPoint(anchorRect.center().x(), anchorRect.bottom()), popover->anchorPoint());
    EXPECT_EQ(popover->pos().y(), anchorRect.bottom());
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view, QApplication::focusWidget()) << "the help view takes the keyboard";
}

TEST_F(StreamMixHelp, EachButtonOpensItsOwnGuideAndClosesThePopover)
{
    const struct
    {
        int index;
        const char* key;
    } cases[] = {
        {0, "mixora_help_3rd_party_sw_guide_obs"},
        {1, "mixora_help_3rd_party_sw_guide_slobs"},
        {2, "mixora_help_3rd_party_sw_guide_xsplit_bc"},
        {3, "mixora_help_3rd_party_sw_guide_twitch_studio"},
    };
    // A fresh journal per case means exactly one recorded URL proves the click opened only that
    // button's guide.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.key);
        UrlOpenerJournal journal;
        Open();
        QSignalSpy closed(viewModel->popover(), &ZRMXPopoverView::closed);
        // The click also closes the popover, which is why each iteration calls Open again.
        QTest::mouseClick(viewModel->helpView()->button(c.index), Qt::LeftButton);
        ASSERT_EQ(1, journal.opened.size());
        EXPECT_EQ(QUrl(kLinkServer + QStringLiteral("/l/") + QLatin1String(c.key) + QStringLiteral("?language=en")),
                  journal.opened.front());
        EXPECT_FALSE(viewModel->popover()->isVisible());
        EXPECT_EQ(1, closed.count());
    }
}

TEST_F(StreamMixHelp, AValueWithoutAGuideOpensNothingButStillCloses)
{
    // The values 4, -1 and 1000 are outside the four guides, so none has a key.
    for (int value : {4, -1, 1000})
    {
        SCOPED_TRACE(value);
        UrlOpenerJournal journal;
        Open();
        // The slot is called directly because no button exists for these values.
        viewModel->onMoreInfoClicked(static_cast<ZRMXThirdPartyApp>(value));
        EXPECT_TRUE(journal.opened.isEmpty());
        EXPECT_FALSE(viewModel->popover()->isVisible());
        EXPECT_EQ("", ZRMXStreamMixHelpViewModel::helpKey(static_cast<ZRMXThirdPartyApp>(value)));
    }
}

TEST_F(StreamMixHelp, OnlyWebAddressesAreOpened)
{
    const struct
    {
        const char* linkServer;
        bool opened;
    } cases[] = {
        {"", false},                      // a link without scheme: "/l/..."
        {"file:///tmp/guides", false},    // a local file
        {"mixora-setup://guides", false}, // another program's scheme
        {"javascript:alert(1)//", false},
        {"ftp://links.mixora.test", false},
        {"http://links.mixora.test", true},
        {"HTTPS://links.mixora.test", true}, // schemes compare case-insensitively
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.linkServer);
        // An empty string gives an empty QUrl, so the link built from it is only a path without a
        // scheme.
        ZRQTUpdateSettings::setLinkServerBaseUrl(QUrl(QLatin1String(c.linkServer)));
        // The journal accepts every scheme in the table, so any link that is not opened was
        // refused by the view model and not by the opener.
        UrlOpenerJournal journal({QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file"),
                                  QStringLiteral("javascript"), QStringLiteral("ftp"), QStringLiteral("mixora-setup")});
        Open();
        QTest::mouseClick(viewModel->helpView()->button(0), Qt::LeftButton);
        EXPECT_EQ(c.opened ? 1 : 0, journal.opened.size());
        EXPECT_FALSE(viewModel->popover()->isVisible()) << "closed in every case";
    }
}

TEST_F(StreamMixHelp, ShowingTheOpenPopoverOnlyMovesIt)
{
    Open();
    ZRMXPopoverView* popover = viewModel->popover();
    QSignalSpy closed(popover, &ZRMXPopoverView::closed);
    const QSize size = popover->size();
    const QRect content = viewModel->helpView()->geometry();
    // Moving the anchor checks that a second showPopover while the popover is open only
    // repositions it.
    anchor->move(40, 200);
    viewModel->showPopover(anchor);
    EXPECT_TRUE(popover->isVisible());
    EXPECT_EQ(0, closed.count());
    EXPECT_EQ(size, popover->size());
    EXPECT_EQ(content, viewModel->helpView()->geometry());
    const QRect anchorRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    // The popover is centred under the anchor: a 300-wide popover under a button centred at x 240
    // starts at x 90, with its top on the button's bottom edge.
    EXPECT_EQ(QPoint(anchorRect.center().x() - size.width() / 2, anchorRect.bottom()), popover->pos());

    // Closed and shown again: the same popover and view.
    popover->close();
    Open();
    // Closing keeps the popover object, so showing it again reuses the same popover and content.
    EXPECT_EQ(popover, viewModel->popover());
    EXPECT_EQ(viewModel->helpView(), popover->contentWidget());
}

TEST_F(StreamMixHelp, TheHelpViewIsDeletedOnceWhicheverGoesFirst)
{
    // The view model first: it takes its view out of the popover and
    // deletes both; the window stays.
    {
        Open();
        QPointer<ZRMXStreamMixHelpView> view = viewModel->helpView();
        QPointer<ZRMXPopoverView> popover = viewModel->popover();
        // A QPointer becomes null when its object is deleted, so these checks prove deletion
        // without touching freed memory.
        viewModel.reset();
        EXPECT_TRUE(view.isNull());
        EXPECT_TRUE(popover.isNull());
        EXPECT_TRUE(window->isVisible());
    }
    // The window first (the popover and the view it hosts go with it), then
    // the view model: nothing is deleted twice.
    {
        viewModel = std::make_unique<ZRMXStreamMixHelpViewModel>(window.get());
        Open();
        QPointer<ZRMXStreamMixHelpView> view = viewModel->helpView();
        // Deleting the window deletes the popover and the view as its children; the view model's
        // accessors must then report null.
        window.reset();
        EXPECT_TRUE(view.isNull());
        EXPECT_EQ(nullptr, viewModel->helpView());
        EXPECT_EQ(nullptr, viewModel->popover());
        // Without its popover it still opens guides, and showing does
        // nothing.
        UrlOpenerJournal journal;
        // With no popover left and a null anchor, showing has to do nothing instead of failing.
        viewModel->showPopover(nullptr);
        viewModel->onMoreInfoClicked(ZRMXThirdPartyAppOBS);
        EXPECT_EQ(1, journal.opened.size());
        viewModel.reset();
    }
}
