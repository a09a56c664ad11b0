// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/RunCommandLine.h"

#include "load/BlockSeeds.h"
#include "load/kinds/LoadKind.h"
#include "load/kinds/MemoryBlock.h"
#include "platform/os/CpuFrequency.h"
#include "platform/os/CpuTopology.h"
#include "platform/os/Processors.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace {

using TMode = TCommandLineRun::TMode;

QString Machine(int ProcessorCount) {
    return ProcessorCount == 1 ? QStringLiteral("(1)")
                               : QStringLiteral("(1-%1)").arg(ProcessorCount);
}

QString NotOnMachine(const QString& Core, int ProcessorCount) {
    return QStringLiteral("core %1 is not on this machine %2").arg(Core, Machine(ProcessorCount));
}

bool IsDigits(const QString& Text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(Text).hasMatch();
}

// A core number of the list, or 0 when it is none of this machine's.
int CoreNumber(const QString& Digits, int ProcessorCount) {
    bool ok = false;
    const qlonglong number = Digits.toLongLong(&ok);
    return ok && number >= 1 && number <= ProcessorCount ? int(number) : 0;
}

std::optional<int> WholeNumber(const QString& Text, int Min, int Max) {
    bool ok = false;
    const qlonglong number = IsDigits(Text) ? Text.toLongLong(&ok) : 0;
    if (!ok || number < Min || number > Max)
        return std::nullopt;
    return int(number);
}

const QString DurationExamples = QStringLiteral("a duration like 90, 90s, 10m, 1h30m or 1.5h");

// Reads "90", "90s", "2m30s", "1h30m" or "1.5h": numbers with the units h, m and s, in that
// order and each once, or one bare number of seconds. Zero is a duration here. It must come to
// whole seconds, few enough to count in milliseconds, as whoever waits for it may.
TParsed<std::chrono::seconds> ReadDuration(const QString& Text) {
    static const QRegularExpression bare(QStringLiteral("^([0-9]+)(?:\\.([0-9]+))?$"));
    static const QRegularExpression units(
        QStringLiteral("^(?:([0-9]+)(?:\\.([0-9]+))?h)?(?:([0-9]+)(?:\\.([0-9]+))?m)?"
                       "(?:([0-9]+)(?:\\.([0-9]+))?s)?$"));
    // The captures of a number's whole and fraction, and the seconds of its unit.
    struct TPart {
        int Whole;
        int Fraction;
        std::int64_t Seconds;
    };
    static constexpr TPart BareParts[] = {{1, 2, 1}};
    static constexpr TPart UnitParts[] = {{1, 2, 3600}, {3, 4, 60}, {5, 6, 1}};

    const QRegularExpressionMatch plain = bare.match(Text);
    const QRegularExpressionMatch match = plain.hasMatch() ? plain : units.match(Text);
    if (Text.isEmpty() || !match.hasMatch())
        return TUsageError{Text + QStringLiteral(" is not ") + DurationExamples};
    const TUsageError notWhole{Text + QStringLiteral(" is not a whole number of seconds")};
    const TUsageError tooLong{Text + QStringLiteral(" is longer than this program can count")};
    const std::int64_t most = std::numeric_limits<std::int64_t>::max() / 1000;
    std::int64_t total = 0;
    for (const TPart& part :
         plain.hasMatch() ? std::span<const TPart>(BareParts) : std::span<const TPart>(UnitParts)) {
        if (!match.hasCaptured(part.Whole))
            continue;
        bool ok = false;
        const qlonglong whole = match.captured(part.Whole).toLongLong(&ok);
        std::int64_t seconds = 0;
        if (!ok || __builtin_mul_overflow(std::int64_t(whole), part.Seconds, &seconds))
            return tooLong;
        // Trailing zeros say nothing. Past four digits no fraction makes whole seconds: without
        // a trailing zero it is odd or no multiple of 5, and 3600 is 2^4 * 3^2 * 5^2.
        QString fraction = match.captured(part.Fraction);
        while (fraction.endsWith(QLatin1Char('0')))
            fraction.chop(1);
        if (fraction.size() > 4)
            return notWhole;
        std::int64_t scale = 1;
        for (qsizetype digit = 0; digit < fraction.size(); ++digit)
            scale *= 10;
        const std::int64_t fractionSeconds = fraction.toLongLong() * part.Seconds;
        if (fractionSeconds % scale != 0)
            return notWhole;
        seconds += fractionSeconds / scale;
        if (seconds > most || total > most - seconds)
            return tooLong;
        total += seconds;
    }
    return std::chrono::seconds(total);
}

QString WholeNumberRange(int Min, int Max) {
    return QStringLiteral("a whole number from %1 to %2").arg(Min).arg(Max);
}

// The help's layout: an option's text from column 24, a line of the synopsis from below the
// "haldrix" of "Usage: ", no line past column 80.
constexpr qsizetype HelpColumn = 24;
constexpr qsizetype UsageColumn = 7;
constexpr qsizetype LineWidth = 80;

// `Words` filled into lines, the first starting at `FirstColumn` and the others at `Indent`.
QStringList Filled(const QStringList& Words, qsizetype FirstColumn, qsizetype Indent) {
    QStringList lines{QString()};
    qsizetype column = FirstColumn;
    for (const QString& word : Words) {
        if (!lines.last().isEmpty() && column + lines.last().size() + 1 + word.size() > LineWidth) {
            lines << word;
            column = Indent;
        } else {
            lines.last() += (lines.last().isEmpty() ? QString() : QStringLiteral(" ")) + word;
        }
    }
    return lines;
}

// The --kind text of --cycle, its kinds those the command line knows.
QString CycleKindHelp() {
    QStringList kinds;
    for (const char* key : EveryKind::Keys)
        kinds << QString::fromUtf8(key);
    kinds.last() = QStringLiteral("or ") + kinds.last() + QStringLiteral(" (the default):");
    const QString text =
        QStringLiteral("The load: ") + kinds.join(QStringLiteral(", ")) +
        QStringLiteral(" every checked kind this machine runs in turn, an equal slice of each "
                       "core's turn each. A kind this machine cannot run does not start; spin "
                       "checks no results, so its run never passes.");
    return Filled(text.split(QLatin1Char(' ')), HelpColumn, HelpColumn).join(QLatin1Char('\n'));
}

// What an option's value is checked against.
struct TContext {
    int ProcessorCount;
    const QStringList& KnownKindKeys;
};

// The run as its options are read, with what the checks across options need of them.
struct TReading {
    const TContext& Context;
    TCommandLineRun Run{};
    QString CoresText{}; // as given, for the refusal of a drill on a core not among them
    bool SecondsGiven = false;
};

// Why a value is refused. An empty reason says only that it is none of what its option allows,
// which the refusal then quotes from the option.
using TRefusal = std::optional<QString>;

TRefusal NotAllowed() {
    return QString();
}

template <int TRunSettings::*Field, int Min, int Max>
TRefusal ReadWhole(const QString& Value, TReading& Reading) {
    const std::optional<int> number = WholeNumber(Value, Min, Max);
    if (!number)
        return NotAllowed();
    Reading.Run.Settings.*Field = *number;
    return std::nullopt;
}

template <int Min, int Max> QString WholeAllowed(const TContext&) {
    return WholeNumberRange(Min, Max);
}

template <QString TCommandLineRun::*Field>
TRefusal ReadText(const QString& Value, TReading& Reading) {
    Reading.Run.*Field = Value;
    return std::nullopt;
}

TRefusal ReadCores(const QString& Value, TReading& Reading) {
    const TParsed<QList<int>> cores = ParseCoreList(Value, Reading.Context.ProcessorCount);
    if (const auto* error = std::get_if<TUsageError>(&cores))
        return error->Message;
    Reading.Run.Settings.Cores = std::get<QList<int>>(cores);
    Reading.CoresText = Value;
    return std::nullopt;
}

template <std::optional<std::chrono::seconds> TCommandLineRun::*Field>
TRefusal ReadDurationInto(const QString& Value, TReading& Reading) {
    const TParsed<std::chrono::seconds> duration = ParseDuration(Value);
    if (const auto* error = std::get_if<TUsageError>(&duration))
        return error->Message;
    Reading.Run.*Field = std::get<std::chrono::seconds>(duration);
    return std::nullopt;
}

QString CoreListAllowed(const TContext& Context) {
    return QStringLiteral("a list of cores like 1,3,5-8 %1").arg(Machine(Context.ProcessorCount));
}

QString DurationAllowed(const TContext&) {
    return DurationExamples;
}

QString FileAllowed(const TContext&) {
    return QStringLiteral("a file name");
}

// The modes an option belongs to, as a set.
constexpr unsigned In(TMode Mode) {
    return 1U << Mode;
}
constexpr unsigned InCycle = In(TCommandLineRun::Cycle);
constexpr unsigned InLoad = In(TCommandLineRun::Load);
constexpr unsigned InSummary = In(TCommandLineRun::Summarize);
constexpr unsigned InHistory = In(TCommandLineRun::History);

// How the help shows an option under a later mode than its first, where it is not "As for" the
// first.
struct TLater {
    TMode Mode = TCommandLineRun::None;
    QLatin1String Hint{}; // empty: the option's own
    QString Help{};
};

// An option as the checks, the run and the help all know it.
struct TOption {
    QLatin1String Name;
    TMode Starts = TCommandLineRun::None; // the mode that this option chooses, if any
    unsigned Modes = 0;
    QLatin1String Hint{};      // its value as the help names it; empty: it takes none
    QLatin1String InsteadOf{}; // the option that the synopsis offers it as the alternative to
    // Under its first mode: a line each, the first beside the option.
    QString Help;
    TLater Later{};
    TLater AlsoLater{};                            // a second later mode with a text of its own
    QString (*Allowed)(const TContext&) = nullptr; // what its value may be
    // Reads its value into the run; null for --cycle, which its name alone says.
    TRefusal (*Set)(const QString& Value, TReading& Reading) = nullptr;
};

// The modes come in the help's order, each before its options; a mode's options in its order.
const TOption Options[] = {
    {.Name = QLatin1String("--cycle"),
     .Starts = TCommandLineRun::Cycle,
     .Modes = InCycle,
     .Help = QStringLiteral("Tests the cores one at a time for wrong results.")},
    {.Name = QLatin1String("--load"),
     .Starts = TCommandLineRun::Load,
     .Modes = InLoad,
     .Hint = QLatin1String("LIST"),
     .Help = QStringLiteral("Loads the cores of LIST, like 1,3,5-8 or all, until\n"
                            "Ctrl+C."),
     .Allowed = CoreListAllowed,
     .Set = ReadCores},
    {.Name = QLatin1String("--summarize"),
     .Starts = TCommandLineRun::Summarize,
     .Modes = InSummary,
     .Hint = QLatin1String("DIR"),
     .Help = QStringLiteral("Tabulates the reports (*.json) in DIR, a host a row and\n"
                            "a core a column."),
     .Allowed = [](const TContext&) { return QStringLiteral("a folder of reports"); },
     .Set = ReadText<&TCommandLineRun::SummaryFolder>},
    {.Name = QLatin1String("--history"),
     .Starts = TCommandLineRun::History,
     .Modes = InHistory,
     .Help = QStringLiteral("Lists the runs whose journals are kept and ranks their\n"
                            "cores, worst first.")},
    {.Name = QLatin1String("--kind"),
     .Modes = InCycle | InLoad,
     .Hint = QLatin1String("K"),
     .Help = CycleKindHelp(),
     .Later = {TCommandLineRun::Load,
               {},
               QStringLiteral("As for --cycle, but spin is the default; all moves on\n"
                              "to the next kind every 20 s.")},
     .Allowed =
         [](const TContext& Context) {
             return QStringLiteral("one of ") + Context.KnownKindKeys.join(QStringLiteral(", "));
         },
     .Set = [](const QString& Value, TReading& Reading) -> TRefusal {
         if (!Reading.Context.KnownKindKeys.contains(Value))
             return NotAllowed();
         Reading.Run.Settings.KindKey = Value;
         return std::nullopt;
     }},
    {.Name = QLatin1String("--seconds"),
     .Modes = InCycle,
     .Hint = QLatin1String("N"),
     .Help = QStringLiteral("Seconds per core's turn, %1 to %2 (default %3).")
                 .arg(RunLimits::MinCommandLineSecondsPerCore)
                 .arg(RunLimits::MaxSecondsPerCore)
                 .arg(RunLimits::DefaultSecondsPerCore),
     .Allowed = WholeAllowed<RunLimits::MinCommandLineSecondsPerCore, RunLimits::MaxSecondsPerCore>,
     .Set =
         [](const QString& Value, TReading& Reading) {
             Reading.SecondsGiven = true;
             return ReadWhole<&TRunSettings::SecondsPerCore,
                              RunLimits::MinCommandLineSecondsPerCore,
                              RunLimits::MaxSecondsPerCore>(Value, Reading);
         }},
    {.Name = QLatin1String("--rounds"),
     .Modes = InCycle,
     .Hint = QLatin1String("N"),
     .Help = QStringLiteral("Rounds over all the cores, %1 to %2 (default %3).")
                 .arg(RunLimits::MinRounds)
                 .arg(RunLimits::MaxRounds)
                 .arg(RunLimits::DefaultRounds),
     .Allowed = WholeAllowed<RunLimits::MinRounds, RunLimits::MaxRounds>,
     .Set = ReadWhole<&TRunSettings::Rounds, RunLimits::MinRounds, RunLimits::MaxRounds>},
    {.Name = QLatin1String("--cores"),
     .Modes = InCycle,
     .Hint = QLatin1String("LIST"),
     .Help = QStringLiteral("The cores to test, like 1,3,5-8, counted from 1, or all\n"
                            "(the default)."),
     .Allowed = CoreListAllowed,
     .Set = ReadCores},
    {.Name = QLatin1String("--stop-on-error"),
     .Modes = InCycle,
     .Help = QStringLiteral("Ends the run at the first wrong result."),
     .Set = [](const QString&, TReading& Reading) -> TRefusal {
         Reading.Run.Settings.StopOnError = true;
         return std::nullopt;
     }},
    {.Name = QLatin1String("--report"),
     .Modes = InCycle | InLoad,
     .Hint = QLatin1String("FILE"),
     .Help = QStringLiteral("Writes the run's report to FILE (.json, .csv or\n"
                            ".html, a page with charts)."),
     .Allowed = FileAllowed,
     .Set = ReadText<&TCommandLineRun::ReportPath>},
    {.Name = QLatin1String("--metrics"),
     .Modes = InCycle | InLoad,
     .Hint = QLatin1String("FILE"),
     .Help = QStringLiteral("Keeps FILE in Prometheus's text format, rewritten\n"
                            "atomically after every turn, for node_exporter's\n"
                            "textfile collector."),
     .Allowed = FileAllowed,
     .Set = ReadText<&TCommandLineRun::MetricsPath>},
    {.Name = QLatin1String("--budget"),
     .Modes = InCycle,
     .Hint = QLatin1String("DURATION"),
     .InsteadOf = QLatin1String("--seconds"),
     .Help = QStringLiteral("The run's time, like 90, 90s, 10m, 1h30m or 1.5h, split\n"
                            "evenly over the cores and rounds (not with --seconds);\n"
                            "the goldens' agreement comes on top."),
     .Allowed = DurationAllowed,
     .Set = ReadDurationInto<&TCommandLineRun::Budget>},
    {.Name = QLatin1String("--for"),
     .Modes = InLoad,
     .Hint = QLatin1String("DURATION"),
     .Help = QStringLiteral("Stops after DURATION, like 90, 90s, 10m, 1h30m or 1.5h."),
     .Allowed = DurationAllowed,
     .Set = ReadDurationInto<&TCommandLineRun::For>},
    {.Name = QLatin1String("--drill-error"),
     .Modes = InCycle | InLoad,
     .Hint = QLatin1String("CORE"),
     .Help = QStringLiteral("Corrupts one block of CORE in its first turn, to show\n"
                            "the whole error path."),
     .Allowed =
         [](const TContext& Context) {
             return QStringLiteral("a core number %1").arg(Machine(Context.ProcessorCount));
         },
     .Set = [](const QString& Value, TReading& Reading) -> TRefusal {
         if (!IsDigits(Value))
             return NotAllowed();
         const int core = CoreNumber(Value, Reading.Context.ProcessorCount);
         if (core == 0)
             return NotOnMachine(Value, Reading.Context.ProcessorCount);
         Reading.Run.DrillCore = core;
         return std::nullopt;
     }},
    {.Name = QLatin1String("--seed"),
     .Modes = InCycle | InLoad,
     .Hint = QLatin1String("HEX"),
     .Help = QStringLiteral("Replays a run with the seed it printed: the same\n"
                            "settings then compute exactly the same blocks."),
     .Allowed =
         [](const TContext&) {
             return QStringLiteral("up to 16 hexadecimal digits, as a run prints its seed");
         },
     .Set = [](const QString& Value, TReading& Reading) -> TRefusal {
         Reading.Run.Settings.Seed = BlockSeeds::FromText(Value);
         return Reading.Run.Settings.Seed ? std::nullopt : NotAllowed();
     }},
    {.Name = QLatin1String("--format"),
     .Modes = InCycle | InLoad | InSummary | InHistory,
     .Hint = QLatin1String("text|json"),
     .Help = QStringLiteral("json: one JSON object per event on standard output,\n"
                            "the journal's lines (docs/schema/event.schema.json);\n"
                            "the lines for people go to standard error."),
     .Later = {TCommandLineRun::Summarize, QLatin1String("text|csv"),
               QStringLiteral("The table as text (default) or CSV.")},
     .AlsoLater = {TCommandLineRun::History, QLatin1String("json|csv"),
                   QStringLiteral("Tables as text (default); json: the runs and the\n"
                                  "ranking; csv: the ranking alone.")},
     .Allowed =
         [](const TContext&) {
             return QStringLiteral("text or json, text or csv with --summarize, text, json or "
                                   "csv with --history");
         },
     .Set = [](const QString& Value, TReading& Reading) -> TRefusal {
         const TMode mode = Reading.Run.Mode;
         const bool json = mode != TCommandLineRun::Summarize;
         const bool csv = mode == TCommandLineRun::Summarize || mode == TCommandLineRun::History;
         if (Value == QLatin1String("text"))
             Reading.Run.Format = TCommandLineRun::Text;
         else if (json && Value == QLatin1String("json"))
             Reading.Run.Format = TCommandLineRun::Json;
         else if (csv && Value == QLatin1String("csv"))
             Reading.Run.Format = TCommandLineRun::Csv;
         else
             return Value + (!json  ? QStringLiteral(" is not text or csv")
                             : !csv ? QStringLiteral(" is not text or json")
                                    : QStringLiteral(" is not text, json or csv"));
         return std::nullopt;
     }},
    {.Name = QLatin1String("--threads"),
     .Modes = InCycle,
     .Hint = QLatin1String("1|2"),
     .Help = QStringLiteral("2 loads both hardware threads of a physical core in\n"
                            "its turn, each checked on its own, and goes by\n"
                            "physical core (default 1)."),
     .Allowed = [](const TContext&) { return QStringLiteral("1 or 2"); },
     .Set = ReadWhole<&TRunSettings::ThreadsPerCore, 1, 2>},
    {.Name = QLatin1String("--idle"),
     .Modes = InCycle,
     .Hint = QLatin1String("DURATION"),
     .Help = QStringLiteral("Leaves every core parked for DURATION after each turn,\n"
                            "0 to %1 s (default 0).")
                 .arg(RunLimits::MaxIdleSeconds),
     .Allowed =
         [](const TContext&) {
             return QStringLiteral("a duration from 0 to %1 s, like 30, 90s or 2m30s")
                 .arg(RunLimits::MaxIdleSeconds);
         },
     .Set = [](const QString& Value, TReading& Reading) -> TRefusal {
         const TParsed<std::chrono::seconds> idle = ReadDuration(Value);
         if (const auto* error = std::get_if<TUsageError>(&idle))
             return error->Message;
         const std::int64_t seconds = std::get<std::chrono::seconds>(idle).count();
         if (seconds > RunLimits::MaxIdleSeconds)
             return NotAllowed();
         Reading.Run.Settings.IdleSeconds = int(seconds);
         return std::nullopt;
     }},
    {.Name = QLatin1String("--pattern"),
     .Modes = InCycle | InLoad,
     .Hint = QLatin1String("P"),
     .Help = QStringLiteral("steady (the default) loads without a pause; bursts\n"
                            "alternates load and rest spans drawn from the seed,\n"
                            "5 ms to 2 s of load, 1 ms to 1 s of rest; hops moves\n"
                            "the load from core to core every 2 ms to 1 s, over\n"
                            "every ordered pair of them in turn."),
     .Allowed = [](const TContext&) { return QStringLiteral("steady, bursts or hops"); },
     .Set = [](const QString& Value, TReading& Reading) -> TRefusal {
         const std::optional<TLoadPattern> pattern = PatternFromWord(Value);
         if (!pattern)
             return NotAllowed();
         Reading.Run.Settings.Pattern = *pattern;
         return std::nullopt;
     }},
    {.Name = QLatin1String("--order"),
     .Modes = InCycle,
     .Hint = QLatin1String("O"),
     .Help = QStringLiteral("The order of a round's turns: ascending (the default);\n"
                            "spread alternates between last-level caches; random\n"
                            "shuffles each round from the seed."),
     .Allowed = [](const TContext&) { return QStringLiteral("ascending, spread or random"); },
     .Set = [](const QString& Value, TReading& Reading) -> TRefusal {
         const std::optional<TTurnOrder> order = OrderFromWord(Value);
         if (!order)
             return NotAllowed();
         Reading.Run.Settings.Order = *order;
         return std::nullopt;
     }},
    {.Name = QLatin1String("--memory"),
     .Modes = InCycle | InLoad,
     .Hint = QLatin1String("SIZE"),
     .Help = QStringLiteral("The memory kind's buffer, like 256M or 1G (default:\n"
                            "the smaller of 1G and a quarter of the memory\n"
                            "available)."),
     .Allowed =
         [](const TContext&) {
             return QStringLiteral("a size of at least 1M in K, M, G or T, like 256M or 1G");
         },
     .Set = [](const QString& Value, TReading& Reading) -> TRefusal {
         const std::optional<std::uint64_t> bytes = MemoryBlock::ParseSize(Value);
         if (!bytes)
             return NotAllowed();
         Reading.Run.Settings.MemoryBytes = *bytes;
         return std::nullopt;
     }},
    {.Name = QLatin1String("--background"),
     .Modes = InCycle,
     .Hint = QLatin1String("B"),
     .Help = QStringLiteral("What the other cores compute while a core is under\n"
                            "test: none (the default); light, a quarter of their\n"
                            "time in spans of 5 to 20 ms; bursts, spans of their\n"
                            "own drawn from the seed; full, all of it."),
     .Allowed = [](const TContext&) { return QStringLiteral("none, light, bursts or full"); },
     .Set = [](const QString& Value, TReading& Reading) -> TRefusal {
         const std::optional<TBackgroundLoad> background = BackgroundFromWord(Value);
         if (!background)
             return NotAllowed();
         Reading.Run.Settings.Background = *background;
         return std::nullopt;
     }},
    {.Name = QLatin1String("--background-cores"),
     .Modes = InCycle,
     .Hint = QLatin1String("LIST"),
     .Help = QStringLiteral("The cores that carry the background load, like 1,3,5-8\n"
                            "or all (default: the tested ones)."),
     .Allowed = CoreListAllowed,
     .Set = [](const QString& Value, TReading& Reading) -> TRefusal {
         const TParsed<QList<int>> cores = ParseCoreList(Value, Reading.Context.ProcessorCount);
         if (const auto* error = std::get_if<TUsageError>(&cores))
             return error->Message;
         Reading.Run.Settings.BackgroundCores = std::get<QList<int>>(cores);
         return std::nullopt;
     }},
    {.Name = QLatin1String("--all-at-once"),
     .Modes = InCycle,
     .Help = QStringLiteral("Loads every chosen core together in each round, each\n"
                            "checked on its own: a round takes one turn's seconds."),
     .Set = [](const QString&, TReading& Reading) -> TRefusal {
         Reading.Run.Settings.AllAtOnce = true;
         return std::nullopt;
     }},
    {.Name = QLatin1String("--vary-frequency"),
     .Modes = InCycle,
     .Help = QStringLiteral("Steps each turn's cores through their frequency limits\n"
                            "(highest, lowest and between, in an order drawn from\n"
                            "the seed), and puts them back after; needs cpufreq\n"
                            "and root."),
     .Set = [](const QString&, TReading& Reading) -> TRefusal {
         Reading.Run.Settings.VaryFrequency = true;
         return std::nullopt;
     }},
    {.Name = QLatin1String("--retest"),
     .Modes = InCycle,
     .Hint = QLatin1String("N"),
     .Help = QStringLiteral("Computes a wrong block again N times on its core, 0 to\n"
                            "%1 (default %2), then once on another core.")
                 .arg(RunLimits::MaxRetests)
                 .arg(RunLimits::DefaultRetests),
     .Allowed = WholeAllowed<0, RunLimits::MaxRetests>,
     .Set = ReadWhole<&TRunSettings::Retests, 0, RunLimits::MaxRetests>},
};

const TOption* FindOption(const QString& Name) {
    for (const TOption& option : Options)
        if (Name == option.Name)
            return &option;
    return nullptr;
}

// An option of `Mode`, other than the mode itself.
bool Under(const TOption& Option, TMode Mode) {
    return Option.Starts == TCommandLineRun::None && (Option.Modes & In(Mode)) != 0;
}

// The option that chooses `Mode`; none for None.
QLatin1String ModeName(TMode Mode) {
    for (const TOption& option : Options)
        if (option.Starts != TCommandLineRun::None && option.Starts == Mode)
            return option.Name;
    return {};
}

// "only with --cycle", "only with --cycle or --load".
QString ModeNeeded(unsigned Modes) {
    QStringList names;
    for (const TOption& option : Options)
        if (option.Starts != TCommandLineRun::None && (Modes & In(option.Starts)) != 0)
            names << option.Name;
    const QString last = names.takeLast();
    return QStringLiteral("only with ") +
           (names.isEmpty() ? last
                            : names.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last);
}

// The first mode in the help that an option is shown under, where its text is.
TMode FirstMode(const TOption& Option) {
    for (const TOption& mode : Options)
        if (mode.Starts != TCommandLineRun::None && Under(Option, mode.Starts))
            return mode.Starts;
    return Option.Starts;
}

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
    const QLatin1String hint = later && !later->Hint.isEmpty() ? later->Hint : Option.Hint;
    return hint.isEmpty() ? QString(Option.Name) : Option.Name + QLatin1Char(' ') + hint;
}

QString HelpUnder(const TOption& Option, TMode Mode) {
    const TMode first = FirstMode(Option);
    if (first == Mode)
        return Option.Help;
    if (const TLater* later = LaterUnder(Option, Mode))
        return later->Help;
    return QStringLiteral("As for %1.").arg(ModeName(first));
}

// One entry of the help: the option from `Column`, its text from HelpColumn.
QString HelpEntry(qsizetype Column, const QString& Shown, const QString& Text) {
    const QString indent = QLatin1Char('\n') + QString(HelpColumn, QLatin1Char(' '));
    return (QString(Column, QLatin1Char(' ')) + Shown).leftJustified(HelpColumn) +
           QString(Text).replace(QLatin1Char('\n'), indent) + QLatin1Char('\n');
}

// An argument as given: a known option with its value, or a stranger (`Option` null), which
// may be one of the window's.
struct TGiven {
    const TOption* Option = nullptr;
    QString Text;
    bool Window = false;
};

// The arguments that Qt's window reads (qt6options(7)), with one dash or two; Value: it takes
// one, after "=" or as the next argument. Without a mode they are the window's to read.
struct TWindowArgument {
    QLatin1String Name;
    bool Value;
};
constexpr TWindowArgument WindowArguments[] = {
    {QLatin1String("style"), true},
    {QLatin1String("stylesheet"), true},
    {QLatin1String("widgetcount"), false},
    {QLatin1String("reverse"), false},
    {QLatin1String("qmljsdebugger"), true},
    {QLatin1String("platform"), true},
    {QLatin1String("platformpluginpath"), true},
    {QLatin1String("platformtheme"), true},
    {QLatin1String("plugin"), true},
    {QLatin1String("qwindowgeometry"), true},
    {QLatin1String("qwindowicon"), true},
    {QLatin1String("qwindowtitle"), true},
    {QLatin1String("session"), true},
    {QLatin1String("display"), true},
    {QLatin1String("geometry"), true},
    {QLatin1String("dialogs"), true},
    {QLatin1String("fontengine"), true},
};

const TWindowArgument* FindWindowArgument(const QString& Argument) {
    QStringView name(Argument);
    if (name.startsWith(QLatin1String("--")))
        name = name.mid(2);
    else if (name.startsWith(QLatin1Char('-')))
        name = name.mid(1);
    else
        return nullptr;
    name = name.left(name.indexOf(QLatin1Char('=')));
    for (const TWindowArgument& argument : WindowArguments)
        if (name == argument.Name)
            return &argument;
    return nullptr;
}

// The steps from one text to the other, a swap of neighbours counting as one.
qsizetype EditDistance(QStringView A, QStringView B) {
    std::vector<std::vector<qsizetype>> d(size_t(A.size()) + 1,
                                          std::vector<qsizetype>(size_t(B.size()) + 1));
    for (qsizetype i = 0; i <= A.size(); ++i)
        for (qsizetype j = 0; j <= B.size(); ++j) {
            qsizetype& here = d[size_t(i)][size_t(j)];
            if (i == 0 || j == 0) {
                here = i + j;
                continue;
            }
            here = std::min({d[size_t(i - 1)][size_t(j)] + 1, d[size_t(i)][size_t(j - 1)] + 1,
                             d[size_t(i - 1)][size_t(j - 1)] + (A[i - 1] == B[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && A[i - 1] == B[j - 2] && A[i - 2] == B[j - 1])
                here = std::min(here, d[size_t(i - 2)][size_t(j - 2)] + 1);
        }
    return d.back().back();
}

TUsageError Refuse(const QString& Argument, const QString& Why) {
    return {Argument + QStringLiteral(": ") + Why};
}

// Splits the arguments into options with their values and strangers; refuses a value missing,
// one given to a switch, and an option given twice.
TParsed<QList<TGiven>> Gather(const QStringList& Arguments, const TContext& Context) {
    QList<TGiven> given;
    for (qsizetype i = 1; i < Arguments.size(); ++i) {
        const QString& argument = Arguments[i];
        const qsizetype equals = argument.startsWith(QLatin1String("--"))
                                     ? argument.indexOf(QLatin1Char('='))
                                     : qsizetype(-1);
        const TOption* option = FindOption(equals < 0 ? argument : argument.left(equals));
        if (option == nullptr) {
            const TWindowArgument* window = FindWindowArgument(argument);
            given.append({nullptr, argument, window != nullptr});
            // Its value is no argument of its own, "-platform offscreen" no stray "offscreen".
            if (window != nullptr && window->Value && !argument.contains(QLatin1Char('=')) &&
                i + 1 < Arguments.size() && FindOption(Arguments[i + 1]) == nullptr)
                given.last().Text += QLatin1Char(' ') + Arguments[++i];
            continue;
        }
        for (const TGiven& earlier : given)
            if (earlier.Option == option)
                return Refuse(option->Name, QStringLiteral("given twice"));
        const bool takesValue = !option->Hint.isEmpty();
        QString value;
        if (!takesValue) {
            if (equals >= 0)
                return Refuse(option->Name, QStringLiteral("takes no value"));
        } else if (equals >= 0) {
            value = argument.mid(equals + 1);
        } else if (i + 1 < Arguments.size() && !Arguments[i + 1].startsWith(QLatin1String("--"))) {
            value = Arguments[++i];
        }
        if (takesValue && value.isEmpty())
            return Refuse(option->Name,
                          QStringLiteral("needs a value, ") + option->Allowed(Context));
        given.append({option, value});
    }
    return given;
}

// "unknown option --cylce; did you mean --cycle?", "unexpected argument file.txt".
TUsageError Stranger(const QString& Argument) {
    if (!Argument.startsWith(QLatin1Char('-')))
        return {QStringLiteral("unexpected argument %1 (see --help)").arg(Argument)};
    const QString name = Argument.left(Argument.indexOf(QLatin1Char('=')));
    const TOption* nearest = nullptr;
    qsizetype distance = 3; // farther off is no slip of the fingers
    for (const TOption& option : Options)
        if (const qsizetype d = EditDistance(name, QString(option.Name)); d < distance) {
            distance = d;
            nearest = &option;
        }
    return {QStringLiteral("unknown option %1").arg(name) +
            (nearest != nullptr ? QStringLiteral("; did you mean %1?").arg(nearest->Name)
                                : QStringLiteral(" (see --help)"))};
}

// Why --threads 2 would load no second thread on the cores of `Reading`: empty where one of
// them shares its physical core with another CPU of this machine, as the run's plan groups them.
QString NoSecondThread(const TReading& Reading, const QString& SysfsRoot) {
    const std::vector<int> cpus = Processors::CpuIds();
    const TCpuTopology topology(cpus, SysfsRoot);
    const std::vector<std::vector<int>> groups = topology.ByPhysicalCore();
    QList<int> cores = Reading.Run.Settings.Cores;
    if (cores.isEmpty())
        for (int core = 1; core <= Reading.Context.ProcessorCount; ++core)
            cores << core;
    bool known = true;
    for (const int core : cores) {
        const TCpuPlace* place =
            size_t(core) <= cpus.size() ? topology.Find(cpus[size_t(core - 1)]) : nullptr;
        // A core of no CPU known here is not refused on a guess.
        if (place == nullptr || groups[size_t(place->PhysicalCore - 1)].size() > 1)
            return {};
        known = known && place->Known;
    }
    if (!known)
        return QStringLiteral("2 needs to know which hardware threads share a physical core, but "
                              "the kernel does not tell");
    const QString but = QStringLiteral("2 needs a physical core with two hardware threads, but ");
    return but + (Reading.CoresText.isEmpty()
                      ? QStringLiteral("each physical core here has one that Haldrix may use")
                      : QStringLiteral("the physical core of each of --cores %1 has one that "
                                       "Haldrix may use")
                            .arg(Reading.CoresText));
}

// Why the frequency of the cores of `Reading` cannot be stepped: the first core's reason.
QString NoFrequencySteps(const TReading& Reading, const QString& SysfsRoot) {
    const std::vector<int> cpus = Processors::CpuIds();
    QList<int> cores = Reading.Run.Settings.Cores;
    if (cores.isEmpty())
        for (int core = 1; core <= Reading.Context.ProcessorCount; ++core)
            cores << core;
    std::vector<int> chosen;
    for (const int core : cores)
        if (size_t(core) <= cpus.size())
            chosen.push_back(cpus[size_t(core - 1)]);
    return CpuFrequency::Unsettable(chosen, SysfsRoot);
}

// Every core gets the same whole seconds in each round, at least the shortest turn; what the
// division leaves over is not spent. All at once, a round is a single turn.
std::optional<TUsageError> SplitBudget(int ProcessorCount, TCommandLineRun& Run) {
    const qint64 cores = Run.Settings.Cores.isEmpty() ? ProcessorCount : Run.Settings.Cores.size();
    const qint64 turns = (Run.Settings.AllAtOnce ? 1 : cores) * Run.Settings.Rounds;
    const qint64 seconds = Run.Budget->count() / turns;
    const QString budget = QStringLiteral("--budget");
    if (seconds < RunLimits::MinCommandLineSecondsPerCore)
        return Refuse(budget, QStringLiteral("%1 s cannot give each of %2 turns (cores times "
                                             "rounds) %3 s; give at least %4 s")
                                  .arg(Run.Budget->count())
                                  .arg(turns)
                                  .arg(RunLimits::MinCommandLineSecondsPerCore)
                                  .arg(turns * RunLimits::MinCommandLineSecondsPerCore));
    if (seconds > RunLimits::MaxSecondsPerCore)
        return Refuse(budget, QStringLiteral("%1 s gives each of %2 turns (cores times rounds) "
                                             "more than %3 s; give more rounds")
                                  .arg(Run.Budget->count())
                                  .arg(turns)
                                  .arg(RunLimits::MaxSecondsPerCore));
    Run.Settings.SecondsPerCore = int(seconds);
    return std::nullopt;
}

} // namespace

TParsed<TCommandLineRun> ParseRunCommandLine(const QStringList& Arguments, int ProcessorCount,
                                             const QStringList& KnownKindKeys,
                                             const QString& SysfsRoot) {
    const TContext context{ProcessorCount, KnownKindKeys};
    const TParsed<QList<TGiven>> gathered = Gather(Arguments, context);
    if (const auto* error = std::get_if<TUsageError>(&gathered))
        return *error;
    const QList<TGiven>& given = std::get<QList<TGiven>>(gathered);

    TReading reading{.Context = context};
    TCommandLineRun& run = reading.Run;
    for (const TGiven& argument : given) {
        if (argument.Option == nullptr || argument.Option->Starts == TCommandLineRun::None)
            continue;
        if (run.Mode != TCommandLineRun::None)
            return Refuse(argument.Option->Name,
                          QStringLiteral("cannot go with %1; run one mode at a time")
                              .arg(ModeName(run.Mode)));
        run.Mode = argument.Option->Starts;
    }

    const QString modeName = ModeName(run.Mode);
    for (const TGiven& argument : given) {
        if (argument.Option == nullptr) {
            if (run.Mode != TCommandLineRun::None)
                return Refuse(argument.Text.section(QLatin1Char(' '), 0, 0),
                              QStringLiteral("not an option of %1 (see --help)").arg(modeName));
            // The window would open and say nothing of a misspelt mode.
            if (!argument.Window)
                return Stranger(argument.Text);
            continue;
        }
        const TOption& option = *argument.Option;
        if ((option.Modes & In(run.Mode)) == 0)
            return Refuse(option.Name, run.Mode == TCommandLineRun::None
                                           ? ModeNeeded(option.Modes)
                                           : ModeNeeded(option.Modes) +
                                                 QStringLiteral(", not with ") + modeName);
        if (option.Set == nullptr)
            continue;
        if (const TRefusal refusal = option.Set(argument.Text, reading))
            return Refuse(option.Name,
                          refusal->isEmpty()
                              ? argument.Text + QStringLiteral(" is not ") + option.Allowed(context)
                              : *refusal);
    }

    if (run.Budget) {
        if (reading.SecondsGiven)
            return Refuse(QStringLiteral("--budget"),
                          QStringLiteral("cannot go with --seconds; the budget sets the seconds "
                                         "per core"));
        if (const auto error = SplitBudget(ProcessorCount, run))
            return *error;
    }

    // The run would say "both threads of each physical core", and its report "threads": 2, of
    // a turn that loads one.
    if (run.Settings.ThreadsPerCore == 2)
        if (const QString why = NoSecondThread(reading, SysfsRoot); !why.isEmpty())
            return Refuse(QStringLiteral("--threads"), why);

    if (run.Settings.VaryFrequency)
        if (const QString why = NoFrequencySteps(reading, SysfsRoot); !why.isEmpty())
            return Refuse(QStringLiteral("--vary-frequency"), why);

    // The report would replace the metrics at the end, or the metrics the report.
    const auto place = [](const QString& Path) {
        return QDir::cleanPath(QFileInfo(Path).absoluteFilePath());
    };
    if (!run.ReportPath.isEmpty() && !run.MetricsPath.isEmpty() &&
        place(run.ReportPath) == place(run.MetricsPath))
        return Refuse(QStringLiteral("--metrics"),
                      QStringLiteral("%1 is the file of --report too; give each its own")
                          .arg(run.MetricsPath));

    // A drill on a core the run never loads would show nothing of the error path.
    const QList<int>& cores = run.Settings.Cores;
    if (run.DrillCore && !cores.isEmpty() && !cores.contains(*run.DrillCore))
        return Refuse(QStringLiteral("--drill-error"),
                      QStringLiteral("core %1 is not among the cores tested (%2)")
                          .arg(*run.DrillCore)
                          .arg(reading.CoresText));
    return run;
}

TParsed<QList<int>> ParseCoreList(const QString& Text, int ProcessorCount) {
    static const QRegularExpression item(QStringLiteral("^([0-9]+)(?:-([0-9]+))?$"));
    const TUsageError notAList{Text + QStringLiteral(" is not a list of cores like 1,3,5-8")};
    if (Text.isEmpty())
        return TUsageError{QStringLiteral("the list of cores is empty; give one like 1,3,5-8")};
    if (Text == QLatin1String("all")) {
        QList<int> every;
        for (int core = 1; core <= ProcessorCount; ++core)
            every.append(core);
        return every;
    }
    std::vector<bool> listed(size_t(std::max(ProcessorCount, 0)) + 1, false);
    for (const QString& part : Text.split(QLatin1Char(','))) {
        const QRegularExpressionMatch match = item.match(part);
        if (!match.hasMatch())
            return notAList;
        const QString firstText = match.captured(1);
        const QString lastText = match.hasCaptured(2) ? match.captured(2) : firstText;
        // Checked against the machine before the range is walked, so "1-2000000000" costs
        // nothing.
        const int first = CoreNumber(firstText, ProcessorCount);
        if (first == 0)
            return TUsageError{NotOnMachine(firstText, ProcessorCount)};
        const int last = CoreNumber(lastText, ProcessorCount);
        if (last == 0)
            return TUsageError{NotOnMachine(lastText, ProcessorCount)};
        if (last < first)
            return TUsageError{
                QStringLiteral("%1 runs backwards; write %2-%3").arg(part, lastText, firstText)};
        for (int core = first; core <= last; ++core)
            listed[size_t(core)] = true;
    }
    QList<int> cores;
    for (int core = 1; core <= ProcessorCount; ++core)
        if (listed[size_t(core)])
            cores.append(core);
    return cores;
}

TParsed<std::chrono::seconds> ParseDuration(const QString& Text) {
    const TParsed<std::chrono::seconds> duration = ReadDuration(Text);
    const auto* seconds = std::get_if<std::chrono::seconds>(&duration);
    if (seconds != nullptr && seconds->count() == 0)
        return TUsageError{Text + QStringLiteral(" is no time at all; give a duration above zero")};
    return duration;
}

QString DefaultKindKey(TCommandLineRun::TMode Mode) {
    return Mode == TCommandLineRun::Cycle ? QString::fromUtf8(DefaultCheckedKind().Key)
                                          : QStringLiteral("spin");
}

QString RunCommandLineSynopsis() {
    const QString program = QStringLiteral("haldrix ");
    // A mode's options go on below the mode.
    const qsizetype indent = UsageColumn + program.size();
    QString synopsis;
    for (const TOption& mode : Options) {
        if (mode.Starts == TCommandLineRun::None)
            continue;
        QStringList items{program + Shown(mode, mode.Starts)};
        for (const TOption& option : Options) {
            if (!Under(option, mode.Starts) || !option.InsteadOf.isEmpty())
                continue;
            QString item = Shown(option, mode.Starts);
            for (const TOption& other : Options)
                if (other.InsteadOf == option.Name && Under(other, mode.Starts))
                    item += QStringLiteral(" | ") + Shown(other, mode.Starts);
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
    for (const TOption& mode : Options) {
        if (mode.Starts == TCommandLineRun::None)
            continue;
        help += HelpEntry(2, Shown(mode, mode.Starts), mode.Help);
        for (const TOption& option : Options)
            if (Under(option, mode.Starts))
                help += HelpEntry(4, Shown(option, mode.Starts), HelpUnder(option, mode.Starts));
    }
    return help + QStringLiteral(R"(
--cycle and --load print one line per event; Ctrl+C, SIGTERM, SIGHUP and a
closed standard output end them cleanly. Exit status:
  0 every tested core passed
  1 a wrong result or a machine check on a core (--summarize: in any report)
  2 bad usage or an unreadable report
  3 the run could not start
  4 it ended before every core was tested: stopped, a core short of its
    processor, or a journal, report or metrics file that failed on the way
)");
}
