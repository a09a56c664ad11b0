// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ModeTerminal.h"
#include "cli/RunModes.h"
#include "load/BlockSeeds.h"
#include "stability/ReplayCommand.h"
#include "stability/RunHistory.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace {

// Tells the runs kept in a folder and how each core has fared over them, as text, JSON or CSV.
// RunHistoryMode reads the folder once, ranks the cores, and hands the same history and ranking to
// the builder of the chosen format, whose whole text is then written in one go. The text form
// shows local times and the other two use IsoTime. Counts supplies the leading columns of both the
// text table and the CSV, so its order has to match both headers.
QString Local(const QDateTime& At) {
    return At.isValid() ? At.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                        : QStringLiteral("n/a");
}

// An invalid time becomes an empty string here, where the text table shows "n/a".
QString Iso(const QDateTime& At) {
    return At.isValid() ? IsoTime(At) : QString();
}

// Two decimals: 5400 seconds give "1.50".
QString Hours(double Seconds) {
    return QString::number(Seconds / 3600, 'f', 2);
}

// Needs at least one row, and no row longer than the first, because the widths are sized by it.
// The callers keep to this by putting the header first, which also lets its captions count towards
// the widths.
QString Table(const QList<QStringList>& Rows) {
    QList<qsizetype> widths(Rows.front().size(), 0);
    for (const QStringList& row : Rows)
        for (qsizetype k = 0; k < row.size(); ++k)
            widths[k] = std::max(widths[k], row[k].size());
    QString text;
    for (const QStringList& row : Rows) {
        QStringList cells;
        // Every cell but the last is padded to its column, so short last cells leave no trailing
        // padding. Under the caption "Core" a "7" becomes four characters wide, and two blanks
        // part it from the next cell.
        for (qsizetype k = 0; k < row.size(); ++k)
            cells << (k + 1 < row.size() ? row[k].leftJustified(widths[k]) : row[k]);
        text += cells.join(QStringLiteral("  ")) + u'\n';
    }
    return text;
}

// The first seven names follow the order of Counts; the last two belong to the fields that
// RankingCsv adds. A change in one place needs the same change in the other.
QStringList RankingHeader() {
    return {QStringLiteral("core"),          QStringLiteral("runs"),
            QStringLiteral("failed_runs"),   QStringLiteral("tested_hours"),
            QStringLiteral("wrong_results"), QStringLiteral("machine_checks"),
            QStringLiteral("freezes"),       QStringLiteral("last_failure_started"),
            QStringLiteral("last_failure")};
}

// Gives seven cells, to which each caller adds its own for the last failure.
QStringList Counts(const TCoreHistory& Core) {
    return {QString::number(Core.Core),         QString::number(Core.Runs),
            QString::number(Core.FailedRuns),   Hours(Core.TestedSeconds),
            QString::number(Core.WrongResults), QString::number(Core.MachineChecks),
            QString::number(Core.Freezes)};
}

QString HistoryText(const TRunHistory& History, const std::vector<TCoreHistory>& Ranking) {
    QList<QStringList> runs{{QStringLiteral("Started"), QStringLiteral("Kind"),
                             QStringLiteral("Cores"), QStringLiteral("Result")}};
    // Text from the journals passes through PrintableText before it reaches the terminal. The JSON
    // form takes the key as it is and leaves the escaping to QJsonDocument.
    for (const TPastRun& run : History.Runs)
        runs << QStringList{Local(run.Record.Started), PrintableText(run.Record.Settings.KindKey),
                            CoreRanges(run.Record.Settings.Cores), OutcomeWord(run.Record.Outcome)};
    QList<QStringList> cores{{QStringLiteral("Core"), QStringLiteral("Runs"),
                              QStringLiteral("Failed"), QStringLiteral("Hours"),
                              QStringLiteral("Wrong"), QStringLiteral("MCEs"),
                              QStringLiteral("Freezes"), QStringLiteral("Last failure")}};
    for (const TCoreHistory& core : Ranking) {
        const std::optional<TCoreFailure>& last = core.LastFailure;
        // Seven counts and this one cell make the eight columns of the header. Time and cause
        // share the cell, and a core that has not failed shows "-".
        cores << Counts(core) + QStringList{last ? Local(last->Started) + QStringLiteral(" ") +
                                                       PrintableText(last->What)
                                                 : QStringLiteral("-")};
    }
    // Each table works out its own widths, so long kind names do not stretch the core columns.
    return Table(runs) + QStringLiteral("\nCores, worst first:\n") + Table(cores);
}

QJsonObject HistoryJson(const TRunHistory& History, const std::vector<TCoreHistory>& Ranking) {
    QJsonArray runs;
    for (const TPastRun& run : History.Runs) {
        QJsonArray cores;
        for (const int core : run.Record.Settings.Cores)
            cores.append(core);
        // A run without a valid end time has null for "ended", so a reader can tell it from one
        // that ended. The cores are listed as numbers, not as the ranges of the text form.
        runs.append(
            QJsonObject{{"journal", run.Path},
                        {"started", Iso(run.Record.Started)},
                        {"ended", run.Record.Ended.isValid() ? QJsonValue(Iso(run.Record.Ended))
                                                             : QJsonValue(QJsonValue::Null)},
                        {"mode", run.Record.PlainLoad ? "load" : "cycle"},
                        {"kind", run.Record.Settings.KindKey},
                        {"seed", BlockSeeds::Text(run.Record.Seed)},
                        {"cores", cores},
                        {"result", OutcomeWord(run.Record.Outcome)}});
    }
    QJsonArray cores;
    for (const TCoreHistory& core : Ranking) {
        // Stays null for a core without a failure; otherwise it becomes an object with the start
        // time and the cause.
        QJsonValue last(QJsonValue::Null);
        if (core.LastFailure)
            last = QJsonObject{{"started", Iso(core.LastFailure->Started)},
                               {"what", core.LastFailure->What}};
        // The tested time is given in seconds here, while the text and CSV forms give hours.
        cores.append(QJsonObject{{"core", core.Core},
                                 {"runs", core.Runs},
                                 {"failed_runs", core.FailedRuns},
                                 {"tested_seconds", RoundedSeconds(core.TestedSeconds)},
                                 {"wrong_results", core.WrongResults},
                                 {"machine_checks", core.MachineChecks},
                                 {"freezes", core.Freezes},
                                 {"last_failure", last}});
    }
    // The journals' problems are repeated under "skipped", so whoever reads only standard output
    // learns of them as well.
    return {{"program", "Haldrix"},
            {"schema_version", SchemaVersion},
            {"runs", runs},
            {"cores", cores},
            {"skipped", QJsonArray::fromStringList(History.Problems)}};
}

// RFC 4180: a field holding a comma, a quote or a line break is quoted, its quotes doubled.
QString CsvField(const QString& Text) {
    if (!Text.contains(u',') && !Text.contains(u'"') && !Text.contains(u'\n') &&
        !Text.contains(u'\r'))
        return Text;
    // The copy is there because replace changes the string it is called on. A field a,"b" comes
    // out as "a,""b""".
    return u'"' + QString(Text).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// Holds the ranking alone, without the list of runs. Lines end in CR LF, and an empty ranking
// gives just the header.
QString RankingCsv(const std::vector<TCoreHistory>& Ranking) {
    QString text = RankingHeader().join(u',') + QStringLiteral("\r\n");
    for (const TCoreHistory& core : Ranking) {
        QStringList fields;
        const std::optional<TCoreFailure>& last = core.LastFailure;
        // Without a failure both added fields are empty rather than left out, so each row keeps
        // the nine fields of the header.
        for (const QString& field :
             Counts(core) +
                 QStringList{last ? Iso(last->Started) : QString(), last ? last->What : QString()})
            fields << CsvField(field);
        text += fields.join(u',') + QStringLiteral("\r\n");
    }
    return text;
}

} // namespace

// A journal that does not parse is told on `Err` and left out; the others still count.
int RunHistoryMode(const TCommandLineRun& Run, std::FILE* Out, std::FILE* Err,
                   const QString& Folder) {
    const TRunHistory history = ReadRunHistory(Folder);
    // Told in every format, on the error stream, so they do not mix with the data. They leave the
    // exit status as it is.
    for (const QString& problem : history.Problems)
        SayRefusal(Err, PrintableText(problem));
    const std::vector<TCoreHistory> ranking = RankCores(history);
    QString text;
    // Only the text form has a sentence for an empty history; JSON and CSV keep their usual shape,
    // so a program reading them needs no special case.
    if (Run.Format == TCommandLineRun::Json)
        text = QString::fromUtf8(
            QJsonDocument(HistoryJson(history, ranking)).toJson(QJsonDocument::Indented));
    else if (Run.Format == TCommandLineRun::Csv)
        text = RankingCsv(ranking);
    else if (history.Runs.empty())
        text = QStringLiteral("No runs are kept in %1\n").arg(PrintableText(Folder));
    else
        text = HistoryText(history, ranking);
    // The status speaks of the writing alone: failed runs in the history do not make this mode
    // fail.
    return WriteWhole(Out, Err, text) ? RunExitStatus::Passed : RunExitStatus::Incomplete;
}
