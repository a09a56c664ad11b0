#include "platform/Application.h"

#include <QGuiApplication>

namespace Application {

QString Title() {
    return QGuiApplication::applicationDisplayName();
}

void SetTitle(const QString& title) {
    QGuiApplication::setApplicationDisplayName(title);
}

} // namespace Application
