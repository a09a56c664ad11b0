// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The program's arguments as text, before any application object exists.
QStringList CommandLineArguments(int argc, char* argv[]);

// Answers "--version" and "--help" on standard output before any window exists; the exit status
// when it did, nothing when the program should start as usual. Other arguments are left alone.
std::optional<int> AnswerInformationRequest(int argc, char* argv[]);

// The line that says why the window cannot open, and which modes run without it.
QString NoDisplayLine();
