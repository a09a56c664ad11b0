// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Ends the program as the user's close of the main window does: the window is asked to close
// and, once closed, the message loop returns. Before a main window exists, every running event
// loop is left.
void RequestProgramEnd();

// Program end, after the message loop: the forms that the platform application owns are
// destroyed (the main window saves itself while AppData and AppName are in place), then AppData
// is released, which destroys the log window, and last AppName is cleared.
void EndProgram();
