// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/Screen.h"

#include <QGuiApplication>
#include <QScreen>

namespace Screen {

// Reads screen sizes from Qt; without a primary screen both functions return an invalid QSize,
// whose width and height are -1.
QSize PrimarySize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize();
}

QSize DesktopSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->virtualSize() : QSize();
}

} // namespace Screen
