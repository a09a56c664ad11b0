// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// Files that are replaced whole or not at all: the settings file, the report and the metrics.
// A crash, a kill, a full disk or any failed write, flush or sync leaves the previous file as it
// was, byte for byte, or the new one in full; never a piece of it or an empty file.

// Why `Path` may not be replaced, for the user ("its folder /x/nope does not exist", "it is a
// device", ...); empty when it may. Its folder must exist and be writable, and it must be a
// regular file or absent. A symbolic link in its place is followed only when the link, every
// link after it and the file at the end belong to the effective user, who may otherwise be led
// by another user's link in a shared folder to replace a file of theirs; that file must be a
// regular one or absent too.
QString WholeFileTargetProblem(const QString& Path);

// Replaces `Path` with `Bytes` once WholeFileTargetProblem finds nothing against it, checked
// again now. A permitted link stays, and the file it leads to is replaced. The new file keeps the
// old one's permissions. Raises EFCreateError naming `Path` and the reason ("No space left on
// device"); the old file is then as it was, and nothing is left beside it.
void WriteFileWhole(const QString& Path, const QByteArray& Bytes);

// The replace alone, for the settings file, which resolves its own links and takes turns with
// other writers: false, with errno telling why, when it fails.
bool ReplaceFileWhole(const QString& Target, const QByteArray& Bytes);

// Removes the temporaries that killed replaces of `Target` left beside it. Only safe while no
// other replace of it is under way.
void RemoveWholeFileLeftovers(const QString& Target);
