#pragma once

// The mix that the user listens to: the values of the engine's mixer types
// (1 the monitor mix, 2 the stream mix), 0 for neither. The control protocol
// names them "LocalMix" and "StreamMix".

enum MonitorOutputType : int
{
    MonitorOutputTypeNone = 0,
    MonitorOutputTypeLocalMix = 1,
    MonitorOutputTypeStreamMix = 2,
};
