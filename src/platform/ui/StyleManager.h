// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Visual styles are Qt style sheets in the program's resources (":/styles/<name>.qss"), worn
// over the Fusion style. False when there is no such style; the error box tells the user so
// when `ShowErrorDialog`.
namespace StyleManager {
bool TrySetStyle(const QString& Name, bool ShowErrorDialog = true);
}
