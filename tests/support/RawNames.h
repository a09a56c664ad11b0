// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// Files by their bytes on disk, for names that are not valid UTF-8 and that Qt cannot address.
bool WriteRawFile(const QByteArray& Path, const QByteArray& Content);
// The content of the file at `Path`, or "<missing>".
QByteArray ReadRawFile(const QByteArray& Path);
// Whether anything, a dangling link too, is at `Path`.
bool RawItemExists(const QString& Path);
