// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Qt turns bytes of a name that are not valid UTF-8 into U+FFFD, so a text holding U+FFFD may
// stand for several names on disk, the one literally written with U+FFFD among them. True when
// `Path` holds no U+FFFD, or when each of its names holding one is on disk exactly as written
// and no other name in that folder reads the same.
bool PathIsExact(const QString& Path);
