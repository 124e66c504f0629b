// The page "fonts": the program's font names at the pixel sizes its sheets
// use, to see which family each one resolves to.

#include "GalleryPage.h"

#include <QFontInfo>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace
{

// Each label shows the requested family and pixel size next to QFontInfo's family, which is the
// family the font actually resolves to.
QWidget* FontsPage(const QStringList&)
{
    auto* window = new QWidget;
    window->setWindowTitle(QStringLiteral("Fonts"));
    // Light text on a near-black background for every child label.
    window->setStyleSheet(QStringLiteral("QWidget { background: #111111; color: #e6e6e6 }"));
    auto* layout = new QVBoxLayout(window);
    const struct
    {
        const char* family;
        int pixelSize;
    } rows[] = {{"Segoe UI", 9},  {"Segoe UI", 11},          {"Segoe UI", 12},
                {"Segoe UI", 15}, {"Segoe UI Semibold", 12}, {"Segoe UI Semibold", 40}};
    for (const auto& row : rows)
    {
        QFont font(QString::fromLatin1(row.family));
        font.setPixelSize(row.pixelSize);
        auto* label = new QLabel(window);
        label->setFont(font);
        // For example, a row of 12 px shows the requested family, "12 px", and then the resolved
        // family in brackets.
        label->setText(QStringLiteral("%1 %2 px (%3) Mixora 0123")
                           .arg(QString::fromLatin1(row.family))
                           .arg(row.pixelSize)
                           .arg(QFontInfo(font).family()));
        layout->addWidget(label);
    }
    window->resize(900, 300);
    mixora::gallery::PlaceWindow(window, 20, 20);
    return window;
}

} // namespace

MIXORA_GALLERY_PAGE("fonts", FontsPage)
