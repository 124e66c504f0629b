#pragma once

// A file holder of the pipeline manager: a mutex and a C file handle that is
// closed, under the mutex, when the holder goes.

#include "ZonThreadMutex.h"

#include <cstdio>

class ZRAVFileLogger
{
public:
    ZRAVFileLogger() = default;
    virtual ~ZRAVFileLogger();
    ZRAVFileLogger(const ZRAVFileLogger&) = delete;
    ZRAVFileLogger& operator=(const ZRAVFileLogger&) = delete;

private:
    CZonThreadMutex m_mutex;
    FILE* m_file = nullptr;
};
