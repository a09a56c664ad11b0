// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/CoherenceKind.h"
#include "platform/os/Processors.h"
#include "stability/RunJournal.h"
#include "stability/RunReport.h"
#include "stability/StabilityRun.h"
#include "support/FakeSysfs.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The journal's turn lines, in order.
std::vector<QJsonObject> TurnLines(const QString& Path) {
    QFile file(Path);
    std::vector<QJsonObject> turns;
    // A journal that cannot be opened gives no turns, which the caller's count of two then
    // reports.
    if (!file.open(QIODevice::ReadOnly))
        return turns;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (const QJsonObject event = QJsonDocument::fromJson(line).object();
            event.value("event").toString() == "turn")
            turns.push_back(event);
    return turns;
}

// Short turns of two cores, as the stability run's own tests take them.
class CoherenceTurn : public ::testing::Test {
protected:
    void SetUp() override {
        if (Processors::Count() < 3)
            GTEST_SKIP() << "needs three processors: two cores under test and a partner";
        ASSERT_TRUE(folder.isValid());
        // Workers for every processor, not just for the two cores under test: the partner needs
        // one as well.
        pool.CreateWorkers(Processors::Count());
    }

    // Makes a run of cores 1 and 2 with one round. Retests stay off unless a test asks for them,
    // so a wrong result is computed again only in the drill's test.
    std::unique_ptr<TStabilityRun> Run(const char* Kind, int Retests = 0) {
        TRunSettings settings{Kind, {}, 1, 1, {1, 2}, false};
        settings.Retests = Retests;
        auto run = std::make_unique<TStabilityRun>(pool, settings, folder.path(), sys.Root());
        run->SetTurnLengthForTesting(200ms);
        run->OnRetest = [this](int Core, const QString& Message) {
            retests.emplace_back(Core, Message);
        };
        return run;
    }

    // Bounded: a run that does not end fails the test instead of hanging it.
    void RunToEnd(TStabilityRun& run) {
        bool ended = false;
        QEventLoop loop;
        // The loop is the timer's context, so a timer still waiting when this returns goes with
        // the loop instead of calling a dead one.
        QTimer::singleShot(10s, &loop, &QEventLoop::quit);
        run.OnEnd = [&](const TRunRecord&) {
            ended = true;
            loop.quit();
        };
        run.Start();
        // The run may end inside Start. The quit would then have come before the loop began and be
        // lost, and exec would wait out the full 10 seconds.
        if (!ended)
            loop.exec();
        ASSERT_TRUE(ended) << "the run did not end";
    }

    // Reads the run's journal from disk; any note of the reader fails the test, so the fields
    // compared come from lines it took without complaint.
    TRunRecord Journal(const TStabilityRun& run) {
        const TJournalReading reading = ReadRunJournal(run.JournalPath());
        EXPECT_TRUE(reading.Notes.isEmpty()) << reading.Notes.join('\n').toStdString();
        return reading.Record.value_or(TRunRecord{});
    }

    QTemporaryDir folder;
    FakeSysfs sys;
    TWorkerPool pool;
    std::vector<std::pair<int, QString>> retests;
};

// The coherence kind's turn names its partner in the journal, read back, and in the report; a
// kind of one core leaves the field out, as journals of before it did.
TEST_F(CoherenceTurn, ATurnNamesItsPartnerCpuOnlyWhereItsKindLoadsTwoCores) {
    for (const char* kind : {TCoherenceKind::Key, "int"}) {
        SCOPED_TRACE(kind);
        // Compared as text: two pointers to equal keys need not be the same pointer.
        const bool pair = kind == std::string_view(TCoherenceKind::Key);
        auto run = Run(kind);
        RunToEnd(*run);
        const std::vector<QJsonObject> turns = TurnLines(run->JournalPath());
        // Two cores and one round make two turns, so turn k belongs to row k below.
        ASSERT_EQ(turns.size(), 2u);
        const TRunRecord journal = Journal(*run);
        const QJsonObject report = RunReportJson(journal);
        for (std::size_t k = 0; k < turns.size(); ++k) {
            const TCoreResult& row = journal.Cores[k];
            EXPECT_EQ(turns[k].contains("partner_cpu"), pair);
            EXPECT_EQ(row.PartnerCpu.has_value(), pair);
            // Both sides are optional: for the integer kind this compares empty with empty, for
            // the pair it compares the CPU numbers.
            EXPECT_EQ(row.PartnerCpu, run->Record().Cores[k].PartnerCpu);
            const QJsonObject core = report.value("cores").toArray()[qsizetype(k)].toObject();
            EXPECT_EQ(core.contains("partner_cpu"), pair);
            // The kind of one core has no partner, and the lines below read through the optional.
            if (!pair)
                continue;
            EXPECT_EQ(turns[k].value("partner_cpu").toInt(), *row.PartnerCpu);
            EXPECT_EQ(core.value("partner_cpu").toInt(), *row.PartnerCpu);
            EXPECT_NE(*row.PartnerCpu, row.Cpu);
        }
        EXPECT_EQ(journal.Outcome, TRunOutcome::Passed);
    }
}

// The drill corrupts the worker's results: the pair reproduces it, the core errs with another
// partner too and the partner with another does not, so the core is blamed, in the message and
// in the journal's retest line read back.
TEST_F(CoherenceTurn, TheDrillIsBlamedOnTheCoreItWasPutOn) {
    auto run = Run(TCoherenceKind::Key, 3);
    run->DrillWrongResult(2);
    RunToEnd(*run);
    // Only core 2 is retested; core 1 passed and has nothing to reproduce.
    ASSERT_EQ(retests.size(), 1u);
    EXPECT_EQ(retests[0].first, 2);
    const std::string message = retests[0].second.toStdString();
    EXPECT_NE(message.find("reproduced 1 of 3 on Core 2 with partner CPU"), std::string::npos)
        << message;
    EXPECT_TRUE(retests[0].second.endsWith(": Core 2 errs")) << message;
    const TRunRecord journal = Journal(*run);
    // The row is optional at two levels, a retest and its partner, and each is asserted before it
    // is read through.
    ASSERT_TRUE(journal.Cores[1].Retest);
    const TRetestResult& retest = *journal.Cores[1].Retest;
    ASSERT_TRUE(retest.Partner);
    // The retest has to run on the same pair as the failing turn. The other CPU has to be a third
    // one, neither the partner nor the core itself, or it could not tell the two apart.
    EXPECT_EQ(retest.Partner->Cpu, journal.Cores[1].PartnerCpu);
    ASSERT_TRUE(retest.Partner->AnotherCpu);
    EXPECT_NE(*retest.Partner->AnotherCpu, retest.Partner->Cpu);
    EXPECT_NE(*retest.Partner->AnotherCpu, journal.Cores[1].Cpu);
    EXPECT_TRUE(retest.Partner->CoreWrong);
    EXPECT_FALSE(retest.Partner->PartnerWrong);
    EXPECT_EQ(journal.Cores[1].Outcome, TCoreOutcome::WrongResult);
    EXPECT_EQ(journal.Cores[0].Outcome, TCoreOutcome::Passed);
}

TEST(CoherenceRetestText, TellsWhichOfThePairErrsOrThatItCannot) {
    // One outcome of the cross-check: the third CPU, if there was one, whether the core erred with
    // it, whether the partner erred with it, and how the text has to end.
    struct TCase {
        std::optional<int> Another;
        bool CoreWrong;
        bool PartnerWrong;
        const char* Ends;
    };
    // The pair is core 3 with CPU 7, and CPU 4 is the third. Core 3 wrong with CPU 4 while CPU 7
    // is correct with it blames core 3, and the reverse blames CPU 7. Both wrong or both correct
    // blame neither, and without a third CPU the flags say nothing.
    const std::vector<TCase> cases = {
        {4, true, false,
         "; wrong with partner CPU 4; CPU 7 with partner CPU 4 correct: Core 3 errs"},
        {4, false, true,
         "; correct with partner CPU 4; CPU 7 with partner CPU 4 wrong: CPU 7 errs"},
        {4, true, true, ": the pair errs, which one cannot be told"},
        {4, false, false, ": the pair errs, which one cannot be told"},
        {std::nullopt, false, false, "with partner CPU 7; no third CPU to tell the pair apart"}};
    for (const TCase& test : cases) {
        const TRetestResult retest{
            .Core = 3,
            .Runs = 5,
            .Reproduced = 2,
            .Partner = TRetestResult::TPartner{7, test.Another, test.CoreWrong, test.PartnerWrong}};
        const QString text = RetestText(retest);
        // The beginning is the same for all cases: 2 of 5 runs reproduced the error on the first
        // pair, whoever is blamed after it.
        EXPECT_TRUE(text.startsWith("reproduced 2 of 5 on Core 3 with partner CPU 7"))
            << text.toStdString();
        EXPECT_TRUE(text.endsWith(QLatin1String(test.Ends))) << text.toStdString();
    }
}

} // namespace
