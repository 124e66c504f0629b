#pragma once

// Helpers of every layer of the program: its own settings store, handing
// work to the GUI thread or another Qt thread, the shared "Frontend_Default"
// work queue, enum mappings, and the conversions between the percentages the
// user sees (0 to 100) and the ratios of the models and the engine (0 to 1).
// The signed forms (-100 to 100, -1 to 1) serve the link delta of a
// channel's two faders only.

#include <QByteArray>
#include <QString>
#include <functional>

class QThread;
class ZonDispatchQueue;

namespace ZRMXAppHelpers
{

// Settings store (GUI thread). A missing value reads as its default.
bool isTestMode();
void setTestMode(bool testMode);
QString lastSelectedFirmwarePath();
void setLastSelectedFirmwarePath(const QString& path);
QByteArray mainWindowGeometry();
void setMainWindowGeometry(const QByteArray& geometry);
QByteArray mainWindowState();
void setMainWindowState(const QByteArray& state);

// Runs the task once, at a later turn of the target thread's event loop
// (never inside the call). Any thread; the task must not be empty. A task
// for a thread whose event loop no longer runs never runs.
void runOnThread(QThread* target, std::function<void()> task);
// runOnThread with the GUI thread. Tasks handed over before the application
// object exists are kept and handed to the GUI thread once it exists; after
// the application object is gone they are dropped.
void runOnMainThread(std::function<void()> task);
// The "Frontend_Default" queue with one worker thread.
ZonDispatchQueue& mainDispatchQueue();

Qt::CheckState checkStateFromBool(bool value);
// True only for Qt::Checked.
bool boolFromCheckState(int checkState);
// 1 (monitor mix) gives 1, 2 (stream mix) gives 2, anything else 0.
int outputTypeFromMixerType(int mixerType);

// ratio * 100 rounded half away from zero, limited to 0..100 (signed:
// -100..100); a ratio that is not a number gives the lower limit.
int ratioToPercent(double ratio, bool isSigned);
double percentToRatio(int percent, bool isSigned);
// Whether both ratios show as the same unsigned percentage.
bool isSamePercent(double ratioA, double ratioB);
double clampRatio(double ratio, bool isSigned);
int clampPercent(int percent, bool isSigned);

} // namespace ZRMXAppHelpers
