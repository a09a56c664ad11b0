// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>

// Style bits and button identifiers of the classic message box, as callers pass and test them.
enum : int {
    MB_OK = 0x00,
    MB_OKCANCEL = 0x01,
    MB_YESNOCANCEL = 0x03,
    MB_YESNO = 0x04,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// Every modal box of the program goes through this one service. The program shows a
// QMessageBox; tests install a handler that records the box and answers for the user.
using MessageBoxHandler = std::function<int(const QString& text, const QString& title, int flags)>;

int ShowPlatformMessageBox(const QString& text, const QString& title, int flags);
// Installs `handler` and returns the one it replaces; an empty handler restores the real box.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
