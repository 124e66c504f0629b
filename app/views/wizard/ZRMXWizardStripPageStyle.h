#pragma once

// What the wizard's strip pages share: the embedded views keep the main
// window's dark style on the white page, the output strip shows the monitor
// mix, and the page's texts fade to 20 % opacity while disabled. GUI thread
// only.

class OutputView;
class QLabel;
class QWidget;

namespace ZRMXWizardStripPageStyle
{

// The main window's style sheet on the view.
void applyMainWindowStyle(QWidget* view);
// The main window's style sheet, switched to the monitor mix.
void setUpMonitorMixOutput(OutputView* output);
// The header's and the description's colours at 20 % opacity while
// disabled: near-black for the header, black for the description.
void applyDisabledTextColors(QLabel* header, QLabel* description);

} // namespace ZRMXWizardStripPageStyle
