// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Hands programs, documents, addresses and folders to the desktop. Each returns as soon as the
// desktop has accepted or refused the request, never waiting for what it started.

// Runs or opens `FileName` with `Params` (empty for none); true when the desktop accepted it.
// A refusal is explained in the error box when `ShowErrors`. Raises nothing.
bool ExecuteShell(const QString& FileName, const QString& Params, bool ShowErrors, int ShowCmd);
// Opens a web address; a refusal is always explained.
void ExecuteUrl(const QString& Url);
// Shows a folder in the file manager; only a missing folder is reported.
void ExploreFolder(const QString& Folder);
// Shows the folder of `FileName` with it selected, or at least that folder when the file
// manager cannot select. False, and no box, when the path does not exist or nothing opened.
bool SelectFileInExplorer(const QString& FileName);
