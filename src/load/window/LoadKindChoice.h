// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class TComboBox;

// Every kind of this processor family, in menu order, the first chosen; those this machine
// cannot run are disabled and tell why in their hint. The main window and the stability window
// offer the same choice.
void FillLoadKindChoice(TComboBox& Box);
