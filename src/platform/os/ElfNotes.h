// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The descriptor of the first note of `Owner` with type `Type` in the PT_NOTE segments of an ELF
// file of this machine's byte order. Nothing for a missing or non-ELF file, a file of the other
// byte order, or one whose headers point outside it.
std::optional<QByteArray> ReadElfNote(const QString& FileName, const QByteArray& Owner,
                                      quint32 Type);
