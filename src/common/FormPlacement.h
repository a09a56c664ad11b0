// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class TForm;

// Keep a window reachable on the desktop, or centre it on the primary screen.
void FitFormOnDesktop(TForm& Form);
void FitFormInArea(TForm& Form, int MaxWidth, int MaxHeight);
void CenterFormOnScreen(TForm& Form);
