#include "ZRQTSWUpdateDownloader.h"

#include "ZRMXLog.h"
#include "ZRQTSafeConnect.h"

#include <QNetworkRequest>
#include <QStringList>

ZRMX_LOG_CHANNEL("ZRQTSWUpdateDownloader");

namespace
{

QByteArray Utf8Bytes(const QString& text)
{
    return text.toUtf8();
}

} // namespace

ZRQTSWUpdateDownloader::ZRQTSWUpdateDownloader(QObject* parent) : QObject(parent)
{
    // Redirects are followed by the request attribute; Qt refuses a
    // redirect from https to http on its own.
    ZRQTSafeConnect::connect(&mNetworkManager, &QNetworkAccessManager::finished, this,
                             &ZRQTSWUpdateDownloader::onFileDownloaded);
    ZRQTSafeConnect::connect(&mNetworkManager, &QNetworkAccessManager::sslErrors, this,
                             &ZRQTSWUpdateDownloader::onSSLErrors);
}

ZRQTSWUpdateDownloader::~ZRQTSWUpdateDownloader()
{
    stopDownload();
    // The aborted reply belongs to the manager, which goes with this
    // object; nothing more is reported.
    mNetworkManager.disconnect(this);
}

void ZRQTSWUpdateDownloader::startDownload(const QString& taskName, const QUrl& url)
{
    stopDownload();
    mTaskName = taskName;
    mUrl = url;
    ZRMX_DBG("ZRQTSWUpdateDownloader::startDownload", "Download task name: %s, file URL: %s",
             Utf8Bytes(mTaskName).constData(), Utf8Bytes(mUrl.toString()).constData());

    QNetworkRequest request(mUrl);
    // The attribute is deprecated in Qt 5.15 but still honoured: it follows
    // redirects and refuses one from https to http.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    request.setAttribute(QNetworkRequest::FollowRedirectsAttribute, true);
    QT_WARNING_POP
    mReply = mNetworkManager.get(request);
    ZRQTSafeConnect::connect(mReply, &QNetworkReply::downloadProgress, this,
                             &ZRQTSWUpdateDownloader::onDownloadProgress);
}

void ZRQTSWUpdateDownloader::stopDownload()
{
    if (mReply == nullptr)
        return;
    ZRMX_DBG("ZRQTSWUpdateDownloader::stopDownload", "Download task name: %s, file URL: %s, is finished: %d",
             Utf8Bytes(mTaskName).constData(), Utf8Bytes(mUrl.toString()).constData(), mReply->isFinished() ? 1 : 0);
    // abort() makes the manager emit finished at once (synchronously), and
    // onFileDownloaded reports the cancel under the running task name; the
    // reply is forgotten there.
    QNetworkReply* reply = mReply;
    reply->abort();
    if (mReply == reply)
    {
        // Already finished before: no second finished signal comes.
        mReply = nullptr;
        reply->deleteLater();
    }
}

void ZRQTSWUpdateDownloader::onDownloadProgress(qint64 bytesReceived, qint64 totalBytes)
{
    emit currentDownloadProgress(mTaskName, bytesReceived, totalBytes);
}

void ZRQTSWUpdateDownloader::onFileDownloaded(QNetworkReply* pReply)
{
    int errorCode = 0;
    QByteArray body;
    if (pReply == nullptr)
    {
        errorCode = QNetworkReply::ContentNotFoundError;
    }
    else if (pReply != mReply)
    {
        // A reply of an earlier request that ended after being replaced
        // was already reported; drop it.
        pReply->deleteLater();
        return;
    }
    else if (pReply->error() != QNetworkReply::NoError)
    {
        const QByteArray text = pReply->isOpen() ? pReply->readAll() : QByteArray();
        const int httpStatus = pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        ZRMX_DBG("ZRQTSWUpdateDownloader::onFileDownloaded",
                 "%s failed with code %d (http code: %d) (error: %s) (text: %s)", Utf8Bytes(mTaskName).constData(),
                 static_cast<int>(pReply->error()), httpStatus, Utf8Bytes(pReply->errorString()).constData(),
                 text.isEmpty() ? "empty" : text.constData());
        errorCode = pReply->error();
    }
    else if (!pReply->isFinished())
    {
        errorCode = 0;
    }
    else if (pReply->size() < 1)
    {
        ZRMX_DBG("ZRQTSWUpdateDownloader::onFileDownloaded", "%s failed with empty reply",
                 Utf8Bytes(mTaskName).constData());
        errorCode = QNetworkReply::ContentNotFoundError;
    }
    else
    {
        body = pReply->readAll();
    }

    if (pReply != nullptr)
        pReply->deleteLater();
    mReply = nullptr;

    if (errorCode != 0)
        emit fileDownloadFailed(mTaskName, static_cast<QNetworkReply::NetworkError>(errorCode));
    else if (!body.isEmpty())
        emit fileDownloaded(mTaskName, body);
    else
        emit fileDownloadFailed(mTaskName, QNetworkReply::ContentNotFoundError);
}

void ZRQTSWUpdateDownloader::onSSLErrors(QNetworkReply* reply, const QList<QSslError>& errors)
{
    Q_UNUSED(reply);
    QStringList texts;
    for (const QSslError& error : errors)
        texts << error.errorString();
    // No error is ignored: the request ends and arrives as a failed reply.
    ZRMX_DBG("ZRQTSWUpdateDownloader::onSSLErrors", "%s got an ssl error %s", Utf8Bytes(mTaskName).constData(),
             Utf8Bytes(texts.join(QStringLiteral(", "))).constData());
}
