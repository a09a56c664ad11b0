// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Whether the file at `Path` is a program to run rather than a document to open, as a file
// manager decides: a regular file with an execute bit that starts as an ELF image or a script
// ("#!"), and whose name does not make it a document (notes.txt, manual.pdf). The execute bit
// alone says nothing: every file on FAT, exFAT and NTFS mounts has it.
bool IsProgramFile(const QString& Path);
