// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/Goldens.h"

#include <QString>

// "Golden results of AVX2 + FMA: 32 seeds agreed on cores 1 and 2 in 0.31 s", and what
// dissented or stayed unsettled.
QString GoldenLine(const TGoldenReport& Report);

// "Core 2: wrong result (AVX2 + FMA) while agreeing on the golden results"
QString GoldenDissentLine(int Core, const TLoadKind& Kind);
