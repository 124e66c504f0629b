#pragma once

// Fetches one file at a time over HTTP(S) into memory for the update dialog:
// first the answer document, then the installer package. Every request
// carries a task name chosen by the caller ("Update File", "SW File");
// progress, success and failure are reported under that name. At most one
// request runs; starting one stops the running one, which then ends as a
// failure with QNetworkReply::OperationCanceledError (5). The downloader
// never touches files (ZRQTInstallerFile saves the installer). GUI thread
// only.

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QUrl>

class ZRQTSWUpdateDownloader : public QObject
{
    Q_OBJECT

public:
    explicit ZRQTSWUpdateDownloader(QObject* parent = nullptr);
    ~ZRQTSWUpdateDownloader() override;

    // Starts a GET of the URL (redirects followed, never from https to
    // http) under the task name; a running request is stopped first.
    void startDownload(const QString& taskName, const QUrl& url);
    // Aborts the running request, if any; logs nothing without one.
    void stopDownload();

signals:
    void fileDownloaded(QString taskName, QByteArray fileBuf);
    void fileDownloadFailed(QString taskName, QNetworkReply::NetworkError inError);
    // bytesTotal is -1 when the server does not report the size.
    void currentDownloadProgress(QString taskName, qint64 bytesReceived, qint64 bytesTotal);

public slots:
    void onFileDownloaded(QNetworkReply* pReply);
    void onSSLErrors(QNetworkReply* reply, const QList<QSslError>& errors);
    void onDownloadProgress(qint64 bytesReceived, qint64 totalBytes);

private:
    QNetworkAccessManager mNetworkManager;
    QString mTaskName;
    QUrl mUrl;
    QNetworkReply* mReply = nullptr;
};
