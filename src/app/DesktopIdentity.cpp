#include "app/DesktopIdentity.h"

#include <QApplication>
#include <QIcon>

void ApplyDesktopIdentity() {
    QGuiApplication::setDesktopFileName(DesktopAppId);
    QIcon builtIn;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        builtIn.addFile(QStringLiteral(":/icons/haldrix-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(builtIn);
}

void PreferThemeIcon() {
    const QIcon themed = QIcon::fromTheme(DesktopAppId);
    if (!themed.isNull())
        QApplication::setWindowIcon(themed);
}
