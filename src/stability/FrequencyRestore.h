// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// Puts back the frequency limits that the journals in `Folder` tell were changed and not put
// back, by a run that ended unexpectedly (a kill -9, a freeze) or failed to put them back, each
// with a frequency_restored line in its journal; a run going on elsewhere keeps its own. A line
// for the log of each limit, put back or not, and of a journal that could not take its line.
QStringList RestoreLeftFrequencyLimits(const QString& Folder,
                                       const QString& SysfsRoot = QStringLiteral("/sys"));
