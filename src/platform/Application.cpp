/*
 * Passes the title straight to and from Qt's application display name, keeping no copy.
 */
#include "platform/Application.h"

#include "platform/Form.h"

#include <QGuiApplication>
#include <QPointer>

namespace Application {

QString Title() {
    return QGuiApplication::applicationDisplayName();
}

void SetTitle(const QString& title) {
    QGuiApplication::setApplicationDisplayName(title);
}

} // namespace Application
