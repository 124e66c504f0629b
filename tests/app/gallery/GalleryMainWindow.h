#pragma once

// The program's main window as the main view model fills it on the simulated
// machine, shared by the pages that show it ("main-window", "overlay",
// "wizard-step"). The machine starts and the main view model is made on the
// first call only; the window is the main view model's one window, so every
// page that shows it shows the same window (hidden, not deleted, between
// the pages of "--check"). Overlays over it come from one presenter; each
// page removes the one an earlier page left.

class MainWindow;
class QStringList;
class QWidget;
struct ZRMXOverlayPresenter;
class ZRMXFirstStartWizardOverlayView;

namespace mixora::gallery
{

// The filled main window, or null (with a message) when the simulated
// machine did not start. oldWindows (the first call only) runs the machine
// on a Windows build without the system's app-volume page.
MainWindow* FilledMainWindow(bool oldWindows = false);

// Whether the widget is that window (made by an earlier call).
bool IsFilledMainWindow(const QWidget* widget);

// The presenter of the overlays over the filled main window.
ZRMXOverlayPresenter& MainWindowOverlayPresenter();

// The wizard's strip pages filled as the wizard fills them (the monitor-mix
// strip names its output, the add-first-channel list offers its free slots
// and the all-channels list shows a few channels), then the wizard walked to
// the step (through step 1, where the page dots appear).
void FillWizardPages(ZRMXFirstStartWizardOverlayView* wizard);
void WalkWizardToStep(ZRMXFirstStartWizardOverlayView* wizard, int step);

// The wizard step (0 to 5) that a page's arguments name, 0 without any. For
// any other argument -1, with the message on standard error and in
// unknownStep a label that names the argument.
int WizardStepArgument(const QStringList& arguments, QWidget*& unknownStep);

} // namespace mixora::gallery
