// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// The help's layout: an option's text from column 24, a line of the synopsis from below the
// "haldrix" of "Usage: ", no line past column 80.
namespace HelpLayout {

constexpr qsizetype HelpColumn = 24;
constexpr qsizetype UsageColumn = 7;
constexpr qsizetype LineWidth = 80;

// `Words` filled into lines, the first starting at `FirstColumn` and the others at `Indent`.
QStringList Filled(const QStringList& Words, qsizetype FirstColumn, qsizetype Indent);

} // namespace HelpLayout
