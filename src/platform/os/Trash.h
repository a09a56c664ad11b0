// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The freedesktop trash: an item on the file system of the user's home trash
// ($XDG_DATA_HOME/Trash) goes there, an item on another file system into that file system's
// own trash at its top folder. The item keeps its name where it is free (shortened where too
// long), and its .trashinfo records where it came from, so a file manager can restore it.
// Nothing already in a trash is ever replaced.
namespace Trash {

QString Folder();
// The trash of the file system mounted at `TopDir`: $TopDir/.Trash/<uid>/ when the shared
// folder is a real folder with the sticky bit, else $TopDir/.Trash-<uid>/. Made as needed;
// empty when neither is a private folder of ours.
QString TopDirFolder(const QString& TopDir);
// Moves the item itself (a link, not what it points at) to the trash. False, leaving it in
// place and saying why in `Reason`, when no trash can take it.
bool MoveToTrash(const QString& Path, QString* Reason = nullptr);

} // namespace Trash
