// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/DesktopIdentity.h"

#include <QApplication>
#include <QIcon>

void ApplyDesktopIdentity() {
    QGuiApplication::setDesktopFileName(DesktopAppId);
}

void ApplyWindowIcon() {
    QIcon icon = QIcon::fromTheme(DesktopAppId);
    if (icon.isNull()) {
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
            icon.addFile(QStringLiteral(":/icons/haldrix-%1.png").arg(size), QSize(size, size));
    }
    QApplication::setWindowIcon(icon);
}
