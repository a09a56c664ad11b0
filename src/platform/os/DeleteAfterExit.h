// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// A POSIX shell script that waits until process `Process` has ended, deletes `Target` until it
// is gone (giving up after a minute of failed attempts), then deletes itself at `ScriptPath`.
// Every path in it is one single-quoted word, so no character of a path is ever run.
QByteArray DeleteAfterExitScript(qint64 Process, const QString& Target, const QString& ScriptPath);

// Writes `Text` to `Path`, replacing what is there: a link in its place is replaced, never
// followed. Returns an empty text, or the reason it failed.
QString ReplaceFile(const QString& Path, const QByteArray& Text);
