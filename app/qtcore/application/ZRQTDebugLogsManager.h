#pragma once

// Rotation of the program's log files "<name>0.log" (current) to
// "<name>9.log" (oldest) in the logs folder. Runs once per start, before the
// current log is opened, on the program entry's thread.

#include <string>

class ZRQTDebugLogsManager
{
public:
    // Deletes "<name>9.log" and renames 8 to 9, ..., 0 to 1. A step that
    // fails (a file that a running instance still writes, for instance) is
    // logged and skipped. A name that isValidLogName refuses touches nothing.
    static void RotateLogs(const std::string& logName);
    // Letters, digits, '-' and '.', without two dots in a row.
    static bool isValidLogName(const std::string& logName);
};
