// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Folders.h"

#include "common/MessageBoxes.h"
#include "common/Paths.h"
#include "platform/os/Exceptions.h"

#include <QDir>
#include <QFileInfo>

// Checks for folders and creates them, each in a plain form that returns a result and a Msg form
// that calls it and shows an error box on failure. ForceDirectories asks DirectoryExists both
// before and after creating, so the rules on empty paths and trailing spaces apply to its result
// too.
bool DirectoryExists(const QString& Path, bool FollowLink) {
    if (Path.isEmpty() || Path.endsWith(QChar(' ')))
        return false;
    const QFileInfo info(Path);
    // isDir() is also true for a link to a folder, hence the separate link test.
    return info.isDir() && (FollowLink || !info.isSymLink());
}

bool DirectoryExistMsg(const QString& Path) {
    if (DirectoryExists(Path))
        return true;
    if (Path.isEmpty())
        ShowErrorBox(QStringLiteral("DirectoryExistMsg: No folder specified!"));
    else if (Path.startsWith(PathDelimiter()))
        ShowErrorBox(QStringLiteral("Folder does not exist:\r\n") + Path);
    else
        ShowErrorBox(QStringLiteral("A relative path was provided instead of a full path!\r\n") +
                     Path);
    return false;
}

int ForceDirectories(const QString& Folder) {
    Assert(!Folder.isEmpty(), QStringLiteral("ForceDirectories - Parameter is empty!"));
    if (DirectoryExists(Folder))
        return 0;
    CheckPathRule(Folder, TPathUse::CreateFolder);
    QDir().mkpath(Folder);
    // The outcome is read from the disk, not from mkpath: 1 for a folder made now, -1 for failure,
    // against 0 above for one already there.
    return DirectoryExists(Folder) ? 1 : -1;
}

bool ForceDirectoriesMsg(const QString& Folder) {
    if (ForceDirectories(Folder) != -1)
        return true;
    ShowErrorBox(QStringLiteral("Cannot create folder: ") + Folder +
                 QStringLiteral("\r\nProbably you are trying to write to a folder to which you "
                                "don't have write permissions, or, the folder you want to create "
                                "is invalid."));
    return false;
}
