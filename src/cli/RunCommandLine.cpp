#include "app/RunCommandLine.h"

#include "load/BlockSeeds.h"
#include "load/kinds/LoadKind.h"

#include <QRegularExpression>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace {

constexpr int MinSecondsPerCore = 1; // the window keeps 10; short turns suit a quick check
constexpr int MaxSecondsPerCore = 86400;
constexpr int MinRounds = 1;
constexpr int MaxRounds = 1000;
constexpr int MaxIdleSeconds = 600;
constexpr int MaxRetests = 100;

// Which mode an option belongs to: Both is --cycle and --load, Any every mode.
enum class TScope { Mode, Cycle, Load, Both, Any };

struct TOption {
    QLatin1String Name;
    bool TakesValue;
    TScope Scope;
};

const TOption Options[] = {
    {QLatin1String("--cycle"), false, TScope::Mode},
    {QLatin1String("--load"), true, TScope::Mode},
    {QLatin1String("--summarize"), true, TScope::Mode},
    {QLatin1String("--kind"), true, TScope::Both},
    {QLatin1String("--seconds"), true, TScope::Cycle},
    {QLatin1String("--rounds"), true, TScope::Cycle},
    {QLatin1String("--cores"), true, TScope::Cycle},
    {QLatin1String("--stop-on-error"), false, TScope::Cycle},
    {QLatin1String("--report"), true, TScope::Cycle},
    {QLatin1String("--metrics"), true, TScope::Cycle},
    {QLatin1String("--budget"), true, TScope::Cycle},
    {QLatin1String("--for"), true, TScope::Load},
    {QLatin1String("--drill-error"), true, TScope::Both},
    {QLatin1String("--seed"), true, TScope::Both},
    {QLatin1String("--format"), true, TScope::Any},
    {QLatin1String("--threads"), true, TScope::Cycle},
    {QLatin1String("--idle"), true, TScope::Cycle},
    {QLatin1String("--pattern"), true, TScope::Both},
    {QLatin1String("--retest"), true, TScope::Cycle},
};

const TOption* FindOption(const QString& Name) {
    for (const TOption& option : Options)
        if (Name == option.Name)
            return &option;
    return nullptr;
}

// An argument as given: a known option with its value, or a stranger (`Option` null).
struct TGiven {
    const TOption* Option = nullptr;
    QString Text;
};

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

// What an option's value may be, for the line that refuses a missing one.
QString Allowed(const TOption& Option, int ProcessorCount, const QStringList& KnownKindKeys) {
    if (Option.Name == QLatin1String("--kind"))
        return QStringLiteral("one of ") + KnownKindKeys.join(QStringLiteral(", "));
    if (Option.Name == QLatin1String("--seconds"))
        return WholeNumberRange(MinSecondsPerCore, MaxSecondsPerCore);
    if (Option.Name == QLatin1String("--rounds"))
        return WholeNumberRange(MinRounds, MaxRounds);
    if (Option.Name == QLatin1String("--for") || Option.Name == QLatin1String("--budget"))
        return DurationExamples;
    if (Option.Name == QLatin1String("--report") || Option.Name == QLatin1String("--metrics"))
        return QStringLiteral("a file name");
    if (Option.Name == QLatin1String("--summarize"))
        return QStringLiteral("a folder of reports");
    if (Option.Name == QLatin1String("--format"))
        return QStringLiteral("text or json, or text or csv with --summarize");
    if (Option.Name == QLatin1String("--seed"))
        return QStringLiteral("up to 16 hexadecimal digits, as a run prints its seed");
    if (Option.Name == QLatin1String("--threads"))
        return QStringLiteral("1 or 2");
    if (Option.Name == QLatin1String("--pattern"))
        return QStringLiteral("steady or bursts");
    if (Option.Name == QLatin1String("--idle"))
        return QStringLiteral("a duration from 0 to %1 s, like 30, 90s or 2m30s")
            .arg(MaxIdleSeconds);
    if (Option.Name == QLatin1String("--retest"))
        return WholeNumberRange(0, MaxRetests);
    if (Option.Name == QLatin1String("--drill-error"))
        return QStringLiteral("a core number %1").arg(Machine(ProcessorCount));
    return QStringLiteral("a list of cores like 1,3,5-8 %1").arg(Machine(ProcessorCount));
}

QString ModeNeeded(TScope Scope) {
    switch (Scope) {
    case TScope::Cycle:
        return QStringLiteral("only with --cycle");
    case TScope::Load:
        return QStringLiteral("only with --load");
    case TScope::Any:
        return QStringLiteral("only with --cycle, --load or --summarize");
    default:
        return QStringLiteral("only with --cycle or --load");
    }
}

QString ModeName(TCommandLineRun::TMode Mode) {
    switch (Mode) {
    case TCommandLineRun::Cycle:
        return QStringLiteral("--cycle");
    case TCommandLineRun::Summarize:
        return QStringLiteral("--summarize");
    default:
        return QStringLiteral("--load");
    }
}

TCommandLineRun::TMode ModeOf(const TOption& Option) {
    if (Option.Name == QLatin1String("--cycle"))
        return TCommandLineRun::Cycle;
    if (Option.Name == QLatin1String("--summarize"))
        return TCommandLineRun::Summarize;
    return TCommandLineRun::Load;
}

TUsageError Refuse(const QString& Argument, const QString& Why) {
    return {Argument + QStringLiteral(": ") + Why};
}

// Splits the arguments into options with their values and strangers; refuses a value missing,
// one given to a switch, and an option given twice.
TParsed<QList<TGiven>> Gather(const QStringList& Arguments, int ProcessorCount,
                              const QStringList& KnownKindKeys) {
    QList<TGiven> given;
    for (qsizetype i = 1; i < Arguments.size(); ++i) {
        const QString& argument = Arguments[i];
        const qsizetype equals = argument.startsWith(QLatin1String("--"))
                                     ? argument.indexOf(QLatin1Char('='))
                                     : qsizetype(-1);
        const TOption* option = FindOption(equals < 0 ? argument : argument.left(equals));
        if (option == nullptr) {
            given.append({nullptr, argument});
            continue;
        }
        for (const TGiven& earlier : given)
            if (earlier.Option == option)
                return Refuse(option->Name, QStringLiteral("given twice"));
        QString value;
        if (!option->TakesValue) {
            if (equals >= 0)
                return Refuse(option->Name, QStringLiteral("takes no value"));
        } else if (equals >= 0) {
            value = argument.mid(equals + 1);
        } else if (i + 1 < Arguments.size() && !Arguments[i + 1].startsWith(QLatin1String("--"))) {
            value = Arguments[++i];
        }
        if (option->TakesValue && value.isEmpty())
            return Refuse(option->Name, QStringLiteral("needs a value, ") +
                                            Allowed(*option, ProcessorCount, KnownKindKeys));
        given.append({option, value});
    }
    return given;
}

// Sets the run's field that `Given` names from its value.
std::optional<TUsageError> Apply(const TGiven& Given, int ProcessorCount,
                                 const QStringList& KnownKindKeys, TCommandLineRun& Run) {
    const QLatin1String name = Given.Option->Name;
    const QString& value = Given.Text;
    if (name == QLatin1String("--load") || name == QLatin1String("--cores")) {
        const TParsed<QList<int>> cores = ParseCoreList(value, ProcessorCount);
        if (const auto* error = std::get_if<TUsageError>(&cores))
            return Refuse(name, error->Message);
        Run.Cores = std::get<QList<int>>(cores);
    } else if (name == QLatin1String("--kind")) {
        if (!KnownKindKeys.contains(value))
            return Refuse(name, value + QStringLiteral(" is not ") +
                                    Allowed(*Given.Option, ProcessorCount, KnownKindKeys));
        Run.KindKey = value;
    } else if (name == QLatin1String("--seconds") || name == QLatin1String("--rounds")) {
        const bool seconds = name == QLatin1String("--seconds");
        const int min = seconds ? MinSecondsPerCore : MinRounds;
        const int max = seconds ? MaxSecondsPerCore : MaxRounds;
        const std::optional<int> number = WholeNumber(value, min, max);
        if (!number)
            return Refuse(name, value + QStringLiteral(" is not ") + WholeNumberRange(min, max));
        (seconds ? Run.SecondsPerCore : Run.Rounds) = *number;
    } else if (name == QLatin1String("--stop-on-error")) {
        Run.StopOnError = true;
    } else if (name == QLatin1String("--report")) {
        Run.ReportPath = value;
    } else if (name == QLatin1String("--metrics")) {
        Run.MetricsPath = value;
    } else if (name == QLatin1String("--summarize")) {
        Run.SummaryFolder = value;
    } else if (name == QLatin1String("--for") || name == QLatin1String("--budget")) {
        const TParsed<std::chrono::seconds> duration = ParseDuration(value);
        if (const auto* error = std::get_if<TUsageError>(&duration))
            return Refuse(name, error->Message);
        (name == QLatin1String("--for") ? Run.For : Run.Budget) =
            std::get<std::chrono::seconds>(duration);
    } else if (name == QLatin1String("--format")) {
        const bool summary = Run.Mode == TCommandLineRun::Summarize;
        if (value == QLatin1String("text"))
            Run.Format = TCommandLineRun::Text;
        else if (value == QLatin1String(summary ? "csv" : "json"))
            Run.Format = summary ? TCommandLineRun::Csv : TCommandLineRun::Json;
        else
            return Refuse(name, value + (summary ? QStringLiteral(" is not text or csv")
                                                 : QStringLiteral(" is not text or json")));
    } else if (name == QLatin1String("--drill-error")) {
        const int core = IsDigits(value) ? CoreNumber(value, ProcessorCount) : 0;
        if (core == 0)
            return Refuse(name, IsDigits(value) ? NotOnMachine(value, ProcessorCount)
                                                : value + QStringLiteral(" is not a core number ") +
                                                      Machine(ProcessorCount));
        Run.DrillCore = core;
    } else if (name == QLatin1String("--threads")) {
        const std::optional<int> number = WholeNumber(value, 1, 2);
        if (!number)
            return Refuse(name, value + QStringLiteral(" is not ") +
                                    Allowed(*Given.Option, ProcessorCount, KnownKindKeys));
        Run.ThreadsPerCore = *number;
    } else if (name == QLatin1String("--idle")) {
        const TParsed<std::chrono::seconds> idle = ReadDuration(value);
        if (const auto* error = std::get_if<TUsageError>(&idle))
            return Refuse(name, error->Message);
        if (std::get<std::chrono::seconds>(idle).count() > MaxIdleSeconds)
            return Refuse(name, value + QStringLiteral(" is not ") +
                                    Allowed(*Given.Option, ProcessorCount, KnownKindKeys));
        Run.IdleSeconds = int(std::get<std::chrono::seconds>(idle).count());
    } else if (name == QLatin1String("--retest")) {
        const std::optional<int> number = WholeNumber(value, 0, MaxRetests);
        if (!number)
            return Refuse(name, value + QStringLiteral(" is not ") +
                                    Allowed(*Given.Option, ProcessorCount, KnownKindKeys));
        Run.Retests = *number;
    } else if (name == QLatin1String("--pattern")) {
        if (value != QLatin1String("steady") && value != QLatin1String("bursts"))
            return Refuse(name, value + QStringLiteral(" is not ") +
                                    Allowed(*Given.Option, ProcessorCount, KnownKindKeys));
        Run.Bursts = value == QLatin1String("bursts");
    } else if (name == QLatin1String("--seed")) {
        Run.Seed = BlockSeeds::FromText(value);
        if (!Run.Seed)
            return Refuse(name, value + QStringLiteral(" is not ") +
                                    Allowed(*Given.Option, ProcessorCount, KnownKindKeys));
    }
    return std::nullopt;
}

// Every core gets the same whole seconds in each round, at least the shortest turn; what the
// division leaves over is not spent.
std::optional<TUsageError> SplitBudget(int ProcessorCount, TCommandLineRun& Run) {
    const qint64 turns =
        qint64(Run.Cores.isEmpty() ? ProcessorCount : Run.Cores.size()) * Run.Rounds;
    const qint64 seconds = Run.Budget->count() / turns;
    const QString budget = QStringLiteral("--budget");
    if (seconds < MinSecondsPerCore)
        return Refuse(budget, QStringLiteral("%1 s cannot give each of %2 turns (cores times "
                                             "rounds) %3 s; give at least %4 s")
                                  .arg(Run.Budget->count())
                                  .arg(turns)
                                  .arg(MinSecondsPerCore)
                                  .arg(turns * MinSecondsPerCore));
    if (seconds > MaxSecondsPerCore)
        return Refuse(budget, QStringLiteral("%1 s gives each of %2 turns (cores times rounds) "
                                             "more than %3 s; give more rounds")
                                  .arg(Run.Budget->count())
                                  .arg(turns)
                                  .arg(MaxSecondsPerCore));
    Run.SecondsPerCore = int(seconds);
    return std::nullopt;
}

} // namespace

TParsed<TCommandLineRun> ParseRunCommandLine(const QStringList& Arguments, int ProcessorCount,
                                             const QStringList& KnownKindKeys) {
    const TParsed<QList<TGiven>> gathered = Gather(Arguments, ProcessorCount, KnownKindKeys);
    if (const auto* error = std::get_if<TUsageError>(&gathered))
        return *error;
    const QList<TGiven>& given = std::get<QList<TGiven>>(gathered);

    TCommandLineRun run;
    for (const TGiven& argument : given) {
        if (argument.Option == nullptr || argument.Option->Scope != TScope::Mode)
            continue;
        const TCommandLineRun::TMode mode = ModeOf(*argument.Option);
        if (run.Mode != TCommandLineRun::None)
            return Refuse(argument.Option->Name,
                          QStringLiteral("cannot go with %1; run one mode at a time")
                              .arg(ModeName(run.Mode)));
        run.Mode = mode;
    }

    const QString modeName = ModeName(run.Mode);
    QString coresText;
    bool secondsGiven = false;
    for (const TGiven& argument : given) {
        if (argument.Option == nullptr) {
            if (run.Mode == TCommandLineRun::None)
                continue;
            return Refuse(argument.Text,
                          QStringLiteral("not an option of %1 (see --help)").arg(modeName));
        }
        const TScope scope = argument.Option->Scope;
        const bool runs = run.Mode == TCommandLineRun::Cycle || run.Mode == TCommandLineRun::Load;
        const bool belongs = scope == TScope::Mode || (runs && scope == TScope::Both) ||
                             (run.Mode != TCommandLineRun::None && scope == TScope::Any) ||
                             (run.Mode == TCommandLineRun::Cycle && scope == TScope::Cycle) ||
                             (run.Mode == TCommandLineRun::Load && scope == TScope::Load);
        if (!belongs)
            return Refuse(argument.Option->Name,
                          run.Mode == TCommandLineRun::None
                              ? ModeNeeded(scope)
                              : ModeNeeded(scope) + QStringLiteral(", not with ") + modeName);
        if (const auto error = Apply(argument, ProcessorCount, KnownKindKeys, run))
            return *error;
        if (argument.Option->Name == QLatin1String("--cores") ||
            argument.Option->Name == QLatin1String("--load"))
            coresText = argument.Text;
        if (argument.Option->Name == QLatin1String("--seconds"))
            secondsGiven = true;
    }

    if (run.Budget) {
        if (secondsGiven)
            return Refuse(QStringLiteral("--budget"),
                          QStringLiteral("cannot go with --seconds; the budget sets the seconds "
                                         "per core"));
        if (const auto error = SplitBudget(ProcessorCount, run))
            return *error;
    }

    // A drill on a core the run never loads would show nothing of the error path.
    if (run.DrillCore && !run.Cores.isEmpty() && !run.Cores.contains(*run.DrillCore))
        return Refuse(QStringLiteral("--drill-error"),
                      QStringLiteral("core %1 is not among the cores tested (%2)")
                          .arg(*run.DrillCore)
                          .arg(coresText));
    return run;
}

TParsed<QList<int>> ParseCoreList(const QString& Text, int ProcessorCount) {
    static const QRegularExpression item(QStringLiteral("^([0-9]+)(?:-([0-9]+))?$"));
    const TUsageError notAList{Text + QStringLiteral(" is not a list of cores like 1,3,5-8")};
    if (Text.isEmpty())
        return TUsageError{QStringLiteral("the list of cores is empty; give one like 1,3,5-8")};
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

namespace {

// The --kind text of --cycle, its kinds those the command line knows, filled as the rest of the
// help is: from column 24, no line past column 80.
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
    constexpr qsizetype Indent = 24;
    constexpr qsizetype Width = 80;
    QString filled;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '))) {
        if (!line.isEmpty() && Indent + line.size() + 1 + word.size() > Width) {
            filled += line + QLatin1Char('\n') + QString(Indent, QLatin1Char(' '));
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    return filled + line;
}

} // namespace

QString RunCommandLineHelp() {
    return QStringLiteral(
               R"(Without a display:
  --cycle               Tests the cores one at a time for wrong results.
    --kind K            %7
    --seconds N         Seconds per core's turn, %1 to %2 (default 60).
    --rounds N          Rounds over all the cores, %3 to %4 (default 3).
    --cores LIST        The cores to test, like 1,3,5-8, counted from 1
                        (default: every core).
    --stop-on-error     Ends the run at the first wrong result.
    --report FILE       Writes the run's report to FILE (.json or .csv).
    --metrics FILE      Keeps FILE in Prometheus's text format, rewritten
                        atomically after every turn, for node_exporter's
                        textfile collector.
    --budget DURATION   The run's time, like 90, 90s, 10m, 1h30m or 1.5h, split
                        evenly over the cores and rounds (not with --seconds);
                        the goldens' agreement comes on top.
    --drill-error CORE  Corrupts one block of CORE in its first turn, to show
                        the whole error path.
    --seed HEX          Replays a run with the seed it printed: the same
                        settings then compute exactly the same blocks.
    --format text|json  json: one JSON object per event on standard output,
                        the journal's lines (docs/schema/event.schema.json);
                        the lines for people go to standard error.
    --threads 1|2       2 loads both hardware threads of a physical core in
                        its turn, each checked on its own, and goes by
                        physical core (default 1).
    --idle DURATION     Leaves every core parked for DURATION after each turn,
                        0 to %5 s (default 0).
    --pattern P         steady (the default) loads without a pause; bursts
                        alternates load and rest spans drawn from the seed,
                        5 ms to 2 s of load, 1 ms to 1 s of rest.
    --retest N          Computes a wrong block again N times on its core, 0 to
                        %6 (default 10), then once on another core.
  --load LIST           Loads the cores of LIST, like 1,3,5-8, until Ctrl+C.
    --kind K            As for --cycle, but spin is the default; all moves on
                        to the next kind every 20 s.
    --for DURATION      Stops after DURATION, like 90, 90s, 10m, 1h30m or 1.5h.
    --drill-error CORE  As for --cycle.
    --seed HEX          As for --cycle.
    --format text|json  As for --cycle.
    --pattern P         As for --cycle.
  --summarize DIR       Tabulates the reports (*.json) in DIR, a host a row and
                        a core a column.
    --format text|csv   The table as text (default) or CSV.

--cycle and --load print one line per event; Ctrl+C, SIGTERM and SIGHUP end
them cleanly. Exit status: 0 every tested core passed, 1 a wrong result was
found (--summarize: in any report), 2 bad usage or an unreadable report,
3 the run could not start.
)")
        .arg(MinSecondsPerCore)
        .arg(MaxSecondsPerCore)
        .arg(MinRounds)
        .arg(MaxRounds)
        .arg(MaxIdleSeconds)
        .arg(MaxRetests)
        .arg(CycleKindHelp());
}
