#pragma once

// The usage ping: at most once per minimum interval (once a day in the
// program) a small JSON report (client, versions, OS, country, language,
// processor architecture, two random identifiers kept in the user's
// settings, plus the program's own fields) is posted to "/ci" on the link
// server. Process-wide singleton; GUI thread only.

#include <QDateTime>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

class ZRQTClientIdentifier : public QObject
{
    Q_OBJECT

public:
    using FieldCallback = std::function<void(QJsonObject&)>;
    using Clock = std::function<QDateTime()>;

    static ZRQTClientIdentifier* instance();

    // Stores the settings organisation, the client key and the callback
    // (moved in); returns true.
    bool setup(const QString& organization, const QString& clientKey, FieldCallback fieldCallback);
    // Arms the single-shot poll timer with firstDelaySeconds unless a timer
    // exists already (then nothing changes).
    void start(int minimumIntervalSeconds, int firstDelaySeconds);
    // Stops and deletes the poll timer; start may be called again.
    void stop();

    // The clock of the interval test and the stored timestamp (local time);
    // an empty function restores the system clock. Tests set it.
    void setClock(Clock clock);
    // The armed timer (nullptr when stopped), for tests.
    const QTimer* pollTimer() const { return mPollTimer; }

public slots:
    void pollServerIfNeeded();
    void requestFinished(QNetworkReply* reply);

private:
    ZRQTClientIdentifier();

    QDateTime now() const;
    // The stored time of the last report; when there is none, current minus
    // the minimum interval (a report is due).
    QDateTime lastSendTime(const QDateTime& current);
    QString coefficient(const QString& key);

    QString mOrganization;
    QString mClientKey;
    FieldCallback mFieldCallback;
    Clock mClock;
    QTimer* mPollTimer = nullptr;
    int mRepeatIntervalSeconds = 3600;
    int mMinimumIntervalSeconds = 0;
    QNetworkAccessManager* mNetworkManager = nullptr;
};
