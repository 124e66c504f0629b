#pragma once

// Every Qt signal connection of the program is made through these functions:
// a connection that Qt refuses is logged ("SafeConnection failed") and the
// caller carries on without it. With disconnectFirst the same pair is
// disconnected first, so a repeated call never duplicates the connection.
// Stateless; callable from any thread that may connect the objects.

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <type_traits>

namespace ZRQTSafeConnect
{

// Writes the text as one log line (debug level, module word "Mixora", no
// channel).
void LogQString(QString text);

// The string form: signal and method in SIGNAL()/SLOT() notation. A failure
// logs "SafeConnection failed: " followed by both texts.
QMetaObject::Connection connect(const QObject* sender, const char* signal, const QObject* receiver,
                                const char* method, Qt::ConnectionType type = Qt::AutoConnection,
                                bool disconnectFirst = false);

// The member-function form: a pointer to the signal member and a pointer to
// a member function or a function object (with receiver as its context).
template <typename Sender, typename Signal, typename Receiver, typename Slot,
          typename = std::enable_if_t<!std::is_convertible_v<Signal, const char*>>>
QMetaObject::Connection connect(const Sender* sender, Signal signal, const Receiver* receiver, Slot slot,
                                Qt::ConnectionType type = Qt::AutoConnection, bool disconnectFirst = false)
{
    if (disconnectFirst)
    {
        if constexpr (std::is_member_function_pointer_v<Slot>)
            QObject::disconnect(sender, signal, receiver, slot);
        else
            QObject::disconnect(sender, signal, receiver, nullptr);
    }
    QMetaObject::Connection connection = QObject::connect(sender, signal, receiver, slot, type);
    if (!connection)
        LogQString(QStringLiteral("SafeConnection failed"));
    return connection;
}

} // namespace ZRQTSafeConnect
