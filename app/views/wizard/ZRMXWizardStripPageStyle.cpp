/*
 * Applies the main window's style sheet to views embedded in wizard pages and dims the page texts
 * while they are disabled.
 */
#include "ZRMXWizardStripPageStyle.h"

#include "OutputView.h"
#include "ZRMXStyle.h"

#include <QColor>
#include <QLabel>

namespace
{

// The output mixer type that setUpMonitorMixOutput hands to the output strip.
constexpr int kMonitorMix = 1;

QString DisabledColorRule(const QColor& color)
{
    // The rule targets only the disabled state, so enabled labels keep their normal colour. For
    // black it yields "QLabel:disabled { color: rgba(0, 0, 0, 20%) }".
    return QStringLiteral("QLabel:disabled { color: rgba(%1, %2, %3, 20%) }")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue());
}

} // namespace

namespace ZRMXWizardStripPageStyle
{

void applyMainWindowStyle(QWidget* view)
{
    view->setStyleSheet(ZRMXStyle::mainWindowStyleSheet());
}

void setUpMonitorMixOutput(OutputView* output)
{
    applyMainWindowStyle(output);
    output->setOutputMixerType(kMonitorMix);
}

void applyDisabledTextColors(QLabel* header, QLabel* description)
{
    // Each call replaces the label's whole style sheet with this one rule.
    header->setStyleSheet(DisabledColorRule(ZRMXStyle::darkColor()));
    description->setStyleSheet(DisabledColorRule(QColor(QStringLiteral("#000000"))));
}

} // namespace ZRMXWizardStripPageStyle
