// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/ApplicationForms.h"

#include "platform/ui/Application.h"
#include "platform/ui/Form.h"

#include <QApplication>
#include <QPointer>

namespace ApplicationForms {

namespace {
// Keeps the application's forms in the order they were adopted and destroys them in reverse. The
// list holds guarded pointers, so a form deleted elsewhere leaves a null entry, not a dangling
// one.
std::vector<QPointer<TForm>>& Owned() {
    static std::vector<QPointer<TForm>> forms;
    return forms;
}
} // namespace

void Adopt(TForm* Form) {
    Owned().emplace_back(Form);
    if (Application::MainForm() == nullptr)
        Application::SetMainForm(Form);
}

std::vector<TForm*> OpenForms() {
    std::vector<TForm*> forms;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TForm*>(widget))
            forms.push_back(form);
    return forms;
}

void DestroyAll() {
    std::vector<QPointer<TForm>>& owned = Owned();
    while (!owned.empty()) {
        // The entry leaves the list before its form is deleted, so a destructor that reaches this
        // list finds it consistent.
        const QPointer<TForm> form = owned.back();
        owned.pop_back();
        delete form.data();
    }
}

} // namespace ApplicationForms
