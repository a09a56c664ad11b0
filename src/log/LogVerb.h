// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

// The levels of a log message, least severe first. Ordinals are stored and compared as they are.
enum TLogVerb : quint8 { lvVerbose, lvHints, lvInfos, lvImportant, lvWarnings, lvErrors };

// The level's display name; raises an Exception "Invalid verbosity" for a value that is no level.
QString Verbosity2String(TLogVerb Verb);

// A log of verbosity `Verbosity` shows the messages of `Level` and above.
constexpr bool VerbosityShows(TLogVerb Verbosity, TLogVerb Level) {
    return Level >= Verbosity;
}
