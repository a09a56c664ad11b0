// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>

// Asks the desktop's file manager (org.freedesktop.FileManager1 on the session bus) to open the
// folder of `Path` with that item selected. True when the file manager accepted the request;
// false when there is no session bus, no file manager on it, or no answer in time.
// Tests install a handler in place of the file manager.
using ShowItemHandler = std::function<bool(const QString& Path)>;

bool ShowItemInFileManager(const QString& Path);
// Installs `handler` and returns the one it replaces; an empty handler restores the real one.
ShowItemHandler SetShowItemHandler(ShowItemHandler handler);
