// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/RunRecord.h"

#include "stability/RunPlan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace {

// Turns the values of a run's record into the words and texts people and files read, turns words
// back into values, and finds where a run goes on. Each enum has one table of words, searched by
// value for writing and by word for reading, so the two directions cannot drift apart. NextTurn
// rebuilds the run's plan from the record alone, looks up the last turn in it and asks for the one
// after. The texts for cores and retests and the rounding of numbers depend on nothing but their
// arguments.
template <typename TOutcome> struct TWord {
    TOutcome Outcome;
    const char* Word;
};

// Words must differ within a table, as reading takes the first match. Reading also needs the exact
// word, so text written with an old word is no longer understood once it is changed here.
constexpr TWord<TCoreOutcome> CoreWords[] = {
    {TCoreOutcome::Untested, "untested"},
    {TCoreOutcome::UnderTest, "under test"},
    {TCoreOutcome::Passed, "passed"},
    {TCoreOutcome::WrongResult, "failed"},
    {TCoreOutcome::NotEnoughLoad, "not enough load"},
    {TCoreOutcome::Skipped, "skipped"},
    {TCoreOutcome::Unchecked, "unchecked"},
    {TCoreOutcome::MachineCheck, "machine check"},
    {TCoreOutcome::Stopped, "stopped"},
};

// Kept apart from the cores' words because some are shared: "passed" means one value for a core
// and another for a run, and the caller's choice of function decides which.
constexpr TWord<TRunOutcome> RunWords[] = {
    {TRunOutcome::Running, "running"},         {TRunOutcome::Passed, "passed"},
    {TRunOutcome::Failed, "failed"},           {TRunOutcome::Stopped, "stopped"},
    {TRunOutcome::Interrupted, "interrupted"}, {TRunOutcome::Unchecked, "unchecked"},
    {TRunOutcome::Incomplete, "incomplete"},
};

constexpr TWord<TLoadPattern> PatternWords[] = {
    {TLoadPattern::Steady, "steady"},
    {TLoadPattern::Bursts, "bursts"},
    {TLoadPattern::Hops, "hops"},
};

template <typename TOutcome, size_t N>
QString WordOf(const TWord<TOutcome> (&Words)[N], TOutcome Outcome) {
    const auto found = std::find_if(std::begin(Words), std::end(Words),
                                    [&](const auto& w) { return w.Outcome == Outcome; });
    // A value missing from its table gives an empty string and no error, so a new enum value needs
    // an entry here too.
    return found == std::end(Words) ? QString() : QString::fromLatin1(found->Word);
}

template <typename TOutcome, size_t N>
std::optional<TOutcome> OutcomeOf(const TWord<TOutcome> (&Words)[N], const QString& Word) {
    // The comparison heeds case: "Passed" matches nothing and gives none.
    const auto found = std::find_if(std::begin(Words), std::end(Words),
                                    [&](const auto& w) { return Word == QLatin1String(w.Word); });
    if (found == std::end(Words))
        return std::nullopt;
    return found->Outcome;
}

constexpr TWord<TTurnOrder> OrderWords[] = {
    {TTurnOrder::Ascending, "ascending"},
    {TTurnOrder::Spread, "spread"},
    {TTurnOrder::Random, "random"},
};

} // namespace

// Looks for the core's number, not its row index. The pointer goes into the vector, so adding rows
// may leave it dangling.
TCoreResult* TRunRecord::Core(int Number) {
    const auto found = std::find_if(Cores.begin(), Cores.end(),
                                    [&](const TCoreResult& c) { return c.Core == Number; });
    return found == Cores.end() ? nullptr : &*found;
}

// The run's own plan says what comes next, so that a resumed run keeps its order.
std::optional<TResumePoint> NextTurn(const TRunRecord& Record) {
    if (Record.Cores.empty())
        return std::nullopt;
    const TRunPlan plan(Record);
    // Without a last turn the answer is the first place of the plan, index 0 in round 1.
    std::optional<TRunPlan::TPlace> next = TRunPlan::TPlace{};
    if (Record.LastTurn) {
        // The last turn names a core by number while the plan works with row indices, hence the
        // search. A core that has no row leaves nowhere to go on from.
        const auto last =
            std::find_if(Record.Cores.begin(), Record.Cores.end(),
                         [&](const TCoreResult& c) { return c.Core == Record.LastTurn->Core; });
        if (last == Record.Cores.end())
            return std::nullopt;
        const std::optional<TRunPlan::TPlace> place =
            plan.PlaceOf(int(last - Record.Cores.begin()), Record.LastTurn->Round);
        next = place ? plan.After(*place) : std::nullopt;
    }
    if (!next)
        return std::nullopt;
    // With Cores 1, 2, 3 in ascending order over two rounds, a last turn of Core 3 in round 1
    // gives Core 1 in round 2. Where a turn loads several rows, its first one names it.
    return TResumePoint{Record.Cores[size_t(plan.Rows(*next).front())].Core, next->Round};
}

QString CoreName(const TCoreResult& Core) {
    if (Core.PhysicalCore <= 0)
        return QStringLiteral("Core %1").arg(Core.Core);
    return QStringLiteral("Core %1 (physical core %2, thread %3)")
        .arg(Core.Core)
        .arg(Core.PhysicalCore)
        .arg(Core.Thread);
}

namespace {

// Which of the pair errs is told where one of them errs with another partner and the other does
// not.
QString PartnerText(int Core, const TRetestResult::TPartner& Partner) {
    // For Core 5 with partner CPU 3 and another CPU 7, where only the core errs again, this gives
    // " with partner CPU 3; wrong with partner CPU 7; CPU 3 with partner CPU 7 correct: Core 5
    // errs".
    QString text = QStringLiteral(" with partner CPU %1").arg(Partner.Cpu);
    if (!Partner.AnotherCpu)
        return text + QStringLiteral("; no third CPU to tell the pair apart");
    const auto word = [](bool Wrong) {
        return Wrong ? QStringLiteral("wrong") : QStringLiteral("correct");
    };
    text += QStringLiteral("; %1 with partner CPU %2; CPU %3 with partner CPU %2 %4: ")
                .arg(word(Partner.CoreWrong))
                .arg(*Partner.AnotherCpu)
                .arg(Partner.Cpu)
                .arg(word(Partner.PartnerWrong));
    // Blame needs the two results to differ. Both wrong or both correct says nothing about which
    // one is at fault.
    if (Partner.CoreWrong != Partner.PartnerWrong)
        return text + (Partner.CoreWrong ? QStringLiteral("Core %1 errs").arg(Core)
                                         : QStringLiteral("CPU %1 errs").arg(Partner.Cpu));
    return text + QStringLiteral("the pair errs, which one cannot be told");
}

} // namespace

QString RetestText(const TRetestResult& Retest) {
    QString text = QStringLiteral("reproduced %1 of %2 on Core %3")
                       .arg(Retest.Reproduced)
                       .arg(Retest.Runs)
                       .arg(Retest.Core);
    // A retest on a pair is told by its partners alone, so this comes before the other core is
    // looked at.
    if (Retest.Partner)
        return text + PartnerText(Retest.Core, *Retest.Partner);
    if (Retest.OtherCore == 0)
        return text;
    // The number is filled into the chosen ending before that is joined to the text, so the text
    // already built is not searched for placeholders again.
    return text + (Retest.OtherWrong
                       ? QStringLiteral("; wrong on Core %1 too: the fault may not be the core's")
                       : QStringLiteral("; correct on Core %1"))
                      .arg(Retest.OtherCore);
}

bool CoreFailed(TCoreOutcome Outcome) {
    return Outcome == TCoreOutcome::WrongResult || Outcome == TCoreOutcome::MachineCheck;
}

QString OutcomeWord(TCoreOutcome Outcome) {
    return WordOf(CoreWords, Outcome);
}

QString OutcomeWord(TRunOutcome Outcome) {
    return WordOf(RunWords, Outcome);
}

std::optional<TCoreOutcome> CoreOutcomeFromWord(const QString& Word) {
    return OutcomeOf(CoreWords, Word);
}

std::optional<TRunOutcome> RunOutcomeFromWord(const QString& Word) {
    return OutcomeOf(RunWords, Word);
}

QString PatternWord(TLoadPattern Pattern) {
    return WordOf(PatternWords, Pattern);
}

std::optional<TLoadPattern> PatternFromWord(const QString& Word) {
    return OutcomeOf(PatternWords, Word);
}

QString OrderWord(TTurnOrder Order) {
    return WordOf(OrderWords, Order);
}

std::optional<TTurnOrder> OrderFromWord(const QString& Word) {
    return OutcomeOf(OrderWords, Word);
}

// Qt writes a zero offset as "Z"; the offset is written out every time, so that all times read
// alike.
QString IsoTime(const QDateTime& At) {
    // The sign comes from the offset and the digits from its absolute value: 19800 seconds are 330
    // minutes, "+05:30", and -12600 are 210, "-03:30".
    const int offset = At.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return At.toOffsetFromUtc(offset).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) +
           QString::asprintf("%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
}

double RoundedSeconds(double Seconds) {
    // 1.23456 becomes 1234.56, then 1235, then 1.235.
    return std::round(Seconds * 1000) / 1000;
}

double RoundedPercent(double Percent) {
    return std::round(Percent * 10) / 10;
}
