// The page "preferences": the preferences dialog as the program opens it,
// filled, once as opened normally and once with Ctrl held (the reset button
// shown).

#include "GalleryPage.h"

#include "PreferencesDialog.h"

namespace
{

QWidget* PreferencesPage(const QStringList&)
{
    const struct
    {
        bool resetVisible;
        int x;
    } dialogs[] = {{false, 40}, {true, 660}};
    for (const auto& shown : dialogs)
    {
        auto* dialog = new PreferencesDialog;
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setSoftwareVersion(QStringLiteral("1.1.3 (2092)"));
        dialog->setCheckForUpdates(true);
        dialog->setOpenAutomatically(shown.resetVisible);
        dialog->setResetButtonVisible(shown.resetVisible);
        dialog->show();
        mixora::gallery::PlaceWindow(dialog, shown.x, 60);
    }
    return nullptr;
}

} // namespace

MIXORA_GALLERY_PAGE("preferences", PreferencesPage)
