// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ProgramEnd.h"

#include "app/AppData.h"
#include "platform/ui/ApplicationForms.h"

#include <QCoreApplication>

void RequestProgramEnd() {
    TForm* main = Application::MainForm();
    // A main window that was never shown does not end the loop by closing.
    if (main == nullptr || main->close())
        QCoreApplication::quit();
}

void EndProgram() {
    ApplicationForms::DestroyAll();
    ReleaseAppData();
}
