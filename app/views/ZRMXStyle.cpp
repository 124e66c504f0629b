/*
 * Appends the firmware progress dialog's dark background rule to whatever style sheet the
 * application has, adding a line break only when that sheet is not empty.
 */
#include "ZRMXStyle.h"

#include <QApplication>

QString ZRMXStyle::updateProgressDialogStyleSheet()
{
    QString sheet = qApp != nullptr ? qApp->styleSheet() : QString();
    if (!sheet.isEmpty())
        sheet += QLatin1Char('\n');
    sheet += QStringLiteral("ZRQTUpdateProgressDialog { background-color: rgb(45,45,45); }");
    return sheet;
}
