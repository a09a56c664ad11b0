// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "stability/RunRecord.h"

#include <QString>

// A core's standing as one line, in the journal's words, over all its rounds so far: "Core 4
// (physical core 4, thread 1): passed, 60.0 s, 0 wrong results"; machine checks, where it had
// any, follow: "...: machine check, 12.3 s, 0 wrong results, 1 machine check". The terminal
// and the log say it after each turn.
QString ResultLine(const TCoreResult& Core);
