// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// A path whose last character is a space never names a folder.
bool DirectoryExists(const QString& Path, bool FollowLink = true);
// DirectoryExists, telling the user why when it is false.
bool DirectoryExistMsg(const QString& Path);
// Makes `Folder` and its missing parents: 0 it existed, 1 it was made, -1 it still does not exist.
// An empty folder is a programming error; a path the system refuses raises an Exception.
int ForceDirectories(const QString& Folder);
// ForceDirectories, telling the user when the folder could not be made; false only then.
bool ForceDirectoriesMsg(const QString& Folder);
