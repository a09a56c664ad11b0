// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ShellExecution.h"

#include "common/Folders.h"
#include "common/MessageBoxes.h"
#include "common/Paths.h"
#include "platform/os/ExactPath.h"
#include "platform/os/Exceptions.h"
#include "platform/os/ItemPath.h"
#include "platform/os/Shell.h"
#include "platform/ui/FileManager.h"

#include <QFileInfo>
#include <QUrl>

namespace {

// The codes are those of the Windows ShellExecute call; one without its own text appears as a
// number.
QString ShellErrorMessage(int Code, const QString& FileName) {
    switch (Code) {
    case 0:
        return QStringLiteral("The operating system is out of memory or resources.");
    case 2:
        return QStringLiteral("Exe file not found!") + FileName;
    case 3:
        return QStringLiteral("Path not found!");
    case 5:
        return QStringLiteral("The operating system denied access! Do you have admin rights?");
    case 8:
        return QStringLiteral("Out of memory!");
    case 12:
        return QStringLiteral("Application was designed for a different operating system.");
    case 13:
        return QStringLiteral("Application was designed for MS-DOS 4.0");
    case 15:
        return QStringLiteral("Attempt to load a real-mode program.");
    case 16:
        return QStringLiteral("Attempt to load a second instance of an application with "
                              "non-readonly data segments.");
    case 19:
        return QStringLiteral("Attempt to load a compressed application file.");
    case 20:
        return QStringLiteral("Dynamic-link library (DLL) file failure.");
    case 26:
        return QStringLiteral("A sharing violation occurred!");
    case 27:
        return QStringLiteral("The file name association is incomplete or invalid!");
    case 28:
        return QStringLiteral(
            "The DDE transaction could not be completed because the request timed out!");
    case 29:
        return QStringLiteral("The DDE transaction failed!");
    case 30:
        return QStringLiteral("The DDE transaction could not be completed because other DDE "
                              "transactions were being processed!");
    case 31:
        return QStringLiteral(
            "There is no application associated with the given file name extension!");
    case 32:
        return QStringLiteral("The specified DLL was not found!");
    default:
        return QStringLiteral("ShellExecute error ") + QString::number(Code);
    }
}

// An address has no folder to start in. A path the system refuses gets none either: the shell
// then refuses the path itself, with the matching code.
QString WorkingFolderOf(const QString& FileName) {
    if (!QUrl(FileName).scheme().isEmpty())
        return {};
    try {
        // AllowInvalid covers an empty text and refused characters; an overlong path still raises,
        // which the handler turns into an empty folder.
        return ExtractFolder(FileName, true);
    } catch (const Exception&) {
        return {};
    }
}

} // namespace

bool ExecuteShell(const QString& FileName, const QString& Params, bool ShowErrors, int ShowCmd) {
    // Empty parameters are passed as absent rather than as an empty text.
    const std::optional<QString> params =
        Params.isEmpty() ? std::nullopt : std::optional<QString>(Params);
    const int result = ShellOpen(FileName, params, WorkingFolderOf(FileName), ShowCmd);
    if (result > 32)
        return true;
    if (ShowErrors)
        ShowErrorBox(ShellErrorMessage(result, FileName));
    return false;
}

void ExecuteUrl(const QString& Url) {
    // replace() works in place, so it runs on a copy. A double quote becomes %22, its URL escape.
    ExecuteShell(QString(Url).replace(QLatin1Char('"'), QStringLiteral("%22")), QString(), true,
                 SW_SHOWNORMAL);
}

void ExploreFolder(const QString& Folder) {
    // When the folder is missing, DirectoryExistMsg has already told the user, so nothing is
    // opened.
    if (DirectoryExistMsg(Folder))
        ShellOpen(Folder, std::nullopt, QString(), SW_SHOW);
}

bool SelectFileInExplorer(const QString& FileName) {
    const QString item = ItemPath(FileName);
    // Both tests are silent: the caller learns of a missing item or an inexact path only from the
    // false.
    if (!QFileInfo::exists(item) || !PathIsExact(item))
        return false;
    if (ShowItemInFileManager(item))
        return true;
    // When the file manager cannot show the item, its parent folder is opened instead; true then
    // means that the folder opened, not that the item is selected.
    const QString folder = QFileInfo(item).absolutePath();
    return ShellOpen(folder, std::nullopt, QString(), SW_SHOWNORMAL) > 32;
}
