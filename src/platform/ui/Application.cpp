// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/Application.h"

#include "platform/ui/Form.h"

#include <QPointer>

namespace Application {

namespace {
// Not Qt's application display name: the X11 back end appends that to every window title.
QString& StoredTitle() {
    static QString title;
    return title;
}

QPointer<TForm>& RegisteredMainForm() {
    static QPointer<TForm> form;
    return form;
}
} // namespace

QString Title() {
    return StoredTitle();
}

void SetTitle(const QString& title) {
    StoredTitle() = title;
}

TForm* MainForm() {
    return RegisteredMainForm();
}

void SetMainForm(TForm* form) {
    RegisteredMainForm() = form;
}

} // namespace Application
