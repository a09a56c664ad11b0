// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

// `Value` with at most `Decimals` decimals and the user's decimal separator, without trailing
// zeros ("1.5", "2", "-0.25"); with 0 decimals rounded half to even. Sixteen significant digits
// at most are told; the rest are zeros. A not-a-number value, or a user setting without a
// decimal separator, is a programming error.
QString FormatRealValue(double Value, quint8 Decimals);
