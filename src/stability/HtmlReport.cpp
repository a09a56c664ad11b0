// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/HtmlReport.h"

#include "load/BlockSeeds.h"
#include "load/kinds/MemoryBlock.h"
#include "stability/ReplayCommand.h"
#include "stability/ReportCharts.h"

#include <QSysInfo>

namespace {

// Builds a single HTML string from a run record, its timeline and the machine's facts, and returns
// it as UTF-8. The three-argument RunReportHtml puts the page together section by section, and the
// two-argument one first reads the timeline and the facts, then calls it. Small helpers turn
// outcomes, times and readings into words and CSS class names, and those names must match the
// selectors in this stylesheet. Text is escaped once, where it enters the markup: FactRows escapes
// its values, FirstError returns its text already escaped, and the other places call Escaped
// themselves. Nothing is kept between calls.
const char* const Style = R"(
body { font: 14px/1.4 system-ui, sans-serif; margin: 24px; color: #1d2430; background: #fff; }
h1 { font-size: 22px; margin: 0 0 4px; }
h2 { font-size: 17px; margin: 24px 0 8px; border-bottom: 1px solid #d4d9e2; }
h3 { font-size: 13px; margin: 10px 0 2px; font-weight: 600; }
table { border-collapse: collapse; }
th, td { padding: 3px 10px 3px 0; text-align: left; vertical-align: top; }
table.cores th, table.cores td { border-bottom: 1px solid #e4e7ed; padding: 3px 8px; }
table.cores td.n { text-align: right; font-variant-numeric: tabular-nums; }
.facts th { font-weight: normal; color: #5a6478; }
.result { font-weight: 600; }
.failed { color: #b3261e; }
.passed { color: #1e7b34; }
.other { color: #8a5a00; }
pre { background: #f2f4f8; padding: 8px; white-space: pre-wrap; overflow-wrap: anywhere; }
svg { display: block; font: 11px system-ui, sans-serif; }
svg text { fill: #5a6478; }
svg .plot { fill: #fbfcfe; stroke: #c9cfda; }
svg .grid { stroke: #e4e7ed; }
svg .turn { fill: #dfe8f7; }
svg path.celsius { fill: none; stroke: #d9480f; stroke-width: 1.5; }
svg path.ghz { fill: none; stroke: #1c5fd4; stroke-width: 1.5; }
svg circle.celsius { fill: #d9480f; }
svg circle.ghz { fill: #1c5fd4; }
svg text.celsius { fill: #d9480f; }
svg text.ghz { fill: #1c5fd4; }
svg .finding line { stroke: #b3261e; stroke-width: 2; }
svg .finding path { fill: #b3261e; }
.legend span { margin-right: 18px; }
.swatch { display: inline-block; width: 14px; height: 10px; margin-right: 4px; }
)";

QString Escaped(const QString& Text) {
    // This replaces the angle brackets, the ampersand and the double quote but not the single
    // quote, so an attribute that holds escaped text must be in double quotes.
    return Text.toHtmlEscaped();
}

// A freeze keeps its own word, as in the JSON report, so that a reader tells it from a wrong
// result.
QString ResultWord(const TCoreResult& Core) {
    // Tested first, so that the freeze is shown whatever Outcome says.
    if (Core.FrozeMachine)
        return QStringLiteral("froze the machine?");
    // The page is about an ended run, so a core whose record still says it is under test is shown
    // with the word for untested.
    if (Core.Outcome == TCoreOutcome::UnderTest)
        return OutcomeWord(TCoreOutcome::Untested);
    return OutcomeWord(Core.Outcome);
}

QString ResultClass(const TCoreResult& Core) {
    // A freeze counts as failed here too, so the colour agrees with the word from ResultWord.
    // Outcomes that are neither failed nor passed, untested among them, fall to "other".
    if (Core.FrozeMachine || CoreFailed(Core.Outcome))
        return QStringLiteral("failed");
    return Core.Outcome == TCoreOutcome::Passed ? QStringLiteral("passed")
                                                : QStringLiteral("other");
}

QString RunClass(TRunOutcome Outcome) {
    if (Outcome == TRunOutcome::Failed)
        return QStringLiteral("failed");
    return Outcome == TRunOutcome::Passed ? QStringLiteral("passed") : QStringLiteral("other");
}

QString Time(const QDateTime& At) {
    // An invalid time, such as the end of a run that has none recorded, gives "n/a" instead of an
    // empty cell.
    return At.isValid() ? IsoTime(At) : QStringLiteral("n/a");
}

QString Reading(const std::optional<double>& Value, const char* Unit) {
    // One decimal place: 71.26 with " °C" gives "71.3 °C". The unit is decoded as UTF-8 because
    // the degree sign is not ASCII.
    return Value ? QString::number(*Value, 'f', 1) + QString::fromUtf8(Unit)
                 : QStringLiteral("n/a");
}

// "1 h 02 min 05 s", "4 min 10 s", "12.5 s".
QString Duration(double Seconds) {
    // The fraction is cut off, not rounded, before the form is chosen: 59.9 becomes 59 and stays
    // in the seconds form, which still shows a fraction. From one minute on the fraction is
    // dropped.
    const qint64 whole = qint64(Seconds);
    if (whole < 60)
        return QString::number(RoundedSeconds(Seconds), 'g', 6) + QStringLiteral(" s");
    // Minutes are padded to two digits only when an hour stands before them. 3725 seconds is 62
    // whole minutes, so 62 % 60 = 2 is written "02", the rest is 05, and the line below adds "1 h
    // ". 250 seconds gives "4 min 10 s".
    const QString minutes = QStringLiteral("%1 min %2 s")
                                .arg((whole / 60) % 60, whole >= 3600 ? 2 : 1, 10, QLatin1Char('0'))
                                .arg(whole % 60, 2, 10, QLatin1Char('0'));
    return whole >= 3600 ? QStringLiteral("%1 h ").arg(whole / 3600) + minutes : minutes;
}

QString FactRows(const QList<std::pair<QString, QString>>& Facts) {
    QString rows;
    // Only the value is escaped: the names must be literals from this file, without markup. Both
    // go into one arg call, which fills the markers in a single pass, so a "%2" inside a value is
    // left as it is.
    for (const auto& [name, value] : Facts)
        rows += QStringLiteral("<tr><th>%1</th><td>%2</td></tr>").arg(name, Escaped(value));
    return QStringLiteral("<table class=\"facts\">") + rows + QStringLiteral("</table>");
}

QString Settings(const TRunRecord& Record) {
    const TRunSettings& settings = Record.Settings;
    const auto yesNo = [](bool Value) {
        return Value ? QStringLiteral("yes") : QStringLiteral("no");
    };
    // These facts apply to both modes. The values are plain text, since FactRows escapes them;
    // escaping here as well would show the entities to the reader.
    QList<std::pair<QString, QString>> facts{
        {QStringLiteral("Mode"),
         Record.PlainLoad ? QStringLiteral("load (every core together)") : QStringLiteral("cycle")},
        {QStringLiteral("Kind"),
         settings.KindCaption.isEmpty()
             ? settings.KindKey
             : QStringLiteral("%1 (%2)").arg(settings.KindCaption, settings.KindKey)},
        {QStringLiteral("Seed"), BlockSeeds::Text(Record.Seed)},
        {QStringLiteral("Started"), Time(Record.Started)},
        {QStringLiteral("Ended"), Time(Record.Ended)},
        // No core is to blame for these, but they fail the run.
        {QStringLiteral("Memory errors (EDAC)"), QStringLiteral("%1 corrected, %2 uncorrected")
                                                     .arg(Record.CorrectedMemoryErrors)
                                                     .arg(Record.UncorrectedMemoryErrors)}};
    // A plain load runs every core together and has no background cores, so the row is left out
    // there.
    if (!Record.PlainLoad)
        facts << std::pair{QStringLiteral("Errors on background cores"),
                           QString::number(Record.BackgroundErrors)};
    // The same field, SecondsPerCore, has two readings: the length of the whole load in a plain
    // load, and the length of a core's turn in a cycle. The other cycle settings have no meaning
    // for a plain load and are not listed.
    if (Record.PlainLoad) {
        facts << std::pair{QStringLiteral("Seconds"), QString::number(settings.SecondsPerCore)};
    } else {
        facts << std::pair{QStringLiteral("Seconds per core"),
                           QString::number(settings.SecondsPerCore)}
              << std::pair{QStringLiteral("Rounds"), QString::number(settings.Rounds)}
              << std::pair{QStringLiteral("Threads per core"),
                           QString::number(settings.ThreadsPerCore)}
              << std::pair{QStringLiteral("Idle after each turn"),
                           QStringLiteral("%1 s").arg(settings.IdleSeconds)}
              << std::pair{QStringLiteral("Order"), OrderWord(settings.Order)}
              << std::pair{QStringLiteral("All cores at once"), yesNo(settings.AllAtOnce)}
              << std::pair{QStringLiteral("Retests of a wrong block"),
                           QString::number(settings.Retests)}
              << std::pair{QStringLiteral("Stop on error"), yesNo(settings.StopOnError)}
              << std::pair{QStringLiteral("Vary the frequency"), yesNo(settings.VaryFrequency)}
              << std::pair{QStringLiteral("Background load"), BackgroundWord(settings.Background)}
              << std::pair{QStringLiteral("Background cores"),
                           settings.BackgroundCores.isEmpty()
                               ? QStringLiteral("the tested ones")
                               : CoreRanges(settings.BackgroundCores)};
    }
    // MemoryBytes is optional, and without a value the page says that the default was used instead
    // of giving a size.
    facts << std::pair{QStringLiteral("Memory kind's buffer"),
                       settings.MemoryBytes ? MemoryBlock::SizeText(*settings.MemoryBytes)
                                            : QStringLiteral("the default")}
          << std::pair{QStringLiteral("Pattern"), PatternWord(settings.Pattern)}
          << std::pair{QStringLiteral("Version"), Record.Version};
    return FactRows(facts);
}

QString MachineRows(const TRunRecord& Record, const TMachineFacts& Machine) {
    // The host name is asked of the system while the page is made, whereas the kernel is the one
    // held in the record. The facts in Machine already carry their own "n/a" texts, so only the
    // kernel needs one here.
    return FactRows({{QStringLiteral("Host"), QSysInfo::machineHostName()},
                     {QStringLiteral("Kernel"),
                      Record.Kernel.isEmpty() ? QStringLiteral("n/a") : Record.Kernel},
                     {QStringLiteral("Processor"), Machine.Processor},
                     {QStringLiteral("Microcode"), Machine.Microcode},
                     {QStringLiteral("PPIN"), Machine.Ppin}});
}

QString FirstError(const TCoreResult& Core) {
    // A core without an error gets an empty table cell.
    if (!Core.FirstError)
        return QString();
    const TFirstError& error = *Core.FirstError;
    // The parts build up to a text such as "round 2, after 1 min 05 s: message; retest", where the
    // time and the retest appear only if they were recorded.
    QString text = QStringLiteral("round %1").arg(error.Round);
    if (error.AfterSeconds)
        text += QStringLiteral(", after %1").arg(Duration(*error.AfterSeconds));
    text += QStringLiteral(": ") + error.Message;
    if (Core.Retest)
        text += QStringLiteral("; ") + RetestText(*Core.Retest);
    // Escaped once as a whole, after the message and the retest text are in. CoreTable inserts the
    // result as it is.
    return Escaped(text);
}

QString CoreTable(const TRunRecord& Record) {
    QString rows;
    // Each arg call fills the lowest markers still left, so the calls must follow the order of the
    // markers; %3 is the CSS class, which makes ten markers for nine cells. The error message,
    // which is free text, goes in with the last call, so that a percent sign and digit in it
    // cannot be taken for a marker of a later one.
    for (const TCoreResult& core : Record.Cores)
        rows += QStringLiteral("<tr><td>%1</td><td class=\"n\">%2</td><td class=\"result %3\">%4"
                               "</td><td class=\"n\">%5</td><td class=\"n\">%6</td><td "
                               "class=\"n\">%7</td><td class=\"n\">%8</td><td class=\"n\">%9</td>"
                               "<td>%10</td></tr>")
                    .arg(Escaped(CoreName(core)))
                    .arg(core.Cpu)
                    .arg(ResultClass(core), Escaped(ResultWord(core)), Duration(core.TestedSeconds))
                    .arg(core.Errors)
                    .arg(core.MachineChecks)
                    .arg(Reading(core.MaxCelsius, " °C"), Reading(core.MaxGHz, " GHz"),
                         FirstError(core));
    // The nine headings must stay in the order of the cells above.
    return QStringLiteral("<table class=\"cores\"><tr><th>Core</th><th>CPU</th><th>Result</th>"
                          "<th>Time tested</th><th>Errors</th><th>Machine checks</th>"
                          "<th>Highest</th><th>Fastest</th><th>First error</th></tr>") +
           rows + QStringLiteral("</table>");
}

QString Legend(const TRunTimeline& Timeline) {
    // With PerTurn the dots are one maximum for each turn, otherwise they are averages of samples;
    // the reader is told which, as the two cannot be compared directly.
    const QString kind =
        Timeline.PerTurn
            ? QStringLiteral("Each dot is the highest reading of one turn, at its end: the "
                             "journal holds no samples of this run.")
            : QStringLiteral("Readings sampled during the run, averaged per pixel.");
    // The swatch colours are written out here and again in Style, for the celsius, ghz, turn and
    // finding classes. A colour changed in one place must be changed in the other, or the legend
    // no longer fits the charts.
    return QStringLiteral("<p class=\"legend\"><span><i class=\"swatch\" style=\"background:"
                          "#d9480f\"></i>temperature</span><span><i class=\"swatch\" style=\""
                          "background:#1c5fd4\"></i>clock</span><span><i class=\"swatch\" "
                          "style=\"background:#dfe8f7\"></i>the core's turns</span><span><i "
                          "class=\"swatch\" style=\"background:#b3261e\"></i>a finding (hover "
                          "for what)</span></p><p>") +
           kind + QStringLiteral("</p>");
}

QString Charts(const TRunRecord& Record, const TRunTimeline& Timeline) {
    // Turns alone are enough to draw charts, and so are points alone; only when both are missing
    // does a sentence take the place of legend and charts.
    if (Timeline.Points.empty() && Timeline.Turns.empty())
        return QStringLiteral("<p>n/a: the run has no journal, or its journal tells no readings "
                              "over time.</p>");
    return Legend(Timeline) + RunChartsHtml(Record, Timeline);
}

} // namespace

QByteArray RunReportHtml(const TRunRecord& Record, const TRunTimeline& Timeline,
                         const TMachineFacts& Machine) {
    // Already escaped, as it goes unchanged into both the title element and the heading.
    const QString title =
        QStringLiteral("Haldrix stability report, %1").arg(Escaped(Time(Record.Started)));
    QString page;
    // Room for 1,048,576 characters at once, so that appending the charts does not reallocate the
    // string again and again. A longer page still grows as needed.
    page.reserve(1 << 20);
    // The stylesheet is read as Latin-1, so it must stay plain ASCII. It is joined with + and not
    // passed through arg, which leaves any percent sign in the CSS untouched.
    page += QStringLiteral("<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
                           "<meta name=\"viewport\" content=\"width=device-width\"><title>") +
            title + QStringLiteral("</title><style>") + QLatin1String(Style) +
            QStringLiteral("</style></head><body><h1>") + title +
            QStringLiteral("</h1><p class=\"result %1\">Result: %2</p>")
                .arg(RunClass(Record.Outcome), Escaped(OutcomeWord(Record.Outcome)));
    page += QStringLiteral("<h2>Run</h2>") + Settings(Record);
    page += QStringLiteral("<h2>Machine</h2>") + MachineRows(Record, Machine);
    // The command may hold quotes and other characters that HTML treats as markup, so it is
    // escaped; the browser shows it, and copies it, in its original form.
    page += QStringLiteral("<h2>Replay</h2><pre>") + Escaped(ReplayCommand(Record)) +
            QStringLiteral("</pre>");
    page += QStringLiteral("<h2>Cores</h2>") + CoreTable(Record);
    page += QStringLiteral("<h2>Temperature and clock</h2>") + Charts(Record, Timeline);
    page += QStringLiteral("</body></html>\n");
    // The encoding must agree with the charset named in the page's head.
    return page.toUtf8();
}

QByteArray RunReportHtml(const TRunRecord& Record, const QString& JournalPath) {
    // The facts are read at this moment from the default /proc and /sys, so they describe the
    // machine that makes the page.
    return RunReportHtml(Record, ReadRunTimeline(JournalPath), ReadMachineFacts());
}
