#pragma once

// Values that several parts of the program share while it runs (the update
// skip version, the version named by the last update answer, the two alert
// suppression flags) and the formatter that turns a four-part version
// number into the form shown to people: "1.1.3.2092" gives "1.1.3 (2092)".
// Created on first use, never destroyed. GUI thread only.

#include <QString>
#include <string>

class ZRMXCoreCodeHelper
{
public:
    static ZRMXCoreCodeHelper* instance();

    ZRMXCoreCodeHelper(const ZRMXCoreCodeHelper&) = delete;
    ZRMXCoreCodeHelper& operator=(const ZRMXCoreCodeHelper&) = delete;

    // QCoreApplication::applicationVersion, formatted.
    QString getFormattedSoftwareVersion() const;
    // remoteSoftwareVersion, formatted.
    QString getFormattedRemoteSoftwareVersion() const;

    // A four-part version "a.b.c.d" as "a.b.c (d)", or "a.b (d)" when c is
    // exactly "0"; any other text comes back unchanged and is logged under
    // the given function name.
    static QString formatVersion(const QString& version, const char* functionName);

    std::string updateSkipVersion;
    QString remoteSoftwareVersion;
    bool quitAlertSuppressed = false;
    bool localMicUnmuteAlertSuppressed = false;

private:
    ZRMXCoreCodeHelper() = default;
};
