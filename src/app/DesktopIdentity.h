#pragma once

#include <QString>

// The name the desktop knows Haldrix by: its desktop entry, its icon, its software-centre record.
inline const QString DesktopAppId = QStringLiteral("org.haldrix.Haldrix");

// Ties the program's windows to its desktop entry and gives them its icon: the installed theme
// icon, else the one built into the program.
void ApplyDesktopIdentity();
