/*
 * Registers this object's open slot as the handler of each scheme and records every URL it is
 * handed in opened. The destructor removes the handlers again.
 */
#include "UrlOpenerJournal.h"

#include <QDesktopServices>

namespace mixora::test
{

UrlOpenerJournal::UrlOpenerJournal(const QStringList& schemes) : mSchemes(schemes)
{
    for (const QString& scheme : mSchemes)
        QDesktopServices::setUrlHandler(scheme, this, "open");
}

UrlOpenerJournal::~UrlOpenerJournal()
{
    for (const QString& scheme : mSchemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

void UrlOpenerJournal::open(const QUrl& url)
{
    opened.append(url);
}

} // namespace mixora::test
