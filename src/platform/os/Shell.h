// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>
#include <optional>

// Show commands of the classic shell call. The window manager places new windows itself, so
// they reach no one here; callers still pass them.
enum : int { SW_SHOWNORMAL = 1, SW_SHOW = 5 };

// "Open" as the desktop shell does it: a program (IsProgramFile) runs with `Params` split into
// arguments (no shell ever sees them); anything else (a document, a folder, an address) goes to
// xdg-open, which ignores `Params`. A name without a folder is first looked up on PATH, as the
// shell does; a relative path is taken from our current folder. A non-empty `WorkDir` is where
// the started program begins. A path that does not name one item exactly (PathIsExact) is
// refused as not found.
// The result follows the classic shell call: above 32 when the request was accepted, else an
// error code from 0 to 32 (2 file not found, 3 path not found, 5 access denied, 8 out of memory,
// 11 bad format, 26 sharing violation, 31 no application for it ...).
// Tests install a handler in place of the real shell.
using ShellOpenHandler =
    std::function<int(const QString& File, const std::optional<QString>& Params,
                      const QString& WorkDir, int ShowCmd)>;

int ShellOpen(const QString& File, const std::optional<QString>& Params, const QString& WorkDir,
              int ShowCmd);
// Installs `handler` and returns the one it replaces; an empty handler restores the real shell.
ShellOpenHandler SetShellOpenHandler(ShellOpenHandler handler);
