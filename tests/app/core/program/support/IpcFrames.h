#pragma once

// Frames of the single-instance channel: a big-endian 32-bit length, then
// the payload.

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>

namespace programtest
{

// One framed message.
inline QByteArray Message(const QByteArray& payload)
{
    QByteArray header;
    QDataStream stream(&header, QIODevice::WriteOnly);
    stream << static_cast<qint32>(payload.size());
    return header + payload;
}

// count copies of one message, back to back.
inline QByteArray Repeated(const QByteArray& payload, int count)
{
    const QByteArray one = Message(payload);
    QByteArray all;
    all.reserve(one.size() * count);
    for (int i = 0; i < count; ++i)
        all.append(one);
    return all;
}

} // namespace programtest
