// File holder of the pipeline manager.

#include "ZRAVFileLogger.h"

ZRAVFileLogger::~ZRAVFileLogger()
{
    CZonThreadMutexLock lock(m_mutex);
    if (m_file != nullptr)
        fclose(m_file);
    m_file = nullptr;
}
