// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/RichLogTrckbr.h"
#include "log/RichLog.h"
#include "platform/ui/Label.h"
#include "platform/ui/TrackBar.h"
#include "support/MessageBoxRecorder.h"

#include <gtest/gtest.h>

namespace {

// A panel whose window exists, bound to a log, counting OnVerbChanged.
struct BoundPanel {
    // Declared before the panel and so destroyed after it: the panel's log stays valid for the
    // panel's whole life.
    TRichLog log{nullptr};
    TRichLogTrckbr panel{nullptr};
    int changes = 0;
    explicit BoundPanel(bool bind = true) {
        // Creating the window brings the panel to Info. The event is attached only after this and
        // after SetLog, so changes counts just what the test itself does.
        panel.HandleNeeded();
        if (bind)
            panel.SetLog(&log);
        panel.OnVerbChanged = [this](TComponent* sender) {
            EXPECT_EQ(sender, &panel);
            ++changes;
        };
    }
    QString Caption() const { return panel.VerboLabel()->Caption(); }
};

TEST(RichLogTrckbr, AFreshPanelStandsAtInfoOnceItsWindowExists) {
    MessageBoxRecorder boxes;
    TRichLogTrckbr panel(nullptr);
    int changes = 0;
    panel.OnVerbChanged = [&changes](TComponent*) {
        ++changes;
    };
    panel.HandleNeeded();
    EXPECT_EQ(panel.VerboLabel()->Caption(), "Log verbosity: Info");
    EXPECT_EQ(panel.Verbosity(), lvInfos);
    EXPECT_EQ(panel.TrackBar()->Max(), 5);
    EXPECT_EQ(panel.TrackBar()->Name(), "VerbosityTrackbar");
    EXPECT_EQ(panel.TrackBar()->Hint(), "Hide all messages below this level");
    EXPECT_EQ(panel.VerboLabel()->Hint(), "Log verbosity\r\nHide all messages below this level.");
    EXPECT_EQ(panel.Width(), 260);
    // The handler was attached before the window was created, so this shows that taking the
    // starting level raises no event. It shows no box about the missing log either.
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(boxes.Boxes.empty());
}

TEST(RichLogTrckbr, WritingALevelDrivesTheLogAndTheCaptionOnce) {
    BoundPanel bound;
    bound.panel.SetVerbosity(lvErrors);
    EXPECT_EQ(bound.log.Verbosity(), lvErrors);
    EXPECT_EQ(bound.Caption(), "Log verbosity: Errors");
    EXPECT_EQ(bound.changes, 1);

    bound.panel.SetVerbosity(lvErrors);
    EXPECT_EQ(bound.changes, 1);

    // 9 is cut to the bar's maximum of 5, where it already stands, so this is no change. Only the
    // move to 0 below raises the count from 1 to 2.
    bound.panel.SetVerbosity(TLogVerb(9));
    EXPECT_EQ(bound.panel.TrackBar()->Position(), 5);
    bound.panel.TrackBar()->SetPosition(0);
    EXPECT_EQ(bound.log.Verbosity(), lvVerbose);
    EXPECT_EQ(bound.Caption(), "Log verbosity: Verbose");
    EXPECT_EQ(bound.changes, 2);
}

TEST(RichLogTrckbr, ALogGivenTakesTheLevelAtOnceWithoutAnEvent) {
    BoundPanel bound(false);
    MessageBoxRecorder boxes;
    bound.panel.SetVerbosity(lvWarnings);
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    // The level written without a log raised an event of its own, so the count starts afresh
    // before the log is given.
    bound.changes = 0;
    bound.panel.SetLog(&bound.log);
    EXPECT_EQ(bound.log.Verbosity(), lvWarnings);
    EXPECT_EQ(bound.changes, 0);
}

TEST(RichLogTrckbr, MovingWithoutALogComplainsAndStillUpdates) {
    BoundPanel bound(false);
    MessageBoxRecorder boxes;
    // A missing log stops neither the caption nor the event; position 3 is lvImportant.
    bound.panel.TrackBar()->SetPosition(3);
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text, "No log assigned!");
    EXPECT_EQ(bound.Caption(), "Log verbosity: Important");
    EXPECT_EQ(bound.changes, 1);
}

TEST(RichLogTrckbr, ReCreatingTheWindowPutsTheLogBackAtInfo) {
    BoundPanel bound;
    bound.panel.SetVerbosity(lvVerbose);
    bound.changes = 0;
    // The new window sets the bar back to 2. Coming from 0 this is a real change, so it reaches
    // the log, the caption and the event, once.
    bound.panel.RecreateWnd();
    EXPECT_EQ(bound.panel.TrackBar()->Position(), 2);
    EXPECT_EQ(bound.log.Verbosity(), lvInfos);
    EXPECT_EQ(bound.Caption(), "Log verbosity: Info");
    EXPECT_EQ(bound.changes, 1);

    bound.panel.RecreateWnd(); // already at Info: nothing changes
    EXPECT_EQ(bound.changes, 1);
}

TEST(RichLogTrckbr, ALogDestroyedFirstIsForgotten) {
    MessageBoxRecorder boxes;
    TRichLogTrckbr panel(nullptr);
    panel.HandleNeeded();
    {
        TRichLog log(nullptr);
        panel.SetLog(&log);
    }
    EXPECT_EQ(panel.Log(), nullptr);
    // With the pointer cleared this ends in the message box for a missing log instead of reaching
    // into the destroyed one.
    panel.SetVerbosity(lvHints);
    ASSERT_EQ(boxes.Boxes.size(), 1u);
}

} // namespace
