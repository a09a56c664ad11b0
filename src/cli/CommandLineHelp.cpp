// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CommandLineHelp.h"

#include "cli/CommandLineOptions.h"
#include "cli/RunCommandLine.h"

using namespace RunOptions;
using namespace HelpLayout;

// Builds the usage synopsis and the help text of the command-line modes from the one option table
// that All() returns. Both builders walk that table in an outer loop for the options that start a
// mode, and again inside it for the options that belong to that mode. The wording passes through
// Shown and HelpUnder, which ask LaterUnder whether the mode has a text of its own. Filled breaks
// lines between words only, so a word wider than the room left stands whole on its own line.
QStringList HelpLayout::Filled(const QStringList& Words, qsizetype FirstColumn, qsizetype Indent) {
    QStringList lines{QString()};
    qsizetype column = FirstColumn;
    for (const QString& word : Words) {
        // The extra 1 is the joining space: at column 24 with 50 characters, a word of 5 makes 80
        // and stays, one of 6 starts a new line. The test for an empty line keeps an overlong
        // first word from leaving a blank line above it.
        if (!lines.last().isEmpty() && column + lines.last().size() + 1 + word.size() > LineWidth) {
            lines << word;
            column = Indent;
        } else {
            lines.last() += (lines.last().isEmpty() ? QString() : QStringLiteral(" ")) + word;
        }
    }
    return lines;
}

namespace {

// Where `Mode` is one that the option has a text of its own for, after its first.
const TLater* LaterUnder(const TOption& Option, TMode Mode) {
    if (Option.Later.Mode == Mode)
        return &Option.Later;
    if (Mode != TCommandLineRun::None && Option.AlsoLater.Mode == Mode)
        return &Option.AlsoLater;
    return nullptr;
}

// "--format text|json": the option with its value as the help names it under `Mode`.
QString Shown(const TOption& Option, TMode Mode) {
    const TLater* later = LaterUnder(Option, Mode);
    // A later text may change the wording and keep the hint: --kind under --load still shows K,
    // while --format under --summarize shows text|csv.
    const QLatin1String hint = later && !later->Hint.isEmpty() ? later->Hint : Option.Hint;
    return hint.isEmpty() ? QString(Option.Name) : Option.Name + QLatin1Char(' ') + hint;
}

QString HelpUnder(const TOption& Option, TMode Mode) {
    // Help is written for the first mode only. Under --load, --metrics has no later text and so
    // becomes "As for --cycle."
    const TMode first = FirstMode(Option);
    if (first == Mode)
        return Option.Help;
    if (const TLater* later = LaterUnder(Option, Mode))
        return later->Help;
    return QStringLiteral("As for %1.").arg(ModeName(first));
}

// One entry of the help: the option from `Column`, its text from HelpColumn.
QString HelpEntry(qsizetype Column, const QString& Shown, const QString& Text) {
    // Texts in the table carry their own line breaks, so each break gets the indent that continues
    // the text's column.
    const QString indent = QLatin1Char('\n') + QString(HelpColumn, QLatin1Char(' '));
    return (QString(Column, QLatin1Char(' ')) + Shown).leftJustified(HelpColumn) +
           QString(Text).replace(QLatin1Char('\n'), indent) + QLatin1Char('\n');
}

} // namespace

QString RunCommandLineSynopsis() {
    const QString program = QStringLiteral("haldrix ");
    // A mode's options go on below the mode.
    const qsizetype indent = UsageColumn + program.size();
    QString synopsis;
    for (const TOption& mode : All()) {
        if (mode.Starts == TCommandLineRun::None)
            continue;
        // The mode comes first and without brackets, since it is what the line is about.
        QStringList items{program + Shown(mode, mode.Starts)};
        for (const TOption& option : All()) {
            // An alternative gets no item of its own; the loop below joins it to the option it
            // replaces, as in [--seconds N | --budget DURATION].
            if (!Under(option, mode.Starts) || !option.InsteadOf.isEmpty())
                continue;
            QString item = Shown(option, mode.Starts);
            for (const TOption& other : All())
                if (other.InsteadOf == option.Name && Under(other, mode.Starts))
                    item += QStringLiteral(" | ") + Shown(other, mode.Starts);
            // Filled sees the bracketed item as one word, so an option is not parted from its
            // value at a line end.
            items << QLatin1Char('[') + item + QLatin1Char(']');
        }
        synopsis += QString(UsageColumn, QLatin1Char(' ')) +
                    Filled(items, UsageColumn, indent)
                        .join(QLatin1Char('\n') + QString(indent, QLatin1Char(' '))) +
                    QLatin1Char('\n');
    }
    return synopsis;
}

QString RunCommandLineHelp() {
    QString help = QStringLiteral("Without a display:\n");
    for (const TOption& mode : All()) {
        if (mode.Starts == TCommandLineRun::None)
            continue;
        help += HelpEntry(2, Shown(mode, mode.Starts), mode.Help);
        for (const TOption& option : All())
            if (Under(option, mode.Starts))
                help += HelpEntry(4, Shown(option, mode.Starts), HelpUnder(option, mode.Starts));
    }
    // The raw string opens with a line break, which leaves a blank line after the last entry.
    return help + QStringLiteral(R"(
--cycle and --load print one line per event; Ctrl+C, SIGTERM, SIGHUP and a
closed standard output end them cleanly. Exit status:
  0 every tested core passed
  1 a wrong result or a machine check on a core (--summarize: in any report)
  2 bad usage or an unreadable report
  3 the run could not start
  4 it ended before every core was tested: stopped, a core short of its
    processor, or a journal, report or metrics file that failed on the way
    (--summarize, --history: their output could not all be written)
)");
}
