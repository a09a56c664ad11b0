// SPDX-License-Identifier: GPL-3.0-or-later
#include "TheAppData.h"
#include "app/ResumeOffer.h"
#include "load/window/MainWindow.h"
#include "log/RichLog.h"
#include "platform/os/Processors.h"
#include "platform/ui/Button.h"
#include "stability/window/StabilityWindow.h"

#include <QAction>
#include <QApplication>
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
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<TfrmStability*>(widget) != nullptr)
                return true;
        return false;
    }

    QTemporaryDir Journals;
};

TEST_F(StabilityStart, TheMainWindowOpensTheStabilityWindowOnRightClickAndCtrlT) {
    TFrmMain main;
    const QList<QAction*> actions = main.actions();
    ASSERT_EQ(actions.size(), 2);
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

    EXPECT_EQ(Log().Text(),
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

TEST_F(StabilityStart, AJournalFolderWithoutAnUnfinishedRunOpensNothing) {
    TFrmMain main;
    Log().SetVerbosity(lvVerbose);
    Log().Clear(); // what the main window says of itself
    OfferUnfinishedRun(main, Journals.filePath("missing"));
    EXPECT_EQ(Log().Text(), "");
    EXPECT_FALSE(StabilityWindowExists());
}

} // namespace
