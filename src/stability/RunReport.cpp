// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/RunReport.h"

#include "load/BlockSeeds.h"
#include "load/kinds/MemoryBlock.h"
#include "platform/os/Exceptions.h"
#include "platform/os/WholeFile.h"
#include "stability/HtmlReport.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QStringList>
#include <QSysInfo>

namespace {

// Builds the report of a finished run and writes it as JSON, CSV or HTML, by the ending of the
// file's name. WriteRunReport refuses an unknown ending or a run still under way before it writes.
// HTML is made straight from the record; the other two start from the object RunReportJson builds,
// so they agree on values and rounding. The CSV keeps one line for each core, lifting the nested
// first error and retest message into columns of their own, and leaves out the run's settings.
// What is unknown is null in JSON and an empty field in CSV.
QJsonValue OrNull(const std::optional<double>& Value) {
    return Value ? QJsonValue(*Value) : QJsonValue(QJsonValue::Null);
}

// Rounds to the millisecond, which OrNull does not, so times go through here and temperatures and
// clock rates through the other.
QJsonValue SecondsOrNull(const std::optional<double>& Value) {
    return Value ? QJsonValue(RoundedSeconds(*Value)) : QJsonValue(QJsonValue::Null);
}

// An invalid time stands for one that never came, such as the end of a run that ended
// unexpectedly.
QJsonValue TimeOrNull(const QDateTime& At) {
    return At.isValid() ? QJsonValue(IsoTime(At)) : QJsonValue(QJsonValue::Null);
}

// A freeze keeps its own word, so that a reader tells it from a wrong result.
QString ResultWord(const TCoreResult& Core) {
    if (Core.FrozeMachine)
        return QStringLiteral("froze the machine?");
    // A core still marked as under test never had its outcome settled, so the report calls it
    // untested. The check for a freeze comes first, as it would otherwise be lost behind this
    // word.
    if (Core.Outcome == TCoreOutcome::UnderTest)
        return OutcomeWord(TCoreOutcome::Untested);
    return OutcomeWord(Core.Outcome);
}

QJsonValue FirstError(const TCoreResult& Core) {
    // Null rather than an object of empty values, so that a reader can test for an error with one
    // look. Csv reads the null as an empty object and leaves the three error columns blank.
    if (!Core.FirstError)
        return QJsonValue::Null;
    return QJsonObject{{"round", Core.FirstError->Round},
                       {"after_seconds", SecondsOrNull(Core.FirstError->AfterSeconds)},
                       {"message", Core.FirstError->Message}};
}

// The other core's word tells whether the fault may lie with the block rather than the core.
QJsonValue RetestJson(const TCoreResult& Core) {
    if (!Core.Retest)
        return QJsonValue::Null;
    const TRetestResult& retest = *Core.Retest;
    // With no other core, both of its fields are null, so that "correct" is not claimed for a
    // block that ran nowhere else. What a retest with partners found is told in the message alone.
    return QJsonObject{{"runs", retest.Runs},
                       {"reproduced", retest.Reproduced},
                       {"other_core", retest.OtherCore == 0 ? QJsonValue(QJsonValue::Null)
                                                            : QJsonValue(retest.OtherCore)},
                       {"other_result", retest.OtherCore == 0
                                            ? QJsonValue(QJsonValue::Null)
                                            : QJsonValue(retest.OtherWrong ? "wrong" : "correct")},
                       {"message", RetestText(retest)}};
}

QJsonArray FrequencyStepsJson(const TCoreResult& Core) {
    // Stays an empty array for a core without steps, so the key is present whether or not the run
    // varied the frequency.
    QJsonArray steps;
    for (const TFrequencyStep& step : Core.FrequencySteps)
        steps.append(QJsonObject{{"max_khz", step.KHz},
                                 {"seconds", RoundedSeconds(step.Seconds)},
                                 {"errors", step.Errors}});
    return steps;
}

// The cores that carried the background: the chosen ones, or the run's own when none were.
QJsonArray BackgroundCoresJson(const TRunSettings& Settings) {
    QJsonArray cores;
    for (const int core : Settings.BackgroundCores)
        cores.append(core);
    return cores;
}

QJsonObject CoreJson(const TCoreResult& Core) {
    QJsonObject core{{"core", Core.Core},
                     {"cpu", Core.Cpu},
                     {"physical_core", Core.PhysicalCore},
                     {"thread", Core.Thread},
                     {"result", ResultWord(Core)},
                     {"first_error", FirstError(Core)},
                     {"errors", Core.Errors},
                     {"tested_seconds", RoundedSeconds(Core.TestedSeconds)},
                     {"max_celsius", OrNull(Core.MaxCelsius)},
                     {"max_ghz", OrNull(Core.MaxGHz)},
                     {"machine_checks", Core.MachineChecks},
                     {"retest", RetestJson(Core)},
                     {"frequency_steps", FrequencyStepsJson(Core)}};
    // Unlike the keys above, this one is missing, not null, where there was no partner. The CSV
    // keeps its column and leaves the field empty.
    if (Core.PartnerCpu)
        core.insert(QStringLiteral("partner_cpu"), *Core.PartnerCpu);
    return core;
}

// The order here is the order of the columns, and each name is looked up as a key of the core's
// object. A name that neither CoreJson nor Csv sets gives an empty column. Adding new ones at the
// end keeps the positions of the others.
const char* const CsvColumns[] = {"core",
                                  "cpu",
                                  "result",
                                  "first_error_round",
                                  "first_error_after_seconds",
                                  "first_error_message",
                                  "errors",
                                  "tested_seconds",
                                  "max_celsius",
                                  "max_ghz",
                                  "physical_core",
                                  "thread",
                                  "machine_checks",
                                  "retest_message",
                                  "partner_cpu"};

// RFC 4180: a field holding a comma, a quote or a line break is quoted, its quotes doubled.
QString CsvField(const QJsonValue& Value) {
    QString text;
    // Numbers take the shortest form that reads back as the same value, so 0.1 stays "0.1". Null
    // and missing values match neither branch and leave the field empty.
    if (Value.isDouble())
        text = QString::number(Value.toDouble(), 'g', QLocale::FloatingPointShortest);
    else if (Value.isString())
        text = Value.toString();
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') &&
        !text.contains(u'\r'))
        return text;
    // The inner quotes are doubled before the outer ones go on: wrong "x", again becomes "wrong
    // ""x"", again".
    return u'"' + QString(text).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QByteArray Csv(const QJsonObject& Report) {
    QStringList lines;
    QStringList header;
    for (const char* column : CsvColumns)
        header << QLatin1String(column);
    lines << header.join(u',');
    for (const QJsonValue& entry : Report.value(QStringLiteral("cores")).toArray()) {
        // A copy, so the fields added below for the columns do not reach the report itself.
        QJsonObject core = entry.toObject();
        const QJsonObject error = core.value(QStringLiteral("first_error")).toObject();
        // Lifts first_error's "round" to "first_error_round", and the other two alike. Where the
        // core had no error the values are undefined, and inserting those adds no key, so the
        // fields come out empty.
        for (const QString& field :
             {QStringLiteral("round"), QStringLiteral("after_seconds"), QStringLiteral("message")})
            core.insert(QStringLiteral("first_error_") + field, error.value(field));
        core.insert(
            QStringLiteral("retest_message"),
            core.value(QStringLiteral("retest")).toObject().value(QStringLiteral("message")));
        QStringList fields;
        for (const char* column : CsvColumns)
            fields << CsvField(core.value(QLatin1String(column)));
        lines << fields.join(u',');
    }
    // RFC 4180 ends lines with CR LF whatever the platform; the last line gets one too.
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

} // namespace

QJsonObject RunReportJson(const TRunRecord& Record) {
    // The cores keep the record's order, which is that of the run's settings and not of its turns.
    QJsonArray cores;
    for (const TCoreResult& core : Record.Cores)
        cores.append(CoreJson(core));
    // QJsonObject sorts its keys, so the order of this list does not show in the file. The seed
    // goes out as text because a 64-bit number above 2^53 loses digits in readers that take JSON
    // numbers as doubles.
    return {{"program", "Haldrix"},
            {"schema_version", SchemaVersion},
            {"version", Record.Version},
            {"host", QSysInfo::machineHostName()},
            {"mode", Record.PlainLoad ? "load" : "cycle"},
            {"kind", Record.Settings.KindKey},
            {"seed", BlockSeeds::Text(Record.Seed)},
            {"seconds_per_core", Record.Settings.SecondsPerCore},
            {"rounds", Record.Settings.Rounds},
            {"threads", Record.Settings.ThreadsPerCore},
            {"idle_seconds", Record.Settings.IdleSeconds},
            {"pattern", PatternWord(Record.Settings.Pattern)},
            {"order", OrderWord(Record.Settings.Order)},
            {"retests", Record.Settings.Retests},
            {"all_at_once", Record.Settings.AllAtOnce},
            {"vary_frequency", Record.Settings.VaryFrequency},
            {"memory", Record.Settings.MemoryBytes
                           ? QJsonValue(MemoryBlock::SizeText(*Record.Settings.MemoryBytes))
                           : QJsonValue(QJsonValue::Null)},
            {"background", BackgroundWord(Record.Settings.Background)},
            {"background_cores", BackgroundCoresJson(Record.Settings)},
            {"background_errors", Record.BackgroundErrors},
            {"memory_errors", QJsonObject{{"corrected", Record.CorrectedMemoryErrors},
                                          {"uncorrected", Record.UncorrectedMemoryErrors}}},
            {"started", TimeOrNull(Record.Started)},
            {"ended", TimeOrNull(Record.Ended)},
            {"result", OutcomeWord(Record.Outcome)},
            {"cores", cores}};
}

void WriteRunReport(const TRunRecord& Record, const QString& Path, const QString& JournalPath) {
    // What follows the last dot counts, in any case: "run.2.JSON" gives "json". A name without a
    // dot gives an empty ending and is refused.
    const QString extension = QFileInfo(Path).suffix().toLower();
    if (!ReportExtensions().contains(extension))
        throw Exception(QStringLiteral("Cannot save the report as \"%1\": choose a name ending "
                                       "in .json, .csv or .html")
                            .arg(Path));
    // Outcomes and the end time are still open while a run goes on. Both checks stand before any
    // writing, so a refusal leaves a file already at the path as it was.
    if (Record.Outcome == TRunOutcome::Running)
        throw Exception(QStringLiteral("The stability test is still running: its report can be "
                                       "saved when it ends"));
    // HTML needs the record itself and the journal's path, which the other two formats do not use.
    if (extension == QLatin1String("html")) {
        WriteFileWhole(Path, RunReportHtml(Record, JournalPath));
        return;
    }
    const QJsonObject report = RunReportJson(Record);
    // The ending was checked above and HTML has returned, so what is not JSON here is CSV. An
    // ending added to ReportExtensions without a branch of its own would be written as CSV.
    const QByteArray bytes = extension == QLatin1String("json")
                                 ? QJsonDocument(report).toJson(QJsonDocument::Indented)
                                 : Csv(report);
    WriteFileWhole(Path, bytes);
}

QStringList ReportExtensions() {
    // In lower case, as WriteRunReport compares them with a lowered ending. Its message names the
    // same three and has to change along with them.
    return {QStringLiteral("json"), QStringLiteral("csv"), QStringLiteral("html")};
}
