// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

class TComponent;

// Every modal dialog of the program goes through this one service. The program shows the Qt
// dialog; tests install a handler that records the dialog, fills in what the user would choose
// and answers whether the user confirmed.
using DialogHandler = std::function<bool(TComponent* Dialog)>;

// Runs `Dialog` through the installed handler, or, when there is none, by `ShowQtDialog`.
bool RunModalDialog(TComponent* Dialog, const std::function<bool()>& ShowQtDialog);
// Installs `Handler` and returns the one it replaces; an empty handler restores the real dialogs.
DialogHandler SetDialogHandler(DialogHandler Handler);
