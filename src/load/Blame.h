// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

// The loaded core that stands on `Cpu`, which what is found there (a machine check) is blamed
// on; 0 where no loaded core does. The plain load and the stability run blame alike.
int BlamedCore(int Cpu, const std::vector<int>& Loaded);
