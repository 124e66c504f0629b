#pragma once

// The web page behind the release-notes view: a link the user clicks opens
// in the desktop browser (through QDesktopServices) and the page stays where
// it is. Only http and https links are handed to the desktop; links of other
// schemes (file, javascript, custom handlers) are refused, so page content
// can never make the desktop open a local file or run a program. The page
// itself only navigates to http(s) addresses, about:blank and the HTML that
// the program sets on it. GUI thread only.

#include <QWebEnginePage>

class ZRQTQWebEnginePageWithExternalLinks : public QWebEnginePage
{
    Q_OBJECT

public:
    explicit ZRQTQWebEnginePageWithExternalLinks(QObject* parent = nullptr);
    ZRQTQWebEnginePageWithExternalLinks(QWebEngineProfile* profile, QObject* parent = nullptr);

    // True for the addresses that may leave the page for the desktop
    // browser: http and https with a host.
    static bool isExternalLink(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
};
