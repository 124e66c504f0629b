/*
 * Maps the Segoe UI names to Open Sans. When a QApplication is running, it also sets the default
 * font to Segoe UI at kDefaultFontPixelSize pixels.
 */
#include "GuiFonts.h"

#include <QApplication>
#include <QFont>

namespace mixora::apptest
{

void InstallFonts()
{
    QFont::insertSubstitution(QStringLiteral("Segoe UI"), QStringLiteral("Open Sans"));
    QFont::insertSubstitution(QStringLiteral("Segoe UI Semibold"), QStringLiteral("Open Sans Semibold"));
    // A plain QCoreApplication has no widget font, so it is skipped.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
    {
        QFont font(QStringLiteral("Segoe UI"));
        font.setPixelSize(kDefaultFontPixelSize);
        QApplication::setFont(font);
    }
}

} // namespace mixora::apptest
