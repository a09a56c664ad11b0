#pragma once

#include <QString>

// The user's freedesktop trash ($XDG_DATA_HOME/Trash): the item keeps its name where it is free,
// and its .trashinfo records where it came from, so a file manager can restore it.
namespace Trash {

QString Folder();
// False, leaving the item in place, when it cannot be moved there (missing, or on another
// file system than the trash).
bool MoveToTrash(const QString& Path);

} // namespace Trash
