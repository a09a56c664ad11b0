// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/FileDialogs.h"

#include "app/AppData.h"
#include "common/Folders.h"
#include "common/Paths.h"
#include "platform/ui/OpenDialog.h"

#include <memory>

// Sets up a modal dialog from the caller's arguments, runs it, and writes the path back through
// the reference only after Execute succeeds, so a cancelled dialog leaves the caller's string as
// it was. PromptToLoadFile just works out a start folder and hands over to PromptFileDialog, which
// serves both opening and saving. That one also reads and updates the global AppData, when it is
// set.
bool PromptToChooseFolder(QString& Folder, const QString& Title, TFileDialogOptions Options) {
    TFileOpenDialog dialog(nullptr);
    dialog.Options = Options;
    dialog.DefaultFolder = Folder;
    dialog.FileName = Folder;
    if (!Title.isEmpty())
        dialog.Title = Title;
    if (!dialog.Execute())
        return false;
    Folder = Trail(dialog.FileName);
    return true;
}

bool PromptToLoadFile(QString& FileName, const QString& Filter, const QString& Title) {
    const QString start = DirectoryExists(FileName) ? FileName : ExtractFolder(FileName, true);
    return PromptFileDialog(FileName, false, Filter, QString(), Title, start);
}

bool PromptFileDialog(QString& FileName, bool IsSave, const QString& Filter,
                      const QString& DefaultExt, const QString& Title, const QString& InitialDir) {
    const std::unique_ptr<TOpenDialog> dialog =
        IsSave ? std::make_unique<TSaveDialog>(nullptr) : std::make_unique<TOpenDialog>(nullptr);
    // Added to the options the dialog already has, not put in their place.
    dialog->Options |= OptionBit(ofEnableSizing) | OptionBit(ofForceShowHidden) |
                       OptionBit(IsSave ? ofOverwritePrompt : ofFileMustExist);
    dialog->Title = Title;
    dialog->DefaultExt = DefaultExt;
    dialog->Filter = Filter.isEmpty() ? QStringLiteral("All files (*.*)|*.*") : Filter;
    // Without AppData, an empty folder is passed on as it is.
    dialog->InitialDir =
        InitialDir.isEmpty() && AppData != nullptr ? AppData->AppDataFolder(false) : InitialDir;
    dialog->FileName = FileName;
    if (!dialog->Execute())
        return false;
    FileName = dialog->FileName;
    if (AppData != nullptr)
        AppData->SetLastUsedFolder(ExtractFolder(FileName, true));
    return true;
}
