// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Gives the system back the whole pages that a burst of work left free inside the heap, where
// they would otherwise stay resident for as long as the program runs.
void ReturnFreeHeapPages();
