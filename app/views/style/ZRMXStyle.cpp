#include "ZRMXStyle.h"

#include <QApplication>
#include <QFont>

QString ZRMXStyle::updateProgressDialogStyleSheet()
{
    QString sheet = qApp != nullptr ? qApp->styleSheet() : QString();
    if (!sheet.isEmpty())
        sheet += QLatin1Char('\n');
    sheet += QStringLiteral("ZRQTUpdateProgressDialog { background-color: rgb(45,45,45); }");
    return sheet;
}

void ZRMXStyle::installFonts()
{
    QFont::insertSubstitution(QStringLiteral("Segoe UI"), QStringLiteral("Open Sans"));
    QFont::insertSubstitution(QStringLiteral("Segoe UI Semibold"), QStringLiteral("Open Sans Semibold"));
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
    {
        QFont font(QStringLiteral("Segoe UI"));
        font.setPixelSize(12);
        QApplication::setFont(font);
    }
}
