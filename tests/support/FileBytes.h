// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <ostream>

// The exact bytes of a file; empty when it cannot be read.
QByteArray ReadFileBytes(const QString& path);
// Replaces the file with `bytes`; fails the calling test when it cannot.
void WriteFileBytes(const QString& path, const QByteArray& bytes);

// Test failures show bytes as an escaped string.
void PrintTo(const QByteArray& bytes, std::ostream* out);
