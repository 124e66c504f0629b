#pragma once

// The program as a process of its own, for tests: a private home (settings
// store, application data, runtime folder), an IPC port and a program file
// name of its own (the program tells a second start by the name of a running
// executable), the simulated machine's run journal, starts with bounded
// waits, and readers of the program's files. Sandboxes run side by side.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

namespace programtest
{

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MIXORA_PROGRAM_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MIXORA_PROGRAM_TEST_SANITIZED 1
#endif
#endif
#ifndef MIXORA_PROGRAM_TEST_SANITIZED
#define MIXORA_PROGRAM_TEST_SANITIZED 0
#endif

// Whether the program and the tests run under a sanitizer, which makes the
// program several times slower (a cold start, a flood of requests).
constexpr bool kSanitized = MIXORA_PROGRAM_TEST_SANITIZED != 0;

// A generous bound for every wait on a program process: it only ends a test
// that would otherwise hang, and sanitized programs on a busy machine with
// two cores need far more than plain ones.
constexpr int kProcessWaitMs = kSanitized ? 180000 : 60000;

class ProgramSandbox
{
public:
    explicit ProgramSandbox(QString program);
    ProgramSandbox(const ProgramSandbox&) = delete;
    ProgramSandbox& operator=(const ProgramSandbox&) = delete;

    // Makes the folders and places the program; false with a reason.
    bool Prepare(QString* reason);

    // The environment of every start (may be changed before a start).
    QProcessEnvironment& Environment() { return mEnvironment; }
    // Starts the program; standard output is dropped, errors pass through
    // (or go to the error file, when one is set).
    void Start(QProcess& process, const QStringList& arguments) const;
    // Makes the next starts write their standard error into the file
    // (appending), for checks on what the program wrote there; an empty
    // path lets it pass through again.
    void SetErrorFile(const QString& path) { mErrorFile = path; }
    // Runs a start to its end; its exit code, or -1 when it did not end
    // normally in time.
    int Run(const QStringList& arguments) const;
    // Waits until the process listens on the sandbox's IPC port.
    bool WaitListening(QProcess& process) const;
    // Waits until the process listens on the sandbox's IPC port and mixes
    // with its control server listening on the sandbox's control port: that
    // port, or 0 when it did not come to that.
    quint16 WaitControlServer(QProcess& process) const;
    // Asks the running program to quit ("-close_all_instances") and waits
    // for its end; its exit code, or -1.
    int CloseAll(QProcess& running) const;

    quint16 Port() const { return mPort; }
    // The program file of this sandbox and its file name.
    QString Program() const { return mProgram; }
    QString ProgramName() const { return mProgramName; }
    // The application data folder and paths below it.
    QString AppData(const QString& relative = QString()) const;
    QString SettingsFile() const { return AppData(QStringLiteral("Settings.json")); }
    QString LogFile() const { return AppData(QStringLiteral("logs/Mixora0.log")); }
    // The program's settings store (ini file).
    QString StoreFile() const { return mStoreFile; }
    QString JournalFile() const { return mRoot.filePath(QStringLiteral("journal.txt")); }
    QString Root() const { return mRoot.path(); }
    QString RootPath(const QString& relative) const { return mRoot.filePath(relative); }

    // The lines of the run journal and of the log file as they stand.
    QStringList Journal() const;
    QString Log() const;

private:
    QString mBuiltProgram;
    QString mProgram;
    QString mProgramName;
    QTemporaryDir mRoot;
    quint16 mPort = 0;
    QString mStoreFile;
    QString mErrorFile;
    QProcessEnvironment mEnvironment;
};

// Polls `done` until it is true, sleeping between tries; false after a
// generous time. For conditions on files that another process writes.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = kProcessWaitMs);

// Whether the process has ended (waiting on it takes in the news of its
// end, which its state alone would only see from an event loop).
bool Ended(QProcess& program);

// Reads a whole text file; empty when it cannot be read.
QString ReadText(const QString& path);

// The value of a key in an ini file's [General] group ("" when missing).
QString IniValue(const QString& path, const QString& key);

} // namespace programtest
