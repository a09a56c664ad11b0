// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The item a path names: the program writes folders with a trailing delimiter, but the system
// reads "link/" as the folder the link points at. The root stays "/".
QString ItemPath(const QString& Path);
