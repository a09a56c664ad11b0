// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Deletes the item at `Path` itself, whatever delimiters trail it: a link goes, never what it
// points at, and a folder goes with its content without following any link inside it.
// 0 when the item is gone, else the errno of the first failure; "", "/", "." and ".." are
// refused with EINVAL, a path that does not name one item exactly (PathIsExact) with EILSEQ.
int DeleteItem(const QString& Path);
