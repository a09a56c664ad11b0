#pragma once

#include <QString>

// The platform application's identity. The title heads every message box; it lives in Qt's
// application display name, so windows and boxes agree on it.
namespace Application {
QString Title();
void SetTitle(const QString& title);
} // namespace Application
