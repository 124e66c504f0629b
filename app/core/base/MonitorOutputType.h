#pragma once

#include <QMetaType>

// The mix that the user listens to: the values of the engine's mixer types
// (1 the monitor mix, 2 the stream mix), 0 for neither. The control protocol
// names them "LocalMix" and "StreamMix".

enum MonitorOutputType : int
{
    MonitorOutputTypeNone = 0,
    MonitorOutputTypeLocalMix = 1,
    MonitorOutputTypeStreamMix = 2,
};

// Signals carry it by this name: a queued connection or a signal spy needs
// it registered (qRegisterMetaType<MonitorOutputType>("MonitorOutputType")).
Q_DECLARE_METATYPE(MonitorOutputType)
