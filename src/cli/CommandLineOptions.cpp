// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CommandLineOptions.h"

#include "cli/CommandLineHelp.h"
#include "cli/CommandLineValues.h"
#include "load/BlockSeeds.h"
#include "load/kinds/LoadKind.h"
#include "load/kinds/MemoryBlock.h"

#include <cstdint>

namespace RunOptions {

namespace {

using namespace CommandLineValues;
using namespace HelpLayout;

// The --kind text of --cycle, its kinds those the command line knows.
QString CycleKindHelp() {
    // Built from the key list so that a new kind shows up in the help without an edit here.
    QStringList kinds;
    for (const char* key : EveryKind::Keys)
        kinds << QString::fromUtf8(key);
    // Changed before the join, so the "or" and the default note go to whichever key stands last in
    // EveryKind::Keys. Reordering the keys moves the note, and the list must hold at least one key
    // for last() to be valid.
    kinds.last() = QStringLiteral("or ") + kinds.last() + QStringLiteral(" (the default):");
    const QString text =
        QStringLiteral("The load: ") + kinds.join(QStringLiteral(", ")) +
        QStringLiteral(" every checked kind this machine runs in turn, an equal slice of each "
                       "core's turn each. A kind this machine cannot run does not start; spin "
                       "checks no results, so its run never passes.");
    // Both columns are HelpColumn because HelpEntry sets the first line beside the option and
    // indents the rest. The line breaks put in here are the ones it later widens with that indent.
    return Filled(text.split(QLatin1Char(' ')), HelpColumn, HelpColumn).join(QLatin1Char('\n'));
}

// A refusal with an empty reason, which is not the same as std::nullopt: the empty string is still
// a value in the optional and so refuses, while nullopt says the value was taken.
TRefusal NotAllowed() {
    return QString();
}

// The field and its bounds are template arguments, so each use is a plain function that fits the
// Set pointer of TOption, with no captured state. A refused value leaves the field as it was.
template <int TRunSettings::*Field, int Min, int Max>
TRefusal ReadWhole(const QString& Value, TReading& Reading) {
    // Only digits count, and both bounds are included: with 1 and 2 as bounds, "2" is read, while
    // "3", "+2", "2.0" and an empty text are refused.
    const std::optional<int> number = WholeNumber(Value, Min, Max);
    if (!number)
        return NotAllowed();
    Reading.Run.Settings.*Field = *number;
    return std::nullopt;
}

// Words the range for the refusal. It must be given the same bounds as the ReadWhole of its
// option, or the message names a range other than the one checked.
template <int Min, int Max> QString WholeAllowed(const TContext&) {
    return WholeNumberRange(Min, Max);
}

// Takes the text as it stands, even an empty one. Whether the file or folder can be used does not
// come up here.
template <QString TCommandLineRun::*Field>
TRefusal ReadText(const QString& Value, TReading& Reading) {
    Reading.Run.*Field = Value;
    return std::nullopt;
}

// Serves both --load and --cores, which fill the same setting. Errors of ParseCoreList pass on
// with their own message, since it says more than the general text: which core is missing or which
// range runs backwards.
TRefusal ReadCores(const QString& Value, TReading& Reading) {
    const TParsed<QList<int>> cores = ParseCoreList(Value, Reading.Context.ProcessorCount);
    if (const auto* error = std::get_if<TUsageError>(&cores))
        return error->Message;
    // The list comes back ascending and without duplicates, whatever the order typed: "5,1-3,2"
    // gives 1, 2, 3, 5. The text as typed is therefore kept apart in CoresText.
    Reading.Run.Settings.Cores = std::get<QList<int>>(cores);
    Reading.CoresText = Value;
    return std::nullopt;
}

// Goes through ParseDuration, which refuses zero, so a field filled here is above zero. The field
// is an optional, which lets an option that was not given be told from one that was.
template <std::optional<std::chrono::seconds> TCommandLineRun::*Field>
TRefusal ReadDurationInto(const QString& Value, TReading& Reading) {
    const TParsed<std::chrono::seconds> duration = ParseDuration(Value);
    if (const auto* error = std::get_if<TUsageError>(&duration))
        return error->Message;
    Reading.Run.*Field = std::get<std::chrono::seconds>(duration);
    return std::nullopt;
}

// On a machine with 8 processors this ends in "(1-8)", the same wording that NotOnMachine uses.
QString CoreListAllowed(const TContext& Context) {
    return QStringLiteral("a list of cores like 1,3,5-8 %1")
        .arg(MachineCores(Context.ProcessorCount));
}

// Shares its examples with the refusal in ReadDuration, so the two cannot drift apart. The context
// is unused but needed for the signature of Allowed.
QString DurationAllowed(const TContext&) {
    return DurationExamples();
}

QString FileAllowed(const TContext&) {
    return QStringLiteral("a file name");
}

// One bit for each mode, so an option of several modes joins them with | and Under tests them with
// &.
constexpr unsigned InCycle = In(TCommandLineRun::Cycle);
constexpr unsigned InLoad = In(TCommandLineRun::Load);
constexpr unsigned InSummary = In(TCommandLineRun::Summarize);
constexpr unsigned InHistory = In(TCommandLineRun::History);

// The order of this table is behaviour: the help prints in it, and FirstMode takes the first mode
// that fits, so --cycle has to stand before --load for "As for --cycle." to come out. An option
// with a value sets Hint, Allowed and Set together; a bare switch sets only Set. The lambdas must
// stay free of captures to convert to function pointers, and the initializers must follow the
// order of the members in TOption.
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
             // Lists the keys of the context, the same list that Set checks against, so the
             // refusal names exactly what would have been accepted.
             return QStringLiteral("one of ") + Context.KnownKindKeys.join(QStringLiteral(", "));
         },
     .Set = [](const QString& Value, TReading& Reading) -> TRefusal {
         // The key has to match whole and in the same case.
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
             // Noted apart from the number because --seconds given with its default value looks
             // the same in the settings as no --seconds at all, and --budget excludes the option,
             // not the value. It is set before the value is read, so a refused value counts as
             // given too.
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
         // A switch has no value to read, so the text passed in is ignored and nothing can be
         // refused.
         Reading.Run.Settings.StopOnError = true;
         return std::nullopt;
     }},
    {.Name = QLatin1String("--report"),
     .Modes = InCycle | InLoad,
     .Hint = QLatin1String("FILE"),
     .Help = QStringLiteral("Writes the run's report to FILE (.json, .csv or\n"
                            ".html, a page with charts)."),
     .Later = {TCommandLineRun::Load,
               {},
               QStringLiteral("As for --cycle; a load keeps no journal, so its\n"
                              ".html page has no charts.")},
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
             // Reads "a core number (1-8)" on a machine with 8 processors.
             return QStringLiteral("a core number %1").arg(MachineCores(Context.ProcessorCount));
         },
     .Set = [](const QString& Value, TReading& Reading) -> TRefusal {
         // Checked before CoreNumber because toLongLong alone would also accept a sign or
         // surrounding spaces, as in "+3". Text that is no number gets the general refusal, a
         // number out of range the more exact one below.
         if (!IsDigits(Value))
             return NotAllowed();
         const int core = CoreNumber(Value, Reading.Context.ProcessorCount);
         // CoreNumber gives 0 for whatever this machine lacks: "0", a number above the processor
         // count, or one too large for 64 bits. With 8 processors, "99" is refused as "core 99 is
         // not on this machine (1-8)".
         if (core == 0)
             return NotOnMachine(Value, Reading.Context.ProcessorCount);
         // Known here to be a core of the machine, but not yet to be one of the chosen cores;
         // --cores may still follow on the command line.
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
         // The result is stored first and tested after, so a text that is no seed also clears a
         // seed that was set before. On a refusal the settings are not to be used.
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
             // Names the formats of all modes at once, because Allowed gets the context and not
             // the mode.
             return QStringLiteral("text or json, text or csv with --summarize, text, json or "
                                   "csv with --history");
         },
     .Set = [](const QString& Value, TReading& Reading) -> TRefusal {
         // This is the one Set that depends on the mode, so Run.Mode has to be filled in before it
         // is called. With the mode still None, it would accept text and json as for --cycle.
         const TMode mode = Reading.Run.Mode;
         // Together the two flags give text or json for --cycle and --load, text or csv for
         // --summarize, and all three for --history. A word outside its mode's set is refused with
         // that set spelled out: json with --summarize gives "json is not text or csv".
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
             // The upper bound comes from the same constant that Set compares with, so the message
             // follows a change of the limit.
             return QStringLiteral("a duration from 0 to %1 s, like 30, 90s or 2m30s")
                 .arg(RunLimits::MaxIdleSeconds);
         },
     .Set = [](const QString& Value, TReading& Reading) -> TRefusal {
         // ReadDuration and not ParseDuration, because zero is a valid answer here, meaning no
         // idle time, and ParseDuration would refuse it.
         const TParsed<std::chrono::seconds> idle = ReadDuration(Value);
         if (const auto* error = std::get_if<TUsageError>(&idle))
             return error->Message;
         // Kept in 64 bits until the limit is checked, since a long duration would not survive the
         // conversion to int. "2m30s" comes to 150. A duration read from digits cannot be
         // negative, so the upper bound is the only one to test.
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
         // An unknown word gives an empty optional and leaves the pattern as it was. The words in
         // Allowed are written out by hand, so a word added to PatternFromWord has to be added
         // there and in Help.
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
         // Works as for --pattern, and here too the words in Help and Allowed have to be kept in
         // step with OrderFromWord.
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
             // States the limits by hand; the check itself lies in MemoryBlock::ParseSize, so a
             // change there needs one here.
             return QStringLiteral("a size of at least 1M in K, M, G or T, like 256M or 1G");
         },
     .Set = [](const QString& Value, TReading& Reading) -> TRefusal {
         // No second look at the size follows: whatever ParseSize returns goes into the settings
         // in bytes.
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
         // As with the other word options, an unknown word is refused before the setting is
         // touched.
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
         // Read like --cores, with the same messages, but not through ReadCores: that would
         // overwrite the tested cores and CoresText, which the check of --drill-error needs as
         // they were given for the test.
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
         // Only records the choice; whether it goes with the other options is not decided here.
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
         // Setting this touches no frequency yet, and the needs named in the help are not tested
         // at this point.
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

} // namespace

// The span refers to the static table, so it and the pointers that Find returns stay valid while
// the program runs. The table is filled during static initialization, since its texts are built at
// run time; the static initializer of another source file must not count on it.
std::span<const TOption> All() {
    return Options;
}

// Matches the whole name only: neither a shortened "--kin" nor "--kind=spin" is found. An unknown
// name gives null, which the caller has to check.
const TOption* Find(const QString& Name) {
    for (const TOption& option : Options)
        if (Name == option.Name)
            return &option;
    return nullptr;
}

// An option that starts a mode carries that mode's bit as well, so the bit alone would list --load
// among its own options. The test of Starts keeps it out.
bool Under(const TOption& Option, TMode Mode) {
    return Option.Starts == TCommandLineRun::None && (Option.Modes & In(Mode)) != 0;
}

// Ordinary options have None in Starts. Without the first test, asking for None would return the
// first of them, --kind, as if it were a mode.
QLatin1String ModeName(TMode Mode) {
    for (const TOption& option : Options)
        if (option.Starts != TCommandLineRun::None && option.Starts == Mode)
            return option.Name;
    return {};
}

// Collects the names in table order, whatever the order in which the bits were joined.
QString ModeNeeded(unsigned Modes) {
    QStringList names;
    for (const TOption& option : Options)
        if (option.Starts != TCommandLineRun::None && (Modes & In(option.Starts)) != 0)
            names << option.Name;
    // The last name is taken off so that it can follow "or" while the rest are joined by commas:
    // three modes give "only with --cycle, --load or --summarize", one gives "only with --cycle".
    // At least one mode bit must be set, because takeLast needs an entry to take.
    const QString last = names.takeLast();
    return QStringLiteral("only with ") +
           (names.isEmpty() ? last
                            : names.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last);
}

// Goes by the table's order and not by the bits: --format, known to all four modes, gives Cycle,
// and --for gives Load.
TMode FirstMode(const TOption& Option) {
    for (const TOption& mode : Options)
        if (mode.Starts != TCommandLineRun::None && Under(Option, mode.Starts))
            return mode.Starts;
    // Reached by the options that start a mode, since Under is false for them everywhere; --load
    // thus gives Load, its own mode.
    return Option.Starts;
}

} // namespace RunOptions
