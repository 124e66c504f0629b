#pragma once

// The URL-opener seam of the tests: while it exists, every address the
// program hands to QDesktopServices::openUrl for one of the given schemes is
// written to its journal instead of reaching a desktop browser or program.

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace mixora::test
{

class UrlOpenerJournal : public QObject
{
    Q_OBJECT

public:
    explicit UrlOpenerJournal(const QStringList& schemes = {QStringLiteral("http"), QStringLiteral("https"),
                                                            QStringLiteral("file"), QStringLiteral("javascript"),
                                                            QStringLiteral("mailto"), QStringLiteral("ftp")});
    ~UrlOpenerJournal() override;

    QList<QUrl> opened;

public slots:
    void open(const QUrl& url);

private:
    QStringList mSchemes;
};

} // namespace mixora::test
