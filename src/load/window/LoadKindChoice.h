// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>

class TComboBox;
struct TLoadKind;

// Every kind of this processor family, in menu order, the first chosen; those this machine
// cannot run are disabled and tell why in their hint. The main window and the stability window
// offer the same choice. A kind is asked whether it runs when its item is first looked at, not
// when the box is filled: the start of the program makes nothing of a kind.
void FillLoadKindChoice(TComboBox& Box);
// The same for `Kinds`, which outlive the box.
void FillLoadKindChoice(TComboBox& Box, std::span<const TLoadKind> Kinds);
