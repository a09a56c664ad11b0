#pragma once

#include <QString>

class TForm;

// The platform application's identity. The title heads every message box; it lives in Qt's
// application display name, so windows and boxes agree on it.
namespace Application {
QString Title();
void SetTitle(const QString& title);
// The window whose closing ends the program; null until the program has registered it.
TForm* MainForm();
void SetMainForm(TForm* form);
} // namespace Application
