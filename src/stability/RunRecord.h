// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/BurstPattern.h"
#include "stability/BackgroundSetting.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// The version of the journal's lines, the command line's JSON events and the report, as the
// schemas in docs/schema/ publish them: within a major version fields are only added.
inline constexpr QLatin1String SchemaVersion("1.0");

// The bounds of a run's settings and their defaults, which the window and the command line both
// offer.
namespace RunLimits {
inline constexpr int MinWindowSecondsPerCore = 10;
inline constexpr int MinCommandLineSecondsPerCore = 1; // a short turn suits a quick check
inline constexpr int MaxSecondsPerCore = 86400;
inline constexpr int DefaultSecondsPerCore = 60;
inline constexpr int MinRounds = 1;
inline constexpr int MaxRounds = 1000;
inline constexpr int DefaultRounds = 3;
inline constexpr int MaxIdleSeconds = 600;
inline constexpr int MaxRetests = 100;
inline constexpr int DefaultRetests = 10;
} // namespace RunLimits

// The order of a round's turns. Spread goes from one last-level cache to the next, so that a
// turn starts on a cache its predecessor left cold; random shuffles each round from the seed.
enum class TTurnOrder { Ascending, Spread, Random };

// What a stability run was asked to do: one core at a time, in `Order` over `Cores`, for
// `SecondsPerCore` each, `Rounds` times over.
struct TRunSettings {
    QString KindKey;     // "spin", "int", "sse2", "neon", "avx2", "avx512", "fft", "zstd", "crypto"
    QString KindCaption; // "AVX2 + FMA, checked"
    int SecondsPerCore = RunLimits::DefaultSecondsPerCore;
    int Rounds = RunLimits::DefaultRounds;
    QList<int> Cores; // core numbers, from 1
    bool StopOnError = false;
    std::optional<std::uint64_t> Seed{}; // a run to replay; none: a fresh one is drawn
    // 2: a turn loads every hardware thread of a physical core, each checked on its own, and
    // the run goes by physical core.
    int ThreadsPerCore = 1;
    int IdleSeconds = 0; // every core stays parked this long after its turn, before the next
    TLoadPattern Pattern = TLoadPattern::Steady;
    int Retests = RunLimits::DefaultRetests; // how many times a wrong block runs again on its core
    TTurnOrder Order = TTurnOrder::Ascending;
    // A round is one turn that loads every core together, each checked on its own.
    bool AllAtOnce = false;
    // Each turn steps the upper frequency limit of its cores' CPUs through their range.
    bool VaryFrequency = false;
    // What the other cores compute while a core is under test: those of `BackgroundCores`, or
    // when it is empty the run's own.
    TBackgroundLoad Background = TBackgroundLoad::None;
    QList<int> BackgroundCores{};
    // The memory kind's buffer, in bytes; none: its default.
    std::optional<std::uint64_t> MemoryBytes{};
};

// Unchecked: its turns went by, but its kind (spin) checks no results.
enum class TCoreOutcome {
    Untested,
    UnderTest,
    Passed,
    WrongResult,
    NotEnoughLoad,
    Skipped,
    Unchecked,
    MachineCheck, // the kernel recorded a machine check on its CPU while it was under test
    Stopped       // a stop cut its turn short, before it had passed
};
// Every outcome, for whoever lists them all; kept beside the enum so that a new one is counted.
inline constexpr int CoreOutcomeCount = int(TCoreOutcome::Stopped) + 1;

struct TFirstError {
    int Round = 0; // from 1
    // Unknown for a core that was under test when the machine stopped.
    std::optional<double> AfterSeconds{};
    QString Message;
};

// A wrong block computed again: `Runs` times on its core, then once on another.
struct TRetestResult {
    int Core = 0;
    int Runs = 0;
    int Reproduced = 0; // of Runs
    int OtherCore = 0;  // 0: the machine has no other core
    bool OtherWrong = false;
    // A block of two cores is retested on the pair, the partner being `Partner.Cpu`; then once
    // with the core and another partner, and once on the partner with another partner.
    struct TPartner {
        int Cpu = 0;
        std::optional<int> AnotherCpu{}; // none where the machine has no third CPU
        bool CoreWrong = false;          // with the other partner
        bool PartnerWrong = false;       // the partner with the other partner
    };
    std::optional<TPartner> Partner{};
};

// "reproduced 3 of 10 on Core 5; correct on Core 2", or "...; wrong on Core 2 too: the fault
// may not be the core's".
QString RetestText(const TRetestResult& Retest);

// How a core fared under one frequency limit, over all its turns.
struct TFrequencyStep {
    qint64 KHz = 0;
    double Seconds = 0;
    int Errors = 0; // wrong results and machine checks
};

// A core's standing over the rounds run so far.
struct TCoreResult {
    int Core = 0; // from 1
    int Cpu = 0;
    int PhysicalCore = 0; // from 1; 0 where unknown (journals from before it was told)
    int Thread = 0;       // from 1, within its physical core
    // The last-level cache its CPU shares, or its package where the kernel tells of no level 3
    // cache; from 1, 0 where unknown. Only the spread order asks.
    int CacheDomain = 0;
    TCoreOutcome Outcome = TCoreOutcome::Untested;
    std::optional<TFirstError> FirstError{};
    int Errors = 0;
    double TestedSeconds = 0;
    std::optional<double> MaxCelsius{};
    std::optional<double> MaxGHz{};
    // Its turn was under way when the run ended unexpectedly; that is its first error unless it
    // had one.
    bool FrozeMachine = false;
    int MachineChecks = 0;                 // records on its CPU while it was under test
    std::optional<TRetestResult> Retest{}; // of its last wrong block
    // The CPU that a kind of two cores exchanged lines with in its last turn; none for the others.
    std::optional<int> PartnerCpu{};
    // Ascending; only in a run that varies the frequency.
    std::vector<TFrequencyStep> FrequencySteps{};
};

// Unchecked: every turn went by with a kind that checks no results, so nothing passed.
// Incomplete: every turn went by, but some core got too little of its processor to have been
// tested.
enum class TRunOutcome { Running, Passed, Failed, Stopped, Interrupted, Unchecked, Incomplete };
inline constexpr int RunOutcomeCount = int(TRunOutcome::Incomplete) + 1;

// One core's time under load within a round.
struct TTurn {
    int Core = 0;
    int Round = 0; // from 1
    QDateTime Since;
    bool Finished = false;            // its result was recorded
    std::vector<int> Siblings{};      // the other cores of its physical core, loaded with it
    std::optional<int> PartnerCpu{};  // the CPU a kind of two cores loaded with it
    std::optional<int> IdleSeconds{}; // the idle after it had begun
};

struct TRunRecord {
    TRunSettings Settings;
    QString Version;
    QString Kernel;         // the release, as uname gives it
    std::uint64_t Seed = 0; // every fresh block input of the run derives from it
    QDateTime Started;
    QDateTime Ended; // invalid while running and after an unexpected end
    TRunOutcome Outcome = TRunOutcome::Running;
    std::vector<TCoreResult> Cores; // one for each of Settings.Cores, in that order
    std::optional<TTurn> LastTurn;
    // A plain load's (--load): every core loaded together once, for the load's time.
    bool PlainLoad = false;
    // Wrong results and machine checks on background cores outside the run: they fail it.
    int BackgroundErrors = 0;
    // What the memory's EDAC counters rose by during the run: no core is to blame, and an
    // uncorrected error fails the run.
    long long CorrectedMemoryErrors = 0;
    long long UncorrectedMemoryErrors = 0;

    TCoreResult* Core(int Number);
};

// Where a run goes on after its last turn: the next turn's first core in the run's order.
struct TResumePoint {
    int Core = 0;
    int Round = 0;
};
// None when the last turn was the run's final one.
std::optional<TResumePoint> NextTurn(const TRunRecord& Record);

// The words of the journal and the report: "untested", "under test", "passed", "failed",
// "not enough load", "skipped", "unchecked", "machine check", "stopped"; and "running", "passed",
// "failed", "stopped", "interrupted", "unchecked", "incomplete".
QString OutcomeWord(TCoreOutcome Outcome);
QString OutcomeWord(TRunOutcome Outcome);
std::optional<TCoreOutcome> CoreOutcomeFromWord(const QString& Word);
std::optional<TRunOutcome> RunOutcomeFromWord(const QString& Word);
// "steady", "bursts", "hops".
QString PatternWord(TLoadPattern Pattern);
std::optional<TLoadPattern> PatternFromWord(const QString& Word);
// "ascending", "spread", "random".
QString OrderWord(TTurnOrder Order);
std::optional<TTurnOrder> OrderFromWord(const QString& Word);

// "Core 5 (physical core 2, thread 2)"; "Core 5" where its place is unknown.
QString CoreName(const TCoreResult& Core);

// A run's cores are failed by a wrong result or a machine check.
bool CoreFailed(TCoreOutcome Outcome);

// Seconds as the journal and the report write them: to the millisecond.
double RoundedSeconds(double Seconds);
// A share of a CPU as the event stream writes it: to a tenth of a percent.
double RoundedPercent(double Percent);

// The times of the journal and the report: ISO 8601 to the second, with the offset from UTC
// ("2026-12-15T14:02:11+01:00").
QString IsoTime(const QDateTime& At);
