#include "platform/ui/Application.h"

#include "platform/ui/Form.h"

#include <QGuiApplication>
#include <QPointer>

namespace Application {

QString Title() {
    return QGuiApplication::applicationDisplayName();
}

void SetTitle(const QString& title) {
    QGuiApplication::setApplicationDisplayName(title);
}

namespace {
QPointer<TForm>& RegisteredMainForm() {
    static QPointer<TForm> form;
    return form;
}
} // namespace

TForm* MainForm() {
    return RegisteredMainForm();
}

void SetMainForm(TForm* form) {
    RegisteredMainForm() = form;
}

} // namespace Application
