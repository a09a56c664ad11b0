// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class TForm;

// What a form calls to save or restore itself in the application's settings file. A settings
// file that cannot be written is reported in the log; the form goes on (and closes).
// The main window is not saved while the application is still initializing.
void SaveFormSettings(TForm* Form, bool PosOnly);
// Also brings the form wholly onto the desktop.
void LoadFormSettings(TForm* Form, bool PosOnly);

// Pulls a form back onto the desktop and then, where it fits, moves it so that all of it shows:
// a place saved on a larger desktop, or the designed place on a smaller one, never leaves part
// of a window out of reach.
void FitFormWholeOnDesktop(TForm& Form);
