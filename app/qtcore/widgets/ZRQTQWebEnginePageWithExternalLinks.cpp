#include "ZRQTQWebEnginePageWithExternalLinks.h"

#include <QDesktopServices>
#include <QUrl>

namespace
{

bool IsWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

// Navigations the page may make itself: web addresses, the empty page and
// the HTML set by the program (which the engine loads as a data address
// without a user's click).
bool IsPageAddress(const QUrl& url, QWebEnginePage::NavigationType type)
{
    if (IsWebAddress(url))
        return true;
    if (url == QUrl(QStringLiteral("about:blank")))
        return true;
    return type == QWebEnginePage::NavigationTypeTyped && url.scheme().toLower() == QLatin1String("data");
}

} // namespace

ZRQTQWebEnginePageWithExternalLinks::ZRQTQWebEnginePageWithExternalLinks(QObject* parent) : QWebEnginePage(parent) {}

ZRQTQWebEnginePageWithExternalLinks::ZRQTQWebEnginePageWithExternalLinks(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent)
{
}

bool ZRQTQWebEnginePageWithExternalLinks::isExternalLink(const QUrl& url)
{
    return IsWebAddress(url);
}

bool ZRQTQWebEnginePageWithExternalLinks::acceptNavigationRequest(const QUrl& url, NavigationType type,
                                                                  bool isMainFrame)
{
    (void)isMainFrame;
    if (type == NavigationTypeLinkClicked)
    {
        if (isExternalLink(url))
            QDesktopServices::openUrl(url);
        return false;
    }
    return IsPageAddress(url, type);
}
