// SPDX-License-Identifier: GPL-3.0-or-later
#include "TheAppData.h"
#include "app/ResumeOffer.h"
#include "controls/VarnCheckBox.h"
#include "load/window/MainWindow.h"
#include "log/RichLog.h"
#include "platform/os/IniFile.h"
#include "platform/os/Processors.h"
#include "platform/ui/Button.h"
#include "stability/window/StabilityWindow.h"
#include "support/FakeProcessors.h"
#include "support/LogStamps.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class StabilityStart : public ::testing::Test {
protected:
    void SetUp() override {
        TheAppData();
        Log().Clear();
        ASSERT_TRUE(Journals.isValid());
    }
    static TRichLog& Log() { return *TheAppData().LogWindow()->Log; }
    static bool StabilityWindowExists() {
        // The list holds hidden windows too, so this tells whether the window exists, not whether
        // it can be seen.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<TfrmStability*>(widget) != nullptr)
                return true;
        return false;
    }

    static QByteArray Bytes(const QString& Path) {
        QFile file(Path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static bool Loaded(const TFrmMain& Main, int Core) {
        return !Main.Pool.Threads()->at(size_t(Core - 1))->Suspended();
    }
    // A run of `Cores`, started ten minutes ago.
    static TRunRecord Run(const QList<int>& Cores) {
        TRunRecord start;
        start.Settings = {"spin", "Spin", 60, 2, Cores, false};
        start.Started = QDateTime::currentDateTime().addSecs(-600);
        for (const int core : Cores)
            start.Cores.push_back({.Core = core, .Cpu = core - 1});
        return start;
    }

    QTemporaryDir Journals;
};

TEST_F(StabilityStart, TheMainWindowOpensTheStabilityWindowOnRightClickAndCtrlT) {
    TFrmMain main;
    const QList<QAction*> actions = main.actions();
    ASSERT_EQ(actions.size(), 3); // the log's before it, the history chart's after
    EXPECT_EQ(actions[1]->text(), "Stability test");
    EXPECT_EQ(actions[1]->shortcut(), QKeySequence(QStringLiteral("Ctrl+T")));
    actions[1]->trigger();
    TfrmStability* window = &TheAppData().ShowStabilityTest(main);
    EXPECT_TRUE(window->isVisible());
    actions[1]->trigger();
    EXPECT_EQ(&TheAppData().ShowStabilityTest(main), window) << "one window, shown again";
    delete window;
}

// The machine stopped while core 1 was loaded: the next start says so and offers to go on.
TEST_F(StabilityStart, AnUnfinishedRunIsToldInTheLogAndOfferedForResuming) {
    TFrmMain main;
    TRunRecord start;
    start.Settings = {"spin", "Spin", 60, 2, {1, 2}, false};
    start.Started = QDateTime::currentDateTime().addSecs(-600);
    start.Cores = {{.Core = 1, .Cpu = 0}, {.Core = 2, .Cpu = 1}};
    const QDateTime since = start.Started.addSecs(5);
    TRunJournal(Journals.path(), start).Turn(1, 0, 1, since);
    Log().Clear();
    Log().SetVerbosity(lvWarnings);

    OfferUnfinishedRun(main, Journals.path());

    EXPECT_EQ(Unstamped(Log().Text()),
              QStringLiteral("The last stability test ended unexpectedly while Core 1 was under "
                             "test (Spin, round 1, since %1); the machine may have frozen on "
                             "that core\r\n")
                  .arg(since.toString(QStringLiteral("HH:mm:ss"))));
    TfrmStability* window = &TheAppData().ShowStabilityTest(main);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->tblCores->item(0, 1)->text(), "froze the machine?");
    EXPECT_TRUE(window->btnResume->isVisible());
    EXPECT_TRUE(window->btnResume->Enabled());

    // Going away without resuming declines: the next start does not ask again.
    delete window;
    Log().Clear();
    OfferUnfinishedRun(main, Journals.path());
    EXPECT_EQ(Log().Text(), "");
    EXPECT_FALSE(StabilityWindowExists());
}

// The start, as the program makes it: the journals are looked at, then the main window is made
// with its boxes restored, then the run is told. A core under test when the machine stopped, and
// the siblings loaded alongside it, come back unchecked and unloaded, each with its reason in the
// log; the other restored cores load as before, and a run that stopped while idle holds none
// back.
TEST_F(StabilityStart, ACoreUnderTestWhenTheMachineStoppedIsNotLoadedAtStart) {
    const FakeProcessors machine(3);
    const struct {
        const char* Name;
        QList<int> Restored;
        int Turn;
        QList<int> Siblings;
        bool Idle; // its turn had its result, and the cores were parked
        QList<int> HeldBack;
    } cases[] = {
        {"one core", {1, 2}, 2, {}, false, {2}},
        {"both threads", {1, 2, 3}, 1, {2}, false, {1, 2}},
        {"a core not restored", {1}, 2, {}, false, {}},
        {"idle", {1, 2}, 2, {}, true, {}},
    };
    for (const auto& c : cases) {
        QTemporaryDir journals;
        TRunRecord start = Run({1, 2, 3});
        start.Settings.IdleSeconds = c.Idle ? 30 : 0;
        {
            TRunJournal journal(journals.path(), start);
            journal.Turn(c.Turn, c.Turn - 1, 1, start.Started.addSecs(5), c.Siblings);
            if (c.Idle) {
                journal.Result({.Core = c.Turn, .Outcome = TCoreOutcome::Passed}, 1);
                journal.Idle(c.Turn, 30);
            }
        }
        TIniFile settings(AppData->IniFile());
        settings.EraseSection("FrmMain");
        for (const int core : c.Restored)
            settings.WriteString("FrmMain", QStringLiteral("Core%1").arg(core), "1");
        Log().Clear();
        Log().SetVerbosity(lvInfos);
        {
            TRunsAtStart runs = LookAtRuns(journals.path());
            TFrmMain::HoldBackRestoredCores(SuspectCores(runs));
            TFrmMain main;
            QStringList resumed;
            for (int core = 1; core <= 3; ++core) {
                const bool held = c.HeldBack.contains(core);
                const bool restored = c.Restored.contains(core);
                EXPECT_EQ(main.Cores[size_t(core - 1)]->Checked(), restored && !held)
                    << c.Name << ", core " << core;
                EXPECT_EQ(Loaded(main, core), restored && !held) << c.Name << ", core " << core;
                const QString why = QStringLiteral("Core %1 is not loaded: the last stability "
                                                   "test ended unexpectedly while it was under "
                                                   "test\r\n")
                                        .arg(core);
                EXPECT_EQ(Log().Text().count(why), held ? 1 : 0) << c.Name << ", core " << core;
                if (restored && !held)
                    resumed << QString::number(core);
            }
            EXPECT_EQ(Log().Text().count("Cores resumed from the last run: " + resumed.join(", ") +
                                         "\r\n"),
                      1)
                << c.Name << "\n"
                << Log().Text().toStdString();
            EXPECT_EQ(main.BuildMask().right(3), QStringLiteral("%1%2%3")
                                                     .arg(main.Cores[2]->Checked() ? 1 : 0)
                                                     .arg(main.Cores[1]->Checked() ? 1 : 0)
                                                     .arg(main.Cores[0]->Checked() ? 1 : 0));
            OfferUnfinishedRun(main, std::move(runs));
            EXPECT_TRUE(Log().Text().contains(c.Idle ? "ended unexpectedly while idle"
                                                     : "ended unexpectedly while Core"))
                << c.Name;
            delete &TheAppData().ShowStabilityTest(main);
            for (TVarnCheckBox* box : main.Cores)
                box->SetChecked(false);
        }
        // The next window made holds back nothing.
        settings.WriteString("FrmMain", "Core2", "1");
        {
            TFrmMain main;
            EXPECT_TRUE(Loaded(main, 2)) << c.Name;
            main.Cores[1]->SetChecked(false);
        }
        settings.EraseSection("FrmMain");
    }
}

// A run going on in another Haldrix is no run that stopped with the machine: the start says so,
// offers nothing, holds no core back, and leaves its journal alone.
TEST_F(StabilityStart, ARunGoingOnElsewhereIsToldAndLeftAlone) {
    TFrmMain main;
    TRunJournal live(Journals.path(), Run({1, 2}));
    live.Turn(1, 0, 1);
    const QByteArray written = Bytes(live.Path());
    Log().Clear();
    Log().SetVerbosity(lvInfos);

    const TRunsAtStart runs = LookAtRuns(Journals.path());
    EXPECT_TRUE(SuspectCores(runs).empty());
    OfferUnfinishedRun(main, Journals.path());

    EXPECT_EQ(Unstamped(Log().Text()), "A stability test is running in another Haldrix\r\n");
    EXPECT_FALSE(StabilityWindowExists());
    EXPECT_EQ(Bytes(live.Path()), written);
}

// The last run stopped because its journal could not be written: the start says so and blames
// no core, though the journal's last turn has no result.
TEST_F(StabilityStart, AJournalThatCouldNotBeWrittenIsToldWithoutBlame) {
    TFrmMain main;
    const TRunRecord start = Run({1, 2});
    QString path;
    {
        TRunJournal journal(Journals.path(), start);
        journal.Turn(1, 0, 1);
        path = journal.Path();
    }
    const QString reason = "Unable to write to " + path + ": No space left on device";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(
        EventLine({{"outcome", "stopped"}, {"reason", reason}, {"journal_failed", true}}, "end"));
    file.close();
    Log().Clear();
    Log().SetVerbosity(lvHints);

    const TRunsAtStart runs = LookAtRuns(Journals.path());
    EXPECT_TRUE(SuspectCores(runs).empty());
    OfferUnfinishedRun(main, Journals.path());

    EXPECT_EQ(Unstamped(Log().Text()),
              QStringLiteral("The last stability test (Spin, started %1) stopped because its "
                             "journal could not be written: %2. No core is blamed for the stop\r\n")
                  .arg(start.Started.toString("HH:mm:ss"), reason));
    EXPECT_FALSE(StabilityWindowExists());
}

TEST_F(StabilityStart, AJournalFolderWithoutAnUnfinishedRunOpensNothing) {
    TFrmMain main;
    Log().SetVerbosity(lvVerbose);
    Log().Clear(); // what the main window says of itself
    OfferUnfinishedRun(main, Journals.filePath("missing"));
    EXPECT_EQ(Log().Text(), "");
    EXPECT_FALSE(StabilityWindowExists());
}

} // namespace
