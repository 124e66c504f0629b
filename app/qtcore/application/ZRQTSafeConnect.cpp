/*
 * Implements the string form of the connection wrapper and the logger that the template form
 * shares. The steps are an optional disconnect of the same pair, then QObject::connect, then a log
 * line naming the signal and the method when the returned connection is invalid.
 */
#include "ZRQTSafeConnect.h"

#include "ZRMXLog.h"

namespace ZRQTSafeConnect
{

void LogQString(QString text)
{
    const QByteArray utf8 = text.toUtf8();
    ZRMX_LOG_NOCHANNEL(ZON_LOG_DBG, "ZRQTSafeConnect::LogQString", "%s", utf8.constData());
}

QMetaObject::Connection connect(const QObject* sender, const char* signal, const QObject* receiver,
                                const char* method, Qt::ConnectionType type, bool disconnectFirst)
{
    if (disconnectFirst)
        QObject::disconnect(sender, signal, receiver, method);
    QMetaObject::Connection connection = QObject::connect(sender, signal, receiver, method, type);
    if (!connection)
    {
        // A null signal or method text is logged as an empty text.
        LogQString(QStringLiteral("SafeConnection failed: ") + QString::fromUtf8(signal ? signal : "") +
                   QLatin1Char(' ') + QString::fromUtf8(method ? method : ""));
    }
    return connection;
}

} // namespace ZRQTSafeConnect
