// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/LogVerb.h"

#include "platform/os/Exceptions.h"

// Turns a log level into its display name. The switch has no default, so a value outside the six
// levels, such as 6 cast from an integer, runs past it to the throw.
QString Verbosity2String(TLogVerb Verb) {
    switch (Verb) {
    case lvVerbose:
        return QStringLiteral("Verbose");
    case lvHints:
        return QStringLiteral("Hints");
    case lvInfos:
        return QStringLiteral("Info");
    case lvImportant:
        return QStringLiteral("Important");
    case lvWarnings:
        return QStringLiteral("Warnings");
    case lvErrors:
        return QStringLiteral("Errors");
    }
    throw Exception(QStringLiteral("Invalid verbosity"));
}
