// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The name the desktop knows Haldrix by: its desktop entry, its icon, its software-centre record.
inline const QString DesktopAppId = QStringLiteral("org.haldrix.Haldrix");

// Ties the program's windows to its desktop entry.
void ApplyDesktopIdentity();
// Gives them the installed theme icon where there is one, else the icon built into the program.
// Reading either takes a while: it can wait for the first frame.
void ApplyWindowIcon();
