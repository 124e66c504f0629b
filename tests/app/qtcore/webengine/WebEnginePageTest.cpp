/*
 * Tests that the page hands clicked web links to the desktop URL opener and refuses them in the
 * page, while typed, redirected and similar navigations stay in the page. A table-driven test
 * calls acceptNavigationRequest directly through Probe and reads the UrlOpenerJournal after each
 * call to see what was opened. A second test loads real HTML from a loopback server, clicks its
 * links through JavaScript, and uses WaitFor to turn the event loop until the journal or the load
 * signals show the result. main sets the WebEngine environment before it builds the QApplication
 * that both tests need.
 */
#include "ZRQTQWebEnginePageWithExternalLinks.h"

#include "support/UrlOpenerJournal.h"

#include <QApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

using mixora::test::UrlOpenerJournal;

namespace
{

// Returns at once if the condition already holds. Otherwise it runs a local event loop that checks
// done() every 5 ms and quits when it holds, or quits after 60 s. It returns false only on the
// timeout. Signals and WebEngine callbacks are delivered while the loop runs, which is what lets
// done() become true.
template <class Done>
bool WaitFor(Done done)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    bool timedOut = false;
    // The timer's context is the local loop, so if the loop is destroyed first the functor is
    // dropped and never writes to the dead timedOut.
    QTimer::singleShot(60000, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    poll.start();
    loop.exec();
    return !timedOut;
}

// Makes the protected acceptNavigationRequest callable, so a test can pass any URL and navigation
// type without a real navigation.
struct Probe : ZRQTQWebEnginePageWithExternalLinks
{
    using ZRQTQWebEnginePageWithExternalLinks::acceptNavigationRequest;
};

// One link per scheme the second test clicks; the id attributes are what click() looks up.
const char kNotes[] = "<html><body><h1>Release notes</h1>"
                      "<a id='web' href='http://example.invalid/more'>more</a>"
                      "<a id='secure' href='https://example.invalid/secure'>secure</a>"
                      "<a id='file' href='file:///etc/passwd'>file</a>"
                      "<a id='script' href='javascript:void(0)'>script</a>"
                      "<a id='mail' href='mailto:someone@example.invalid'>mail</a>"
                      "</body></html>";

// Serves the release notes on the loopback interface, one answer per
// connection.
class NotesServer : public QTcpServer
{
public:
    // Listens on port 0, so the system picks a free port; Url() reads it back through
    // serverPort().
    NotesServer()
    {
        listen(QHostAddress::LocalHost, 0);
        QObject::connect(this, &QTcpServer::newConnection, this, [this] {
            // A single newConnection signal can stand for several waiting sockets, so the loop
            // drains them all.
            while (QTcpSocket* socket = nextPendingConnection())
            {
                // On the first data, the handler discards the request and writes a whole HTTP/1.0
                // reply with Content-Length and Connection: close, then disconnects. The
                // disconnected signal then deletes the socket. Because the socket is the context,
                // the handler dies with it.
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    const QByteArray body(kNotes);
                    socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QUrl Url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/notes").arg(serverPort())); }
};

} // namespace

// Each row gives a URL, a navigation type, the expected return value and whether the journal
// should receive the URL. Every clicked row expects refusal. Of those, only http and https URLs
// with a host are opened, and the scheme may be in capitals. Non-click rows are accepted for web,
// about and typed data URLs, but refused for file URLs, data redirects and javascript.
TEST(WebEnginePageWithExternalLinks, OnlyWebLinksLeaveForTheDesktop)
{
    UrlOpenerJournal journal;
    Probe page;
    using Page = QWebEnginePage;
    struct Case
    {
        const char* url;
        Page::NavigationType type;
        bool accepted;
        bool opened;
    } cases[] = {
        {"http://example.invalid/a", Page::NavigationTypeLinkClicked, false, true},
        {"https://example.invalid/b", Page::NavigationTypeLinkClicked, false, true},
        {"HTTPS://example.invalid/c", Page::NavigationTypeLinkClicked, false, true},
        {"file:///etc/passwd", Page::NavigationTypeLinkClicked, false, false},
        {"javascript:alert(1)", Page::NavigationTypeLinkClicked, false, false},
        {"mailto:someone@example.invalid", Page::NavigationTypeLinkClicked, false, false},
        {"ftp://example.invalid/x", Page::NavigationTypeLinkClicked, false, false},
        {"http:///nohost", Page::NavigationTypeLinkClicked, false, false},
        {"https://example.invalid/notes", Page::NavigationTypeTyped, true, false},
        {"http://example.invalid/moved", Page::NavigationTypeRedirect, true, false},
        {"https://example.invalid/notes", Page::NavigationTypeReload, true, false},
        {"https://example.invalid/form", Page::NavigationTypeFormSubmitted, true, false},
        {"about:blank", Page::NavigationTypeOther, true, false},
        {"data:text/html,<p>x</p>", Page::NavigationTypeTyped, true, false},
        {"data:text/html,<p>x</p>", Page::NavigationTypeRedirect, false, false},
        {"file:///etc/passwd", Page::NavigationTypeTyped, false, false},
        {"file:///etc/passwd", Page::NavigationTypeRedirect, false, false},
        {"javascript:alert(1)", Page::NavigationTypeOther, false, false},
    };
    for (const Case& c : cases)
    {
        // Cleared per row, so the size check counts only what this row opened.
        journal.opened.clear();
        const QUrl url(QString::fromLatin1(c.url));
        // The third argument says the request is for the main frame.
        EXPECT_EQ(c.accepted, page.acceptNavigationRequest(url, c.type, true)) << c.url << " " << c.type;
        // An ASSERT, so front() below never reads an empty journal.
        ASSERT_EQ(c.opened ? 1 : 0, journal.opened.size()) << c.url;
        if (c.opened)
        {
            EXPECT_EQ(url, journal.opened.front());
        }
    }
}

TEST(WebEnginePageWithExternalLinks, AClickedLinkOpensOutsideAndThePageStays)
{
    UrlOpenerJournal journal;
    NotesServer server;
    ASSERT_TRUE(server.isListening());
    ZRQTQWebEnginePageWithExternalLinks page;
    // Each loadFinished emission carries the ok flag as its first argument; the spy's index orders
    // the loads.
    QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);

    // The program's empty page, then the release notes: both accepted.
    page.setHtml(QStringLiteral("<html><body></body></html>"));
    // The first load is the empty page from setHtml.
    ASSERT_TRUE(WaitFor([&] { return loaded.count() >= 1; }));
    EXPECT_TRUE(loaded.last().at(0).toBool());
    page.load(server.Url());
    ASSERT_TRUE(WaitFor([&] { return loaded.count() >= 2; }));
    ASSERT_TRUE(loaded.last().at(0).toBool());
    // The notes URL remaining as the page URL shows the typed load was accepted in the page.
    EXPECT_EQ(server.Url(), page.url());

    // Clicks the element with the given id by script. The trailing true gives the script a result,
    // so the callback runs. Waiting for that callback keeps the clicks in order. The wait's result
    // is ignored.
    auto click = [&](const char* id) {
        bool done = false;
        page.runJavaScript(QStringLiteral("document.getElementById('%1').click(); true").arg(QLatin1String(id)),
                           [&](const QVariant&) { done = true; });
        WaitFor([&] { return done; });
    };
    click("web");
    // The opener is reached asynchronously from the click, so the test waits on the journal
    // itself.
    ASSERT_TRUE(WaitFor([&] { return !journal.opened.isEmpty(); }));
    EXPECT_EQ(QUrl(QStringLiteral("http://example.invalid/more")), journal.opened.front());
    click("secure");
    ASSERT_TRUE(WaitFor([&] { return journal.opened.size() == 2; }));
    EXPECT_EQ(QUrl(QStringLiteral("https://example.invalid/secure")), journal.opened.back());

    // File, script and mail links go nowhere; a later web link shows that
    // the clicks before it were handled.
    click("file");
    click("script");
    click("mail");
    click("web");
    ASSERT_TRUE(WaitFor([&] { return journal.opened.size() == 3; }));
    EXPECT_EQ(QUrl(QStringLiteral("http://example.invalid/more")), journal.opened.back());
    // After all the clicks, the page still shows the notes.
    EXPECT_EQ(server.Url(), page.url());
    // A refused navigation ends as a failed load; none replaced the notes.
    for (int i = 2; i < loaded.count(); ++i)
        EXPECT_FALSE(loaded.at(i).at(0).toBool()) << i;
}

int main(int argc, char** argv)
{
    // Qt WebEngine as root needs its sandbox off; the offscreen platform
    // needs software rendering and shared contexts set before the
    // application exists.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QT_QUICK_BACKEND", "software");
    // Flags the caller set are kept; --disable-gpu is only a default.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
