// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class TForm;

// The platform application's identity. The title heads every message box; window and box
// titles are exactly the texts given, with nothing of it appended.
namespace Application {
QString Title();
void SetTitle(const QString& title);
// The window whose closing ends the program; null until the program has registered it.
TForm* MainForm();
void SetMainForm(TForm* form);
} // namespace Application
