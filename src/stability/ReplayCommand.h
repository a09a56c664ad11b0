// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "stability/RunRecord.h"

#include <QString>

// The command line that runs `Record` again with its seed, so that it computes the same blocks:
// "haldrix --cycle --kind avx2 --cores 1-4,6 --seconds 60 --rounds 3 --seed 00c0ffee00000001",
// every setting given that changes what it computes or loads (the defaults may change), each
// argument quoted for a POSIX shell where it needs it.
QString ReplayCommand(const TRunRecord& Record);

// "1-4,6": the cores with runs of consecutive ones as ranges, as --cores reads them.
QString CoreRanges(QList<int> Cores);
