/*
 * Checks on a timer whether the usage report is due and, when it is, posts it. start arms a
 * single-shot timer whose timeout runs pollServerIfNeeded. That method compares the clock with the
 * timestamp kept under the client key in a QSettings store named by the organisation and
 * "ClientCoefficients", writes the new timestamp, builds the JSON body, posts it and re-arms the
 * timer for the repeat interval. setup has to come before the first timeout, because every poll
 * reads the organisation, key and callback it stored. Replies come back through requestFinished,
 * which only frees them.
 */
#include "ZRQTClientIdentifier.h"

#include "ZRQTApplicationInformation.h"
#include "ZRQTSafeConnect.h"
#include "ZRQTUpdateSettings.h"

#include <QJsonDocument>
#include <QLocale>
#include <QNetworkRequest>
#include <QSettings>
#include <QSysInfo>
#include <QUuid>

ZRQTClientIdentifier* ZRQTClientIdentifier::instance()
{
    // Created on the first call through a function-local static, so it is initialised once, and
    // nothing here deletes it.
    static ZRQTClientIdentifier* const identifier = new ZRQTClientIdentifier();
    return identifier;
}

ZRQTClientIdentifier::ZRQTClientIdentifier() : mNetworkManager(new QNetworkAccessManager())
{
    // Every reply this manager finishes, whatever its outcome, reaches requestFinished, which
    // schedules its deletion.
    ZRQTSafeConnect::connect(mNetworkManager, &QNetworkAccessManager::finished, this,
                             &ZRQTClientIdentifier::requestFinished);
}

bool ZRQTClientIdentifier::setup(const QString& organization, const QString& clientKey, FieldCallback fieldCallback)
{
    mOrganization = organization;
    mClientKey = clientKey;
    mFieldCallback = std::move(fieldCallback);
    return true;
}

void ZRQTClientIdentifier::start(int minimumIntervalSeconds, int firstDelaySeconds)
{
    // A second start while a timer exists returns here, so its interval and delay are ignored.
    if (mPollTimer != nullptr)
        return;
    mMinimumIntervalSeconds = minimumIntervalSeconds;
    mPollTimer = new QTimer();
    mPollTimer->setSingleShot(true);
    ZRQTSafeConnect::connect(mPollTimer, &QTimer::timeout, this, &ZRQTClientIdentifier::pollServerIfNeeded);
    // Seconds become milliseconds; a delay of 0 fires on the next pass of the event loop.
    mPollTimer->start(firstDelaySeconds * 1000);
}

void ZRQTClientIdentifier::stop()
{
    if (mPollTimer == nullptr)
        return;
    mPollTimer->stop();
    delete mPollTimer;
    mPollTimer = nullptr;
}

void ZRQTClientIdentifier::setClock(Clock clock)
{
    mClock = std::move(clock);
}

QDateTime ZRQTClientIdentifier::now() const
{
    return mClock ? mClock() : QDateTime::currentDateTime();
}

QDateTime ZRQTClientIdentifier::lastSendTime(const QDateTime& current)
{
    QSettings settings(mOrganization, QStringLiteral("ClientCoefficients"));
    const QString text = settings.value(mClientKey + QStringLiteral("_timestamp"), QString()).toString();
    const QDateTime stored = text.isEmpty() ? QDateTime() : QDateTime::fromString(text, Qt::ISODate);
    // With no timestamp, or one that does not parse, the fallback makes the gap exactly the
    // minimum interval, which passes the >= test in pollServerIfNeeded.
    if (!stored.isValid())
        return current.addSecs(-mMinimumIntervalSeconds);
    return stored;
}

QString ZRQTClientIdentifier::coefficient(const QString& key)
{
    QSettings settings(mOrganization, QStringLiteral("ClientCoefficients"));
    QString text = settings.value(key, QString()).toString();
    // Braces are stripped so a value stored with or without them reads the same; the report adds
    // them back.
    text.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    if (text.isEmpty())
    {
        // An empty value gets a new random uppercase UUID that is stored, so later reports send
        // the same one.
        text = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        settings.setValue(key, text);
    }
    return text;
}

void ZRQTClientIdentifier::pollServerIfNeeded()
{
    // One reading of the clock: a report that is due "now minus the
    // interval" stays due however long the reading takes.
    const QDateTime current = now();
    // Example: minimum interval 86400, last report at 10:00, poll at 09:30 the next day gives
    // 84600 seconds, so nothing is sent until a later hourly poll.
    if (lastSendTime(current).secsTo(current) >= mMinimumIntervalSeconds)
    {
        // Stored before sending, so a failed send counts too.
        {
            QSettings settings(mOrganization, QStringLiteral("ClientCoefficients"));
            settings.setValue(mClientKey + QStringLiteral("_timestamp"), current.toString(Qt::ISODate));
        }
        const QLocale locale;
        const QStringList languages = locale.uiLanguages();
        QJsonObject body;
        body.insert(QStringLiteral("client"), mClientKey);
        body.insert(QStringLiteral("os_version"),
                    QSysInfo::prettyProductName() + QStringLiteral(" (") +
                        QString::fromStdString(ZRQTApplicationInformation::kernelVersion()) + QLatin1Char(')'));
        body.insert(QStringLiteral("client_version"),
                    QString::fromStdString(ZRQTApplicationInformation::applicationVersion(true)));
        body.insert(QStringLiteral("country"), QLocale::countryToString(locale.country()));
        body.insert(QStringLiteral("language"),
                    languages.isEmpty() ? QLocale::languageToString(locale.language()) : languages.first());
        body.insert(QStringLiteral("cpuarchitecture"), QSysInfo::currentCpuArchitecture());
        body.insert(QStringLiteral("client_coefficient"),
                    QLatin1Char('{') + coefficient(mClientKey) + QLatin1Char('}'));
        body.insert(QStringLiteral("system_coefficient"),
                    QLatin1Char('{') + coefficient(QStringLiteral("system_coefficient")) + QLatin1Char('}'));
        // The callback runs after every built-in field, so it may add fields or overwrite any of
        // them.
        if (mFieldCallback)
            mFieldCallback(body);

        QNetworkRequest request(
            ZRQTUpdateSettings::serverUrl(ZRQTUpdateSettings::linkServerBaseUrl(), QStringLiteral("/ci")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        mNetworkManager->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    }
    // Re-armed whether or not a report went out; after stop the timer is gone and polling ends.
    if (mPollTimer != nullptr)
        mPollTimer->start(mRepeatIntervalSeconds * 1000);
}

void ZRQTClientIdentifier::requestFinished(QNetworkReply* reply)
{
    if (reply != nullptr)
        reply->deleteLater();
}
