// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// The user's programs started at logon: XDG autostart entries,
// $XDG_CONFIG_HOME/autostart/<Name>.desktop.
QString AutostartEntryPath(const QString& Name);

// Writes the entry `Name` that runs `Command` (the program and its arguments), replacing one
// of that name, or removes it; an entry that is not there is removed already. False on any
// failure, including a name that is no plain file name and text that no entry can hold.
bool SetAutostartEntry(const QString& Name, const QStringList& Command, bool Active);
