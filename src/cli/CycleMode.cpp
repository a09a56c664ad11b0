// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ModeTerminal.h"
#include "cli/OutputFiles.h"
#include "cli/RunModes.h"
#include "load/BlockSeeds.h"
#include "load/FindingText.h"
#include "load/GoldenText.h"
#include "load/MachineWatch.h"
#include "load/ReadingText.h"
#include "platform/os/Exceptions.h"
#include "platform/os/Processors.h"
#include "platform/os/TerminationSignals.h"
#include "stability/ResultLine.h"
#include "stability/RunReport.h"
#include "stability/StabilityRun.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace {

// Runs a stability test over the asked cores and turns its record into lines, events, files and an
// exit status. RunCycleMode builds a worker pool and a TStabilityRun on it, sets the run's
// callbacks, starts it and waits in a QEventLoop that OnEnd quits. While it waits, the callbacks
// feed the terminal, the JSON events and the metrics. Afterwards the same record gives the end
// line, the report and, through CycleExitStatus, the status. The callbacks must be set before
// Start, since the first line is told from OnStarted.
constexpr int ThermalLimit = 95;

// Keeps the order of the record's rows; an outcome that no core has gives an empty list.
QList<int> CoresEndingIn(const TRunRecord& Record, TCoreOutcome Outcome) {
    QList<int> cores;
    for (const TCoreResult& row : Record.Cores)
        if (row.Outcome == Outcome)
            cores << row.Core;
    return cores;
}

// "Core 2, Core 4", as the rows name them.
QString CoreNames(const QList<int>& Cores) {
    QStringList names;
    for (const int core : Cores)
        names << QStringLiteral("Core %1").arg(core);
    return names.join(QStringLiteral(", "));
}

// What happened to the run, and to the cores that it did not test in full.
QString EndLine(const TRunRecord& Record, const TLoadKind& Kind) {
    // Built ahead of the switch because both the stopped and the default endings quote it. Wrong
    // results and machine checks are listed apart, and errors that belong to no core's row come in
    // through the counts.
    const QString failures = FailuresText(CoresEndingIn(Record, TCoreOutcome::WrongResult),
                                          CoresEndingIn(Record, TCoreOutcome::MachineCheck),
                                          {.UncorrectedMemory = Record.UncorrectedMemoryErrors,
                                           .Background = Record.BackgroundErrors});
    switch (Record.Outcome) {
    case TRunOutcome::Unchecked:
        return QStringLiteral("Run unchecked: ") + UncheckedNote(Kind);
    // Only the cores that lacked load are named: they are what keeps this run from counting as
    // complete.
    case TRunOutcome::Incomplete:
        return QStringLiteral("Run incomplete: %1 had not enough load")
            .arg(CoreNames(CoresEndingIn(Record, TCoreOutcome::NotEnoughLoad)));
    case TRunOutcome::Stopped:
    case TRunOutcome::Interrupted: {
        // Collects one phrase for each kind of untested core. With core 3 stopped and core 5
        // skipped it holds two phrases, one ending in "cut short" and one in "skipped", which
        // follow the failures after a semicolon.
        QStringList untested;
        const std::pair<TCoreOutcome, QLatin1String> kinds[] = {
            {TCoreOutcome::Stopped, QLatin1String("cut short")},
            {TCoreOutcome::NotEnoughLoad, QLatin1String("had not enough load")},
            {TCoreOutcome::Skipped, QLatin1String("skipped")}};
        for (const auto& [outcome, what] : kinds)
            if (const QList<int> cores = CoresEndingIn(Record, outcome); !cores.isEmpty())
                untested << CoresText(cores) + u' ' + what;
        // When no core falls under the three kinds, the semicolon goes too, so the line ends with
        // the failures.
        return QStringLiteral("Run %1: %2").arg(OutcomeWord(Record.Outcome), failures) +
               (untested.isEmpty() ? QString() : QStringLiteral("; ") + untested.join(", "));
    }
    default:
        return QStringLiteral("Run %1: %2").arg(OutcomeWord(Record.Outcome), failures);
    }
}

// What the run does beyond a steady load of one thread at a time: "; in bursts; both threads
// of each physical core; every core at once; 30 s idle after each core".
QString MannerText(const TRunSettings& Settings) {
    // Each phrase brings its own leading "; ", so the caller can append the result straight after
    // the number of rounds, and a plain steady run adds nothing. A new phrase has to keep that
    // form.
    QString text;
    if (Settings.Pattern == TLoadPattern::Bursts)
        text += QStringLiteral("; in bursts");
    if (Settings.Pattern == TLoadPattern::Hops)
        text += QStringLiteral("; hopping from core to core");
    if (Settings.Background != TBackgroundLoad::None)
        text += QStringLiteral("; a %1 background load beside each turn")
                    .arg(BackgroundWord(Settings.Background));
    if (Settings.ThreadsPerCore == 2)
        text += QStringLiteral("; both threads of each physical core");
    if (Settings.AllAtOnce)
        text += QStringLiteral("; every core at once");
    if (Settings.IdleSeconds > 0)
        text += QStringLiteral("; %1 s idle after each core").arg(Settings.IdleSeconds);
    return text;
}

// The last call fills two places at once: in Qt the two-string form of arg replaces both in a
// single pass, so text put in for %4 is not searched for %5.
QString ProgressLine(const TStabilityRun& Run, const std::optional<double>& Celsius,
                     const std::optional<double>& GHz) {
    return QStringLiteral("Core %1, round %2 of %3: %4; %5 left")
        .arg(Run.CurrentCore())
        .arg(Run.CurrentRound())
        .arg(Run.Record().Settings.Rounds)
        .arg(ReadingsText(Celsius, GHz), ClockDuration(Run.TimeLeft()));
}

} // namespace

// Failure is looked for first and outweighs everything else. A stopped run with one failed core,
// or one whose report could not be written, still returns WrongResult. Only a run without failures
// can come down to Incomplete.
int CycleExitStatus(const TRunRecord& Record, bool FilesWritten) {
    if (Record.Outcome == TRunOutcome::Failed ||
        std::ranges::any_of(Record.Cores, [](const TCoreResult& row) {
            // A core that froze the machine counts as failed whatever outcome its row carries.
            return CoreFailed(row.Outcome) || row.FrozeMachine;
        }))
        return RunExitStatus::WrongResult;
    // Whoever asked for the report must not take its absence for a pass.
    if (!FilesWritten ||
        (Record.Outcome != TRunOutcome::Passed && Record.Outcome != TRunOutcome::Unchecked))
        return RunExitStatus::Incomplete;
    // An unchecked run ends here too: its kind has no results to compare, so finishing is all that
    // can be asked of it.
    return RunExitStatus::Passed;
}

// Returns the exit status for the whole mode. What can be refused from the options alone is
// refused first, before the pool and its workers are made.
int RunCycleMode(const TCommandLineRun& Run, std::FILE* Out, std::FILE* Err) {
    if (const std::optional<int> refused = RefuseOutputFiles(Run, Err))
        return *refused;
    // An empty key stands for the mode's default kind. The resolved key is copied into the
    // settings below, so the record names the kind that really ran.
    const QString kindKey =
        Run.Settings.KindKey.isEmpty() ? DefaultKindKey(Run.Mode) : Run.Settings.KindKey;
    const TLoadKind* kind = RunnableKind(kindKey, Err);
    if (kind == nullptr)
        return RunExitStatus::CouldNotStart;

    // Comes before the first output: closeOutput depends on a write to a closed pipe coming back
    // as a failure.
    IgnoreClosedPipes();
    const int processors = Processors::Count();
    TWorkerPool pool;
    pool.SetHighestCore(processors);
    pool.CreateWorkers(processors);
    // A copy, since the options are const: it gets the resolved kind and the full core list, and
    // later lines read it rather than Run.Settings.
    TRunSettings settings = Run.Settings;
    settings.KindKey = kindKey;
    settings.KindCaption = QString::fromUtf8(kind->Caption);
    // No cores asked for means all of them. Cores count from 1, so the loop includes the processor
    // count itself: with 16 processors it lists 1 to 16.
    if (settings.Cores.isEmpty())
        for (int core = 1; core <= processors; ++core)
            settings.Cores << core;
    TStabilityRun run(pool, settings);
    run.SetThermalLimit(ThermalLimit);
    if (Run.DrillCore)
        run.DrillWrongResult(*Run.DrillCore);

    // With JSON, standard output carries event lines alone, so the lines for people move to the
    // error stream.
    const bool json = Run.Format == TCommandLineRun::Json;
    TModeTerminal terminal(json ? Err : Out);
    TMetricsWriter metrics(Run.MetricsPath, Err);
    QEventLoop loop;
    // A reader that has gone stops the run as a signal does, from the event loop: it may be told
    // in the middle of the run's own work.
    bool outputClosed = false;
    // The terminal, the reader watch and a failed event write can each report the closed output,
    // some of them repeatedly. The exchange lets only the first one speak and stop the run.
    const auto closeOutput = [&] {
        if (std::exchange(outputClosed, true))
            return;
        SayRefusal(Err, QStringLiteral("standard output is closed; stopping the run"));
        // The loop is the timer's context object, so the call is dropped if the loop is destroyed
        // before it comes due.
        QTimer::singleShot(0, &loop, [&] { run.Stop(); });
    };
    if (!json)
        terminal.OnReaderGone = closeOutput;
    const TReaderWatch reader(Out, closeOutput);
    // The journal's own lines serve as the JSON events, and each one also refreshes the metrics.
    // With neither asked for, the callback stays unset.
    if (json || !Run.MetricsPath.isEmpty())
        run.OnJournalLine = [&](const QByteArray& line) {
            if (json && !WriteEventLine(Out, line))
                closeOutput();
            metrics.Write(run.Record());
        };
    run.OnGoldens = [&](const TGoldenReport& report) {
        terminal.Event(GoldenLine(report));
    };
    // In a rotation the partner is loaded only while the coherence kind has its slice.
    const QString partnerText =
        settings.KindKey == QLatin1StringView(TRotationKind::Key)
            ? QStringLiteral(", and its partner CPU %1 in the coherence slice")
            : QStringLiteral(" and its partner CPU %1");
    // Stays 0 until a first turn begins; after the loop it decides whether the cores' results are
    // told again.
    int lastRound = 0;
    // The core given is ignored: the rows under test are read from the record instead, so a turn
    // that loads two threads gets a line for each.
    run.OnTurn = [&](int, int round) {
        lastRound = round;
        // Both threads of a physical core start their turn together.
        for (const TCoreResult& row : run.Record().Cores)
            if (row.Outcome == TCoreOutcome::UnderTest)
                terminal.Event(
                    QStringLiteral("%1: round %2 of %3, %4 s on CPU %5%6")
                        .arg(CoreName(row))
                        .arg(round)
                        .arg(settings.Rounds)
                        .arg(settings.SecondsPerCore)
                        .arg(row.Cpu)
                        .arg(row.PartnerCpu ? partnerText.arg(*row.PartnerCpu) : QString()));
    };
    run.OnIdle = [&](int core, int seconds) {
        terminal.Event(QStringLiteral("Idle for %1 s after Core %2").arg(seconds).arg(core));
    };
    run.OnRetest = [&](int, const QString& message) {
        terminal.Event(message);
    };
    run.OnWarning = [&](const QString& message) {
        terminal.Event(message);
    };
    run.OnWrongResult = [&](int, const QString& message) {
        terminal.Event(message);
    };
    run.OnResult = [&](const TCoreResult& row) {
        terminal.Event(ResultLine(row));
    };
    // This event is built here rather than taken from a journal line. The share goes to the event
    // rounded and to the terminal as a message.
    run.OnNotEnoughLoad = [&](int core, double percent) {
        if (json &&
            !WriteEventLine(Out, EventLine({{"core", core}, {"percent", RoundedPercent(percent)}},
                                           "not_enough_load")))
            closeOutput();
        terminal.Event(LowShareMessage(QStringLiteral("Core %1").arg(core), percent));
    };
    // The record handed over is not needed, as the code after the loop reads it from the run.
    run.OnEnd = [&](const TRunRecord&) {
        loop.quit();
    };

    // The first line is out before the goldens' lines and the first turn.
    run.OnStarted = [&] {
        // The journal path goes in with the last call, so a percent sign in it is not taken for a
        // place to fill. One round with bursts reads "1 round; in bursts".
        terminal.Event(
            QStringLiteral("Testing %1 with %2: %3 s per core, %4%5; seed %6; "
                           "journal %7")
                .arg(CoresText(settings.Cores), settings.KindCaption)
                .arg(settings.SecondsPerCore)
                .arg(settings.Rounds == 1 ? QStringLiteral("1 round")
                                          : QStringLiteral("%1 rounds").arg(settings.Rounds),
                     MannerText(settings), BlockSeeds::Text(run.Record().Seed), run.JournalPath()));
    };
    // Only the start is guarded. When it throws, the mode leaves before any end line or report, as
    // there is no run to tell of.
    try {
        run.Start();
    } catch (const Exception& error) {
        SayRefusal(Err, QStringLiteral("the stability test cannot start: ") +
                            ReasonAfterColon(error.Message()));
        return RunExitStatus::CouldNotStart;
    }
    // A run may be over by the time Start returns. Its OnEnd has then quit a loop that was not yet
    // running, which has no effect, so entering exec would wait for an end already past.
    if (run.Running()) {
        TerminationSignals::Watch([&](int signal) {
            terminal.Event(QStringLiteral("Stopping on %1").arg(SignalName(signal)));
            run.Stop();
        });
        TMachineWatch machine;
        // Observing a reading can itself end the run, so Running is asked again before the current
        // core and the time left are read for the progress line.
        machine.OnReading = [&](const TMachineReading& reading) {
            run.Observe(reading);
            if (!run.Running())
                return;
            const TCpuReading core = CpuReading(reading, run.CurrentCore());
            terminal.Progress(ProgressLine(run, core.Celsius, core.GHz));
        };
        machine.SetSampling(true, false);
        loop.exec();
    }

    // Without its standard output, the run's last lines are for whoever reads its errors.
    TModeTerminal errors(Err);
    // Under JSON the terminal already writes to the error stream, so only the text form has to
    // change over.
    TModeTerminal& last = outputClosed && !json ? errors : terminal;
    const TRunRecord& record = run.Record();
    if (!run.StopReason().isEmpty())
        last.Event(run.StopReason());
    // After more than one round each core's standing over them all is told again, together;
    // a run stopped in its first round has just told each.
    if (lastRound > 1)
        for (const TCoreResult& row : record.Cores)
            last.Event(ResultLine(row));
    last.Event(EndLine(record, *kind));
    // Once more for a run whose journal failed before its end line.
    metrics.Write(record);
    // Asked after the last write, so a metrics failure at any point of the run counts.
    bool written = !metrics.Failed();
    if (!Run.ReportPath.isEmpty()) {
        try {
            WriteRunReport(record, Run.ReportPath, run.JournalPath());
            last.Event(QStringLiteral("Report: %1").arg(Run.ReportPath));
        } catch (const Exception& error) {
            // A failed report does not stop the mode or hide a failed core: it only turns what
            // would be Passed into Incomplete.
            SayRefusal(Err, error.Message());
            written = false;
        }
    }
    return CycleExitStatus(record, written);
}
