// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Opens /dev/null in place of standard input, output or error where the program was started
// without it (">&-"): the next file opened would take its number, and the lines for people,
// a journal's or Qt's own. Call it first in main, before anything opens a file.
void KeepStandardStreamsOpen();

// The program's arguments as text, before any application object exists.
QStringList CommandLineArguments(int argc, char* argv[]);

// Answers "--version" and "--help" on standard output before any window exists; the exit status
// when it did, nothing when the program should start as usual. Other arguments are left alone.
std::optional<int> AnswerInformationRequest(int argc, char* argv[]);

// The line that says why the window cannot open, and which modes run without it.
QString NoDisplayLine();
