// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/FormSettings.h"

#include "app/AppData.h"
#include "common/FormPlacement.h"
#include "common/MessageBoxes.h"
#include "platform/os/Exceptions.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/Screen.h"
#include "settings/VarnIniFileEx.h"

#include <algorithm>

// Saves and restores a form through a TVarnIniFileEx opened for that one call, on the section
// named after the form. Loading takes over the main form's font first, then reads the stored
// values, then fits the form onto the desktop, since the stored place may lie outside it. An
// EIniFileException from either direction ends in the log and not at the caller.
void SaveFormSettings(TForm* Form, bool PosOnly) {
    if (Initializing && Form == Application::MainForm()) {
        if (TAppData::RunningHome())
            ShowErrorBox(QStringLiteral("Closing application while still initializing!"));
        return;
    }
    TVarnIniFileEx ini(Form->Name());
    try {
        ini.SaveForm(Form, PosOnly);
    } catch (const EIniFileException&) {
        AppData->LogError(QStringLiteral("Cannot save INI file: ") + ini.FileName());
    }
}

void LoadFormSettings(TForm* Form, bool PosOnly) {
    if (TForm* mainForm = Application::MainForm())
        Form->Font().Assign(mainForm->Font());
    TVarnIniFileEx ini(Form->Name());
    try {
        ini.LoadForm(Form, PosOnly);
        // Must follow LoadForm, which may move the form again.
        FitFormWholeOnDesktop(*Form);
    } catch (const EIniFileException&) {
        AppData->LogError(QStringLiteral("Cannot load INI file: ") + ini.FileName());
    }
}

void FitFormWholeOnDesktop(TForm& Form) {
    FitFormOnDesktop(Form);
    const QSize desktop = Screen::DesktopSize();
    // On a desktop 1920 wide, a form 400 wide at 1800 moves to 1520. One 2000 wide would get -80,
    // so the maximum puts it at 0 and its left edge stays in view.
    if (Form.Left() + Form.Width() > desktop.width())
        Form.SetLeft(std::max(0, desktop.width() - Form.Width()));
    if (Form.Top() + Form.Height() > desktop.height())
        Form.SetTop(std::max(0, desktop.height() - Form.Height()));
}
