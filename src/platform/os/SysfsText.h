// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The text of a sysfs attribute, trimmed: one read of at most a page, which is all that sysfs
// gives an attribute. Empty where the file is missing or cannot be read.
QString ReadSysfsText(const QString& Path);
