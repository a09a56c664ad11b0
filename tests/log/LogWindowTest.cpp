// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/LogWindow.h"
#include "app/AppData.h"
#include "log/LogTestSupport.h"
#include "log/RichLogTrckbr.h"
#include "platform/ui/Button.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/Label.h"
#include "platform/ui/Panel.h"
#include "platform/ui/TrackBar.h"
#include "support/FileBytes.h"
#include "support/LogStamps.h"
#include "support/ProgramStyle.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTime>
#include <gtest/gtest.h>

// Drives a real log window: its layout, how the verbosity panel, the check box and the log act on
// each other, and what the settings file keeps. The fixture removes that file before each test, as
// all windows here share one path. A window saves itself when it is destroyed unless Initializing
// is set, so a test can destroy one window and load its state into the next. PrintTo lets gtest
// show a rectangle as position and size when a geometry check fails.
void PrintTo(const QRect& Value, std::ostream* Out) {
    *Out << Value.x() << "," << Value.y() << " " << Value.width() << "x" << Value.height();
}

namespace {

// The log window finds its settings file by the application's name alone.
class NamedApplication : public ::testing::Environment {
public:
    // gtest sets up global environments before the first test runs, so the name is in place before
    // a window or the fixture asks for the settings path.
    void SetUp() override { AppName = "Haldrix"; }
};
// The initializer is there for its side effect, registering the environment before main starts.
// gtest owns and deletes the object.
[[maybe_unused]] ::testing::Environment* const Named =
    ::testing::AddGlobalTestEnvironment(new NamedApplication);

// Qt's focus chain is a ring that also holds widgets without Tab focus, so those are stepped over.
// Coming back to From ends the walk: From itself is returned when there is no other tab stop.
QWidget* NextTabStop(QWidget* From) {
    QWidget* next = From->nextInFocusChain();
    while (next != From && !(next->focusPolicy() & Qt::TabFocus))
        next = next->nextInFocusChain();
    return next;
}

class LogWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // A window destroyed in an earlier test may have written this file, and its values would
        // show up where defaults are expected.
        QFile::remove(TAppData::IniFile());
        Initializing = false;
    }
    // The flag outlives the test, so one that sets it must not leave it set for tests outside this
    // fixture.
    void TearDown() override { Initializing = false; }
    static QString Settings() { return QString::fromUtf8(ReadFileBytes(TAppData::IniFile())); }
};

TEST_F(LogWindow, IsLaidOutAsDesigned) {
    TfrmLog window;
    EXPECT_EQ(window.Name(), "frmLog");
    EXPECT_EQ(window.Caption(), "Log");
    EXPECT_EQ(window.ClientWidth(), 722);
    EXPECT_EQ(window.ClientHeight(), 515);
    EXPECT_EQ(window.SnapBuffer, 3);
    EXPECT_TRUE(window.ScreenSnap);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.Log->Name(), "Log");
    // A new log is not empty but holds one starting line, so counts in these tests are one higher
    // than the lines added.
    EXPECT_EQ(window.Log->LineCount(), 1);
    EXPECT_TRUE(window.Log->PlainText);
    EXPECT_EQ(window.Log->Font().Name(), "Tahoma");
    EXPECT_EQ(window.Log->Font().Height(), -11);
    EXPECT_TRUE(window.chkAutoOpen->Checked());
    EXPECT_EQ(window.chkAutoOpen->Caption(), "Show the log on error");
    EXPECT_EQ(window.chkAutoOpen->Hint(),
              "Show this Log window when it displays error or warning messages.");
    EXPECT_EQ(window.btnClear->Caption(), "Clear");
    EXPECT_EQ(window.btnClear->Hint(), "Clear log");
    EXPECT_EQ(window.pnlBottom->Height(), 31);
    EXPECT_EQ(window.trkLogVerb->Log(), window.Log);
    EXPECT_EQ(NextTabStop(window.chkAutoOpen), window.btnClear);
    EXPECT_EQ(NextTabStop(window.btnClear), window.trkLogVerb->TrackBar());

    window.show();
    EXPECT_EQ(window.trkLogVerb->VerboLabel()->Caption(), "Log verbosity: Info");
    EXPECT_EQ(window.trkLogVerb->Width(), window.trkLogVerb->WidthForEveryLevel());
    EXPECT_EQ(window.btnClear->Width(), 68);
    EXPECT_EQ(window.Log->Verbosity(), lvInfos);
    // lvHints (1) is below lvInfos (2), so the message is dropped and the starting line stays
    // alone.
    window.Log->AddHint("hidden");
    EXPECT_EQ(window.Log->LineCount(), 1);
}

// The caption of every level shows whole and leaves the track bar where it is, whole, right of
// the caption; also in a larger font.
TEST_F(LogWindow, TheBottomBarKeepsItsPlacesAtEveryLevel) {
    // The thumb is found by its colour below, so the program's style has to be in force when the
    // widgets are painted.
    ProgramStyleScope style;
    TfrmLog window;
    window.show();
    const QRect bar = window.pnlBottom->rect();
    const int width = window.trkLogVerb->Width();
    // Counted from the right edge: a margin of 3, the button's 68, a gap of 6, then the verbosity
    // panel at the width measured above.
    EXPECT_EQ(window.btnClear->geometry(), QRect(bar.width() - 3 - 68, 1, 68, 29));
    EXPECT_EQ(window.trkLogVerb->geometry(), QRect(window.btnClear->x() - 6 - width, 3, width, 25));
    EXPECT_GT(window.trkLogVerb->x(), window.chkAutoOpen->geometry().right())
        << "the caption takes room the check box needs";

    const QColor thumb(0xff, 0xb8, 0x4d); // the style's colour of a thumb at rest
    TTrackBar* trackBar = window.trkLogVerb->TrackBar();
    int wholeThumb = 0;
    for (TLogVerb level : {lvVerbose, lvHints, lvInfos, lvImportant, lvWarnings, lvErrors}) {
        window.trkLogVerb->SetVerbosity(level);
        QApplication::sendPostedEvents(); // the new caption's layout request
        EXPECT_EQ(trackBar->geometry(), QRect(width - 150, 0, 150, 25)) << int(level);
        const TLabel* caption = window.trkLogVerb->VerboLabel();
        EXPECT_GE(caption->width(), caption->fontMetrics().horizontalAdvance(caption->Caption()))
            << caption->Caption().toStdString() << " is cut";
        const int thumbPixels = PixelsOf(*window.trkLogVerb, thumb);
        // The first level gives the reference. A thumb cut off at an end of the bar would show
        // fewer pixels than this count.
        if (level == lvVerbose)
            wholeThumb = thumbPixels;
        // Without this check a thumb that is never painted would pass the next one, with 0 equal
        // to 0.
        EXPECT_GT(thumbPixels, 0) << int(level);
        EXPECT_EQ(thumbPixels, wholeThumb) << int(level) << ": the thumb is cut";
    }
}

// The main window's font, which the log window takes as it loads its settings, may be larger.
TEST_F(LogWindow, ALargerFontWidensTheRoomOfTheVerbositysCaption) {
    TfrmLog window;
    window.show();
    const int width = window.trkLogVerb->Width();
    window.Font().SetSize(window.Font().Size() * 3 / 2);
    // Qt posts layout requests instead of running them at once, so they must be delivered before
    // the new width is read.
    QApplication::sendPostedEvents();
    const TLabel* caption = window.trkLogVerb->VerboLabel();
    EXPECT_GT(window.trkLogVerb->Width(), width);
    // Important is the longest of the six level names, so it needs the most room.
    window.trkLogVerb->SetVerbosity(lvImportant);
    QApplication::sendPostedEvents();
    EXPECT_GE(caption->width(), caption->fontMetrics().horizontalAdvance(caption->Caption()));
}

TEST_F(LogWindow, AnErrorOpensTheWindowOnlyWhileTheBoxIsChecked) {
    for (const bool autoOpen : {true, false}) {
        TfrmLog window;
        window.chkAutoOpen->SetChecked(autoOpen);
        window.trkLogVerb->SetVerbosity(lvErrors);
        // The log raises its warning event even for a message that the verbosity drops, but a
        // dropped warning must not open the window, whatever the box says.
        window.Log->AddWarn("warning");
        EXPECT_FALSE(window.isVisible());
        window.Log->AddError("error");
        EXPECT_EQ(window.isVisible(), autoOpen);
        // The error is written in both rounds; the box decides only about opening the window.
        EXPECT_EQ(Unstamped(window.Log->Line(window.Log->LineCount() - 1)), "error");
    }
}

// The log window's lines, and so the file it is saved to, start with the local time they were
// written at.
TEST_F(LogWindow, EveryLineStartsWithTheLocalTimeItWasWritten) {
    TfrmLog window;
    const QTime now = QTime::currentTime();
    // Stamps have whole seconds, so the milliseconds are cut off. Otherwise a line stamped
    // 10:00:05 would seem to come before a start at 10:00:05.400.
    const QTime before(now.hour(), now.minute(), now.second());
    window.Log->AddInfo("one\ntwo");
    window.Log->AddWarn("three");
    const QTime after = QTime::currentTime();
    const QString words[] = {"one", "two", "three"};
    // The starting line, two lines from the first message and one from the second. The loop begins
    // at 1 because the starting line has no stamp to check.
    ASSERT_EQ(window.Log->LineCount(), 4);
    for (int i = 1; i < 4; ++i) {
        const QString line = window.Log->Line(i);
        const QTime stamp = QTime::fromString(line.left(8), "HH:mm:ss");
        ASSERT_TRUE(stamp.isValid()) << line.toStdString();
        // A time of day wraps at midnight: from 23:59:59 to 00:00:01 the end is smaller than the
        // start, and the range check would fail for a correct stamp.
        const bool pastMidnight = after < before;
        EXPECT_TRUE(pastMidnight || (before <= stamp && stamp <= after)) << line.toStdString();
        EXPECT_EQ(Unstamped(line), words[i - 1]);
    }
}

TEST_F(LogWindow, ClosingOnlyHidesAndClearEmptiesTheLog) {
    TfrmLog window;
    window.show();
    window.Log->AddInfo("kept");
    window.close();
    EXPECT_FALSE(window.isVisible());
    // The starting line and the added one are both still there after closing, while the button
    // removes the starting line too.
    EXPECT_EQ(window.Log->LineCount(), 2);
    window.btnClear->click();
    EXPECT_EQ(window.Log->LineCount(), 0);
}

TEST_F(LogWindow, RemembersItsPlaceAndBoxButNotTheVerbosity) {
    {
        // The end of this block destroys the window, which writes the settings that the rest of
        // the test reads.
        TfrmLog window;
        window.chkAutoOpen->SetChecked(false);
        window.trkLogVerb->SetVerbosity(lvErrors);
        window.move(100, 120);
    }
    EXPECT_TRUE(Settings().contains("[frmLog]"));
    EXPECT_TRUE(Settings().contains("chkAutoOpen=0"));
    EXPECT_FALSE(Settings().contains("VerbosityTrackbar"));

    TfrmLog window;
    window.LoadSettings(false);
    EXPECT_FALSE(window.chkAutoOpen->Checked());
    EXPECT_EQ(window.Left(), 100);
    EXPECT_EQ(window.Top(), 120);
    // The first window was left at lvErrors; the new one stands at the default because the level
    // is not stored.
    EXPECT_EQ(window.Log->Verbosity(), lvInfos);
}

TEST_F(LogWindow, SavesNothingWhenDestroyedWhileStartingUp) {
    Initializing = true;
    { TfrmLog window; }
    // SetUp removed the file, so finding none here shows that the destructor did not write it.
    EXPECT_FALSE(QFile::exists(TAppData::IniFile()));
}

// Reading never fails: a settings file that cannot be read reads as empty.
TEST_F(LogWindow, ASettingsFileThatCannotBeWrittenGoesToTheDebugOutputOnly) {
    ASSERT_TRUE(QDir().mkpath(TAppData::IniFile())); // a folder where the file should be
    {
        TfrmLog window;
        testing::internal::CaptureStderr();
        window.LoadSettings(false);
        window.SaveSettings(false);
        const std::string output = testing::internal::GetCapturedStderr();
        const std::string path = TAppData::IniFile().toStdString();
        EXPECT_NE(output.find("Cannot save INI file: " + path), std::string::npos) << output;
        window.Log->AddInfo("still working");
        EXPECT_EQ(window.Log->LineCount(), 2);
        // The destructor at the end of this block tries to save again and fails again, so its
        // message is captured to keep it out of the test output.
        testing::internal::CaptureStderr();
    }
    testing::internal::GetCapturedStderr();
    // The fixture's QFile::remove does not delete a folder. Left here, it would block saving in
    // the tests that follow.
    ASSERT_TRUE(QDir(TAppData::IniFile()).removeRecursively());
}

} // namespace
