// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QChar>
#include <QString>

// The same path routines for two path families, as Python's posixpath and ntpath: the program
// runs on the native POSIX family; the Windows family keeps drive designators, extended-length
// prefixes, network paths, the 260 and 248 limits and the refused characters.
enum class TPathFlavour { Posix, Windows };
inline constexpr TPathFlavour NativePathFlavour = TPathFlavour::Posix;

// What a path is handed to the system for: each use has its own limits.
enum class TPathUse { Name, OpenFile, CreateFolder };

QChar PathDelimiter(TPathFlavour Flavour = NativePathFlavour);

// Without leading and trailing blanks and control characters.
QString TrimBlanks(const QString& Path);
// Longer than the system takes for `Use`.
bool PathTooLong(const QString& Path, TPathUse Use, TPathFlavour Flavour = NativePathFlavour);
// A folder text ends with the delimiter; an empty text stays empty.
QString Trail(const QString& Path, TPathFlavour Flavour = NativePathFlavour);
// The folder of `Path` with its delimiter; an empty or refused path gives empty when
// `AllowInvalid`, else an Exception. A path the system refuses raises in either mode.
QString ExtractFolder(const QString& Path, bool AllowInvalid,
                      TPathFlavour Flavour = NativePathFlavour);
// The file name without its extension (the text before the name's last full stop).
QString ExtractOnlyName(const QString& Path, TPathFlavour Flavour = NativePathFlavour);
// Not empty and free of the characters that ExtractFolder refuses.
bool PathCharsValid(const QString& Path, TPathFlavour Flavour = NativePathFlavour);
// 1-based position after an extended-length prefix, 1 when there is none.
int PosAfterExtendedPrefix(const QString& Path, TPathFlavour Flavour = NativePathFlavour);
// False when a volume separator stands after the drive part.
bool PathFormatSupported(const QString& Path, TPathFlavour Flavour = NativePathFlavour);
// A leading "~" alone or before the delimiter stands for the home folder, as in a shell and a file
// chooser; "~name" and every other text stay as they are.
QString ExpandHomeFolder(const QString& Path);
// Starts at the root, so that it never depends on the program's current folder.
bool HasRoot(const QString& Path);
// The system's own checks on a path it is handed for `Use`; a broken rule raises an Exception.
void CheckPathRule(const QString& Path, TPathUse Use, TPathFlavour Flavour = NativePathFlavour);
