// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/StyleManager.h"

#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QFile>
#include <QStyleFactory>

namespace StyleManager {

// The sheet is opened before anything is changed, so an unknown name leaves the present look as it
// was. A sheet that opens replaces the one set before, for the whole application.
bool TrySetStyle(const QString& Name, bool ShowErrorDialog) {
    QFile sheet(QStringLiteral(":/styles/") + Name + QStringLiteral(".qss"));
    if (!sheet.open(QIODevice::ReadOnly)) {
        if (ShowErrorDialog)
            ShowPlatformMessageBox(QStringLiteral("Style '") + Name +
                                       QStringLiteral("' not found."),
                                   Application::Title() + QStringLiteral(" - Error"), MB_ICONERROR);
        return false;
    }
    // QApplication takes ownership of the style object, so it is not deleted here.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
    return true;
}

} // namespace StyleManager
