// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringConverter>
#include <QStringList>
#include <optional>

using TTextEncoding = std::optional<QStringConverter::Encoding>;

// Whether a file (links followed) exists at `FileName`, telling the user when not.
bool FileExistsMsg(const QString& FileName);
// Writes `Text` as UTF-8, making the file's folder first. `Overwrite` false appends to an
// existing file, which never gets a byte-order mark. File errors raise an Exception.
void StringToFile(const QString& FileName, const QString& Text, bool Overwrite, bool WriteBOM);
// The whole file as text. Without an encoding, a UTF-8 or UTF-16 byte-order mark chooses one,
// else the bytes are taken as UTF-8. File errors raise an Exception.
QString StringFromFile(const QString& FileName, TTextEncoding Encoding = std::nullopt);
// The lines of StringFromFile; CR LF, LF and CR each end a line.
QStringList StringFromFileList(const QString& FileName, TTextEncoding Encoding = std::nullopt);
// Moves the file or folder to the trash when `AllowUndo`, else deletes it; asks the user first
// when `ShowConfirm` and not `TotalSilence`. True when the item is gone.
bool ShellDeleteItem(const QString& Path, bool AllowUndo, bool ShowConfirm, bool TotalSilence);
