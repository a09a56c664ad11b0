// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/RunCommandLine.h"

#include "cli/CommandLineOptions.h"
#include "load/kinds/LoadKind.h"
#include "platform/os/CpuFrequency.h"
#include "platform/os/CpuTopology.h"
#include "platform/os/Processors.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <vector>

namespace {

using namespace RunOptions;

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
        const TOption* option = Find(equals < 0 ? argument : argument.left(equals));
        if (option == nullptr) {
            const TWindowArgument* window = FindWindowArgument(argument);
            given.append({nullptr, argument, window != nullptr});
            // Its value is no argument of its own, "-platform offscreen" no stray "offscreen".
            if (window != nullptr && window->Value && !argument.contains(QLatin1Char('=')) &&
                i + 1 < Arguments.size() && Find(Arguments[i + 1]) == nullptr)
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
    for (const TOption& option : All())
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

QString DefaultKindKey(TCommandLineRun::TMode Mode) {
    return Mode == TCommandLineRun::Cycle ? QString::fromUtf8(DefaultCheckedKind().Key)
                                          : QStringLiteral("spin");
}
