// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ReportSummary.h"

#include "cli/ModeTerminal.h"
#include "cli/RunModes.h"
#include "stability/RunRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <set>

namespace {

// Turns a folder of JSON run reports into one table of hosts against cores, and into an exit
// status. ReadReportSummary checks each file and sorts it into Hosts or Problems; Rows lays the
// hosts out as cells, which SummaryText and SummaryCsv only format. RunSummarizeMode drives this,
// with the table going to Out and the problems to Err. Texts stay raw in the summary and are
// escaped in Rows, so AnyCoreFailed compares the words as the reports hold them.
const QString Absent = QStringLiteral("-");
// Far above any report's size: a bigger file is none, and is not read into memory.
constexpr qint64 MaxReportBytes = 64 * 1024 * 1024;
// The report's word for a core whose turn was under way when the machine stopped.
const QString FrozeMachine = QStringLiteral("froze the machine?");

// One malformed core entry rejects the whole report, because a table missing that core would look
// complete. A host that is absent, empty or no string falls back to Stem.
std::optional<THostResults> HostResults(const QJsonObject& Report, const QString& Stem) {
    const QJsonValue cores = Report.value(QStringLiteral("cores"));
    const QJsonValue result = Report.value(QStringLiteral("result"));
    if (!cores.isArray() || !result.isString())
        return std::nullopt;
    THostResults host;
    const QString named = Report.value(QStringLiteral("host")).toString();
    host.Host = named.isEmpty() ? Stem : named;
    host.Result = result.toString();
    for (const QJsonValue& entry : cores.toArray()) {
        const QJsonValue core = entry.toObject().value(QStringLiteral("core"));
        const QJsonValue word = entry.toObject().value(QStringLiteral("result"));
        // toInt gives 0 for a number that is not whole or does not fit an int, so 2.5 is compared
        // with 0 and refused.
        if (!core.isDouble() || core.toDouble() < 1 || core.toDouble() != core.toInt() ||
            !word.isString())
            return std::nullopt;
        // A core listed twice keeps its last word.
        host.Cores[core.toInt()] = word.toString();
    }
    return host;
}

// The set merges the cores of all hosts and sorts them as numbers, so core 10 comes after core 2.
std::set<int> AllCores(const TReportSummary& Summary) {
    std::set<int> cores;
    for (const THostResults& host : Summary.Hosts)
        for (const auto& [core, word] : host.Cores)
            cores.insert(core);
    return cores;
}

// The header and a row per host, cell by cell.
QList<QStringList> Rows(const TReportSummary& Summary) {
    // Header and rows walk this same set, so every row has as many cells as the header.
    // SummaryText relies on that when it indexes its widths.
    const std::set<int> cores = AllCores(Summary);
    QStringList header{QStringLiteral("host"), QStringLiteral("run")};
    for (const int core : cores)
        header << QStringLiteral("core %1").arg(core);
    QList<QStringList> rows{header};
    for (const THostResults& host : Summary.Hosts) {
        QStringList row{PrintableText(host.Host), PrintableText(host.Result)};
        for (const int core : cores) {
            const auto found = host.Cores.find(core);
            row << (found == host.Cores.end() ? Absent : PrintableText(found->second));
        }
        rows << row;
    }
    return rows;
}

QString CsvField(const QString& Text) {
    if (!Text.contains(u',') && !Text.contains(u'"') && !Text.contains(u'\n') &&
        !Text.contains(u'\r'))
        return Text;
    // A quote inside is doubled before the field is wrapped: a"b becomes "a""b".
    return u'"' + QString(Text).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

} // namespace

std::optional<TReportSummary> ReadReportSummary(const QString& Folder) {
    const QDir folder(Folder);
    // No summary at all means the folder is unusable; a readable folder without reports gives an
    // empty one instead.
    if (!folder.exists() || !folder.isReadable())
        return std::nullopt;
    TReportSummary summary;
    // With the system's entries, a report that is a broken link, a FIFO or a device is told
    // rather than passed over; none is opened, a FIFO would wait for a writer.
    for (const QFileInfo& info :
         folder.entryInfoList({QStringLiteral("*.json")}, QDir::Files | QDir::System, QDir::Name)) {
        const QString name = PrintableText(info.filePath());
        // exists follows links, so it is false for a link whose target is missing. It is asked
        // before isFile, which would be false as well and give the less exact message.
        if (!info.exists()) {
            summary.Problems
                << QStringLiteral("%1 cannot be read: it is a link to nothing").arg(name);
            continue;
        }
        if (!info.isFile()) {
            summary.Problems
                << QStringLiteral("%1 cannot be read: it is no regular file").arg(name);
            continue;
        }
        if (info.size() > MaxReportBytes) {
            summary.Problems << QStringLiteral("%1 is no Haldrix report: it holds %2 bytes")
                                    .arg(name)
                                    .arg(info.size());
            continue;
        }
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly)) {
            summary.Problems
                << QStringLiteral("%1 cannot be read: %2").arg(name, file.errorString());
            continue;
        }
        // Bytes that are no JSON give a null document, whose object is empty. HostResults then
        // finds no "cores" and refuses it, so parse errors need no branch of their own.
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        // Only the last suffix is dropped: "node.lab.json" gives "node.lab" as the name to fall
        // back on.
        const std::optional<THostResults> host =
            HostResults(document.object(), info.completeBaseName());
        if (host)
            summary.Hosts << *host;
        else
            summary.Problems << QStringLiteral("%1 is no Haldrix report").arg(name);
    }
    // Stable, so that reports with the same host name keep the order of their file names and the
    // table comes out the same each time.
    std::stable_sort(summary.Hosts.begin(), summary.Hosts.end(),
                     [](const THostResults& a, const THostResults& b) { return a.Host < b.Host; });
    return summary;
}

QString SummaryText(const TReportSummary& Summary) {
    const QList<QStringList> rows = Rows(Summary);
    // The header row is present even without hosts, so front is valid.
    QList<qsizetype> widths(rows.front().size(), 0);
    for (const QStringList& row : rows)
        for (qsizetype k = 0; k < row.size(); ++k)
            widths[k] = std::max(widths[k], row[k].size());
    QString text;
    for (const QStringList& row : rows) {
        QStringList cells;
        // The last column is not padded, which keeps trailing spaces out of the lines.
        for (qsizetype k = 0; k < row.size(); ++k)
            cells << (k + 1 < row.size() ? row[k].leftJustified(widths[k]) : row[k]);
        text += cells.join(QStringLiteral("  ")) + u'\n';
    }
    return text;
}

QString SummaryCsv(const TReportSummary& Summary) {
    QString text;
    for (const QStringList& row : Rows(Summary)) {
        QStringList fields;
        for (const QString& cell : row)
            fields << CsvField(cell);
        text += fields.join(u',') + QStringLiteral("\r\n");
    }
    return text;
}

bool AnyCoreFailed(const TReportSummary& Summary) {
    // The words of the report's failed cores, as --cycle's exit status 1 counts them.
    const QStringList failed{OutcomeWord(TCoreOutcome::WrongResult),
                             OutcomeWord(TCoreOutcome::MachineCheck), FrozeMachine};
    // The run's own result is asked too, since a run can fail with no core to blame, through
    // memory errors for instance.
    return std::ranges::any_of(Summary.Hosts, [&](const THostResults& host) {
        return host.Result == OutcomeWord(TRunOutcome::Failed) ||
               std::ranges::any_of(host.Cores,
                                   [&](const auto& core) { return failed.contains(core.second); });
    });
}

int RunSummarizeMode(const TCommandLineRun& Run, std::FILE* Out, std::FILE* Err) {
    const std::optional<TReportSummary> summary = ReadReportSummary(Run.SummaryFolder);
    const QString folder = PrintableText(Run.SummaryFolder);
    if (!summary) {
        SayRefusal(Err,
                   QStringLiteral("--summarize: %1 is no folder that can be read").arg(folder));
        return RunExitStatus::BadUsage;
    }
    for (const QString& problem : summary->Problems)
        SayRefusal(Err, problem);
    // With problems already printed, a line about missing reports would be wrong: files were
    // there, but none could be used.
    if (summary->Hosts.isEmpty()) {
        if (summary->Problems.isEmpty())
            SayRefusal(Err,
                       QStringLiteral("--summarize: %1 holds no reports (*.json)").arg(folder));
        return RunExitStatus::BadUsage;
    }
    const QString table =
        Run.Format == TCommandLineRun::Csv ? SummaryCsv(*summary) : SummaryText(*summary);
    // The table is written before any verdict, so the hosts that could be read are shown even when
    // the status is BadUsage. A failed write decides the status only when no report had a problem
    // and no core failed.
    const bool written = WriteWhole(Out, Err, table);
    // A report that could not be read may hide a failed core, or be the one whose host failed:
    // no verdict on the fleet stands without it.
    if (!summary->Problems.isEmpty())
        return RunExitStatus::BadUsage;
    if (AnyCoreFailed(*summary))
        return RunExitStatus::WrongResult;
    return written ? RunExitStatus::Passed : RunExitStatus::Incomplete;
}
