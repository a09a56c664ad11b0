// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/window/RunsDialog.h"
#include "controls/HistoryChart.h"
#include "stability/RunJournal.h"
#include "stability/RunSamples.h"

#include <QFile>
#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A fixed offset of zero keeps these times the same whatever time zone the machine is in.
const QDateTime Day(QDate(2026, 12, 15), QTime(10, 0, 0), Qt::OffsetFromUTC, 0);

// Cores 1 and 2 on `At`, with a sample of each turn; Core 2 wrong when `Fails`.
void Journal(const QString& Folder, const QDateTime& At, bool Fails) {
    TRunRecord run;
    run.Settings.KindKey = "int";
    run.Settings.Rounds = 1;
    run.Settings.Cores = {1, 2};
    run.Started = At;
    run.Cores = {{.Core = 1, .Cpu = 0}, {.Core = 2, .Cpu = 1}};
    TRunJournal journal(Folder, run);
    // `core` is a copy, so the outcome set below reaches the journal through Result and leaves
    // `run` as it was.
    for (TCoreResult core : run.Cores) {
        // Core 1's turn spans seconds 10 to 20 after `At` and Core 2's 20 to 30, so the last
        // result falls on the second the run ends.
        const QDateTime turn = At.addSecs(10 * core.Core);
        journal.Turn(core.Core, core.Cpu, 1, turn);
        journal.Sample(TRunSample{turn.addSecs(5), 1, false, {{core.Core, 99.0, 70.0, 4.5}}});
        core.Outcome = Fails && core.Core == 2 ? TCoreOutcome::WrongResult : TCoreOutcome::Passed;
        core.Errors = core.Outcome == TCoreOutcome::WrongResult ? 1 : 0;
        core.TestedSeconds = 10;
        journal.Result(core, 1, turn.addSecs(10));
    }
    // Without an end line the journal would count as an unfinished run.
    journal.End(Fails ? TRunOutcome::Failed : TRunOutcome::Passed, At.addSecs(30));
}

// The listing, the ranking and the run chosen, with the journal that does not parse named.
TEST(RunsDialog, ListsRanksAndShowsTheRunChosen) {
    QTemporaryDir folder;
    Journal(folder.path(), Day, false);
    Journal(folder.path(), Day.addDays(1), true);
    // The name is dated after both runs, yet it must not take a row in the listing.
    QFile corrupt(folder.filePath("run-20261230T000000Z.jsonl"));
    ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
    corrupt.write("garbage\n");
    corrupt.close();

    TRunsDialog dialog(nullptr, folder.path());
    // Fatal on a mismatch, because item() gives null for a missing row and the checks below
    // dereference it.
    ASSERT_EQ(dialog.tblRuns->rowCount(), 2);
    EXPECT_EQ(dialog.tblRuns->item(0, 3)->text(), "failed");
    EXPECT_EQ(dialog.tblRuns->item(1, 3)->text(), "passed");
    EXPECT_EQ(dialog.tblRuns->item(0, 2)->text(), "1-2");
    ASSERT_EQ(dialog.tblRanking->rowCount(), 2);
    // Core 2 went wrong in one of its two runs and Core 1 in neither, so it ranks first despite
    // its higher number.
    EXPECT_EQ(dialog.tblRanking->item(0, 0)->text(), "Core 2");
    EXPECT_EQ(dialog.tblRanking->item(0, 2)->text(), "1");
    EXPECT_TRUE(dialog.lblProblems->text().contains("run-20261230T000000Z.jsonl"));
    // The dialog is not shown here, so isVisible() would be false in any case; isHidden() tells
    // whether the label itself was hidden.
    EXPECT_FALSE(dialog.lblProblems->isHidden());

    // The newest is shown first; choosing the other shows its cores and chart instead.
    ASSERT_EQ(dialog.tblRunCores->rowCount(), 2);
    // Row 1 is Core 2, the one core whose outcome differs between the two runs.
    EXPECT_TRUE(dialog.tblRunCores->item(1, 0)->text().contains("wrong result"))
        << dialog.tblRunCores->item(1, 0)->text().toStdString();
    EXPECT_EQ(dialog.chtRun->Data().Turns.size(), 2U);
    dialog.tblRuns->setCurrentCell(1, 0);
    EXPECT_TRUE(dialog.tblRunCores->item(1, 0)->text().contains("passed"));
    EXPECT_EQ(dialog.chtRun->Data().Celsius.size(), 2U);
}

} // namespace
