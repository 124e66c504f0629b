// The page "message-box": the program's boxes as its callers ask them, side
// by side: a double-monitoring question with its check box, the failed
// reset notice, the update notice and the native uninstall question.

#include "GalleryPage.h"

#include "ZRMXMessageBox.h"

#include <QCheckBox>
#include <QMessageBox>

namespace
{

// Makes four parentless boxes, shows each at its own place, and returns null because it showed its
// windows itself.
QWidget* MessageBoxPage(const QStringList&)
{
    // Only this box gets a check box; the others pass null in its place.
    QMessageBox* alert = ZRMXMessageBox::createStyledBox(
        nullptr, ZRMXMessageBox::createCheckBox(QStringLiteral("Don't ask me again")),
        QStringLiteral("Double monitoring detected"),
        QStringLiteral("Unmuting this channel will result in audio doubling."), QStringLiteral("Unmute"),
        QStringLiteral("Cancel"), false, ZRMXMessageBox::Warning);
    QMessageBox* failed =
        ZRMXMessageBox::createStyledBox(nullptr, nullptr, QStringLiteral("Reset Failed"),
                                        QStringLiteral("Failed to restore default settings. Please restart Mixora."),
                                        QStringLiteral("OK"), QString(), false, ZRMXMessageBox::Critical);
    QMessageBox* upToDate =
        ZRMXMessageBox::createStyledBox(nullptr, nullptr, QStringLiteral("You're up to date!"),
                                        QStringLiteral("Mixora 1.1.3 (2092) is the latest version."),
                                        QStringLiteral("OK"), QString(), false, ZRMXMessageBox::Information);
    // The uninstall question is a native box, not a styled one, with two buttons.
    QMessageBox* uninstall = ZRMXMessageBox::createNativeBox(
        nullptr, nullptr, QStringLiteral("Settings"), QStringLiteral("Do you want to keep Mixora settings?"),
        QStringLiteral("Keep Settings"), QStringLiteral("Delete Settings"), false, ZRMXMessageBox::Question);

    const struct
    {
        QMessageBox* box;
        int x;
        int y;
    } boxes[] = {{alert, 40, 40}, {failed, 660, 40}, {upToDate, 40, 420}, {uninstall, 660, 420}};
    // The places give a two-by-two grid: x 40 or 660, y 40 or 420.
    for (const auto& placed : boxes)
    {
        // None of the boxes has a parent, so closing a box is what deletes it.
        placed.box->setAttribute(Qt::WA_DeleteOnClose);
        placed.box->show();
        mixora::gallery::PlaceWindow(placed.box, placed.x, placed.y);
    }
    return nullptr;
}

} // namespace

// Registers the page under the name "message-box".
MIXORA_GALLERY_PAGE("message-box", MessageBoxPage)
