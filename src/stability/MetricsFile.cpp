// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/MetricsFile.h"

#include "load/BlockSeeds.h"
#include "platform/os/WholeFile.h"

#include <QLocale>
#include <QStringList>
#include <utility>

namespace {

// Label values escape a backslash, a double quote and a line break.
QString LabelValue(QString Value) {
    // The backslash must be replaced first. A quote becomes a backslash and a quote, and a later
    // pass over backslashes would double the one just added, which would end the label value
    // early.
    return Value.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'"', QStringLiteral("\\\""))
        .replace(u'\n', QStringLiteral("\\n"));
}

QString Labels(const QList<std::pair<const char*, QString>>& Pairs) {
    QStringList parts;
    for (const auto& [name, value] : Pairs)
        parts << QStringLiteral("%1=\"%2\"").arg(QLatin1String(name), LabelValue(value));
    // Pairs keep the order given, as in {core="0",cpu="4"}. Only values are escaped, so names must
    // be valid label names already.
    return u'{' + parts.join(u',') + u'}';
}

QString Number(double Value) {
    // Gives the fewest digits that read back as the same double, so 0.1 stays "0.1".
    // QString::number uses the C locale, hence a decimal point under any system language.
    return QString::number(Value, 'g', QLocale::FloatingPointShortest);
}

// Collects the lines of the exposition. Family sets the name that the following Sample calls
// write, so it must come first, and all samples of one metric must follow before the next Family,
// as the format wants them in one group.
class TExposition {
public:
    void Family(const char* Name, const char* Type, const char* Help) {
        FName = QLatin1String(Name);
        FLines << QStringLiteral("# HELP %1 %2").arg(FName, QLatin1String(Help))
               << QStringLiteral("# TYPE %1 %2").arg(FName, QLatin1String(Type));
    }
    void Sample(const QString& Labels, const QString& Value) {
        FLines << FName + Labels + u' ' + Value;
    }
    // The format requires a line feed after the last line as well, which join does not add.
    QByteArray Text() const { return (FLines.join(u'\n') + u'\n').toUtf8(); }

private:
    QString FName;
    QStringList FLines;
};

} // namespace

QByteArray MetricsText(const TRunRecord& Record) {
    const QString kind = Record.Settings.KindKey;
    const auto coreLabels = [&](const TCoreResult& Core) {
        return Labels({{"core", QString::number(Core.Core)},
                       {"cpu", QString::number(Core.Cpu)},
                       {"kind", kind}});
    };
    TExposition text;
    text.Family("haldrix_core_wrong_results_total", "counter",
                "Wrong results a core computed in this run.");
    for (const TCoreResult& core : Record.Cores)
        text.Sample(coreLabels(core), QString::number(core.Errors));
    text.Family("haldrix_core_tested_seconds_total", "counter",
                "Seconds a core was under test in this run.");
    for (const TCoreResult& core : Record.Cores)
        text.Sample(coreLabels(core), Number(RoundedSeconds(core.TestedSeconds)));
    text.Family("haldrix_core_outcome", "gauge",
                "1 for the core's current outcome in this run, 0 for the others.");
    // Writes one series for each pair of core and outcome. The cast needs the enum's values to run
    // from 0 to CoreOutcomeCount - 1 without gaps; a value outside that range would leave a core
    // with no series at 1.
    for (const TCoreResult& core : Record.Cores)
        for (int k = 0; k < CoreOutcomeCount; ++k) {
            const auto outcome = TCoreOutcome(k);
            text.Sample(Labels({{"core", QString::number(core.Core)},
                                {"cpu", QString::number(core.Cpu)},
                                {"outcome", OutcomeWord(outcome)}}),
                        core.Outcome == outcome ? QStringLiteral("1") : QStringLiteral("0"));
        }
    text.Family("haldrix_run_outcome", "gauge",
                "1 for the run's current outcome, 0 for the others.");
    for (int k = 0; k < RunOutcomeCount; ++k) {
        const auto outcome = TRunOutcome(k);
        text.Sample(Labels({{"outcome", OutcomeWord(outcome)}}),
                    Record.Outcome == outcome ? QStringLiteral("1") : QStringLiteral("0"));
    }
    // The header lines are inside the condition too, so a run without an end leaves out the whole
    // family instead of reporting a time of zero.
    if (Record.Ended.isValid()) {
        text.Family("haldrix_run_last_end_timestamp_seconds", "gauge",
                    "When the run ended, in seconds since the Unix epoch; absent while it runs.");
        // Dividing as a double keeps the milliseconds: 1500 ms gives 1.5. The empty label string
        // leaves the name without braces.
        text.Sample({}, Number(double(Record.Ended.toMSecsSinceEpoch()) / 1000));
    }
    // The facts are in the labels and the value is a constant 1, since a sample's value can only
    // be a number.
    text.Family("haldrix_run_info", "gauge",
                "The run's program version, load kind, seed, order of turns and background "
                "load.");
    text.Sample(Labels({{"version", Record.Version},
                        {"kind", kind},
                        {"seed", BlockSeeds::Text(Record.Seed)},
                        {"order", OrderWord(Record.Settings.Order)},
                        {"background", BackgroundWord(Record.Settings.Background)}}),
                QStringLiteral("1"));
    return text.Text();
}

void WriteMetricsFile(const TRunRecord& Record, const QString& Path) {
    // The text is complete in memory before the file is touched.
    WriteFileWhole(Path, MetricsText(Record));
}
