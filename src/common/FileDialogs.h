// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/FileOpenDialog.h"

#include <QString>

// Modal dialogs that let the user pick a folder or a file; each answers true when the user
// confirmed, and leaves its path untouched when not. The dialogs are the desktop's own where it
// has them, so that they look and behave like those of every other program there.
// A filter is "Description|*.pattern|Description 2|*.a;*.b".

// A folder, starting at `Folder`; the chosen one ends with the delimiter.
bool PromptToChooseFolder(QString& Folder, const QString& Title, TFileDialogOptions Options);
// An existing file, starting in `FileName` when it is a folder, else in its folder.
bool PromptToLoadFile(QString& FileName, const QString& Filter, const QString& Title);
// An open or save dialog. Without `InitialDir` it starts in the application-data folder; a
// confirmed choice becomes the application's last used folder.
bool PromptFileDialog(QString& FileName, bool IsSave, const QString& Filter,
                      const QString& DefaultExt, const QString& Title, const QString& InitialDir);
