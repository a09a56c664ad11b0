// SPDX-License-Identifier: GPL-3.0-or-later
#include "TheAppData.h"
#include "log/RichLog.h"
#include "log/RichLogTrckbr.h"
#include "platform/os/Exceptions.h"
#include "platform/os/WindowMessages.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/Label.h"
#include "support/FileBytes.h"
#include "support/LogStamps.h"
#include "support/TempFiles.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// The log window belongs to the application data and lives on from test to test, so SetUp puts
// back its visibility, text, verbosity and check box, whatever the previous test left.
class LogRouting : public ::testing::Test {
protected:
    void SetUp() override {
        TheAppData();
        Window().hide();
        Window().Log->Clear();
        Window().Log->SetVerbosity(lvVerbose);
        Window().chkAutoOpen->SetChecked(true);
    }
    // Looked up at each call and not kept, because some tests free the window and make a new one.
    static TfrmLog& Window() { return *TheAppData().LogWindow(); }
    static TRichLog& Log() { return *Window().Log; }
};

TEST_F(LogRouting, EachRoutineWritesThroughItsOwnRoute) {
    TheAppData().LogVerb("verbose");
    TheAppData().LogHint("hint");
    TheAppData().LogInfo("info");
    TheAppData().LogImpo("important");
    TheAppData().LogWarn("warning");
    TheAppData().LogMsg("message");
    TheAppData().LogBold("bold");
    TheAppData().LogEmptyRow();
    // The stamps are stripped, since they change with each run. The empty row is a line of one
    // blank, not a line without characters.
    EXPECT_EQ(Unstamped(Log().Text()),
              "verbose\r\nhint\r\ninfo\r\nimportant\r\nwarning\r\nmessage\r\nbold\r\n \r\n");
    EXPECT_FALSE(Window().isVisible()) << "a warning opened the log window";
    Log().SetVerbosity(lvInfos);
    TheAppData().LogHint("dropped");
    // The eight calls above gave eight lines; the hint is below the Info level and adds none.
    EXPECT_EQ(Log().LineCount(), 8);
}

TEST_F(LogRouting, AnErrorOpensTheWindowWhileTheBoxIsChecked) {
    // The null message checks that an error opens the window even without text. It leaves no line
    // behind, as the final comparison shows.
    for (const QString& message : {QString("error"), QString()}) {
        Window().hide();
        TheAppData().LogError(message);
        EXPECT_TRUE(Window().isVisible()) << message.toStdString();
    }
    Window().hide();
    Window().chkAutoOpen->SetChecked(false);
    TheAppData().LogError("unseen");
    EXPECT_FALSE(Window().isVisible());
    // The box decides only about opening the window: "unseen" is logged although the window stayed
    // hidden.
    EXPECT_EQ(Unstamped(Log().Text()), "error\r\nunseen\r\n");
}

TEST_F(LogRouting, LogClearAddsARowAndRemovesNothing) {
    for (int i = 0; i < 5; ++i)
        TheAppData().LogInfo(QString::number(i));
    TheAppData().LogClear();
    ASSERT_EQ(Log().LineCount(), 6);
    EXPECT_EQ(Log().Line(5), " ");
}

TEST_F(LogRouting, ShowLogCentresOnTheScreenAfterShowing) {
    TheAppData().ShowLog(false);
    EXPECT_TRUE(Window().isVisible());
    // Moved away first, so that the position checked below can only come from the second ShowLog.
    Window().move(10, 20);
    Window().SetWidth(738);
    Window().SetHeight(554);
    TheAppData().ShowLog(true);
    // The numbers fit a screen of 1920 by 1080: (1920 - 738) / 2 is 591 and (1080 - 554) / 2 is
    // 263. Another screen size would need other values.
    EXPECT_EQ(Window().Left(), 591);
    EXPECT_EQ(Window().Top(), 263);
}

TEST_F(LogRouting, SavesTheLogAsPlainText) {
    TempFiles files;
    TheAppData().LogInfo("saved");
    TheAppData().LogSaveAsRtf(files.Folder() + "/log.txt");
    EXPECT_EQ(Unstamped(QString::fromUtf8(ReadFileBytes(files.Folder() + "/log.txt"))),
              "saved\r\n");
    // Saving does not create folders, and the failure reaches the caller as an exception.
    EXPECT_THROW(TheAppData().LogSaveAsRtf(files.Folder() + "/missing/log.txt"), Exception);
}

TEST_F(LogRouting, EveryRoutineRefusesWhileTheLogWindowIsGone) {
    TheAppData().FreeLogWindow();
    // Each lambda has a type of its own, so std::function is what lets them share one array.
    const std::function<void(TAppData&)> routines[] = {
        [](TAppData& a) { a.LogVerb("x"); },      [](TAppData& a) { a.LogHint("x"); },
        [](TAppData& a) { a.LogInfo("x"); },      [](TAppData& a) { a.LogImpo("x"); },
        [](TAppData& a) { a.LogWarn("x"); },      [](TAppData& a) { a.LogError("x"); },
        [](TAppData& a) { a.LogMsg("x"); },       [](TAppData& a) { a.LogBold("x"); },
        [](TAppData& a) { a.LogClear(); },        [](TAppData& a) { a.LogEmptyRow(); },
        [](TAppData& a) { a.LogSaveAsRtf("x"); }, [](TAppData& a) { a.ShowLog(true); },
    };
    for (const auto& routine : routines) {
        try {
            routine(TheAppData());
            // Reached only when the routine returned without throwing. It records the failure and
            // lets the loop go on to the other routines.
            ADD_FAILURE() << "no assertion";
        } catch (const EAssertionFailed& e) {
            EXPECT_TRUE(e.Message().startsWith("The log window is not ready yet! ("))
                << e.Message().toStdString();
        }
    }
    // The window must be made again here, because SetUp of the next test dereferences it.
    TheAppData().NewLogWindow();
}

// Whatever the previous run chose, a new log window starts at Info.
TEST_F(LogRouting, ANewLogWindowStartsAtInfo) {
    TheAppData().FreeLogWindow();
    TheAppData().NewLogWindow();
    Window().LoadSettings(false);
    Window().show();
    EXPECT_EQ(Window().trkLogVerb->VerboLabel()->Caption(), "Log verbosity: Info");
    TheAppData().LogVerb("verbose");
    TheAppData().LogHint("hint");
    // The text is compared whole, with no stamps stripped: beside the heading there is no line, so
    // both messages were dropped.
    EXPECT_EQ(Log().Text(), "Log\r\n");
}

// A hash seeded per process would give every instance its own number.
TEST(CopyDataId, IsARegisteredMessageNumberTheSameInEveryProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const quint32 id = TheAppData().CopyData();
    // Registered window messages lie between 0xC000 and 0xFFFF, apart from the numbers below that
    // are used for other messages.
    EXPECT_GE(id, 0xC000u);
    EXPECT_LE(id, 0xFFFFu);
    // Letter case makes no difference to the number, while a different name gets another one.
    EXPECT_EQ(id, RegisterWindowMessage("varncopydataid"));
    EXPECT_NE(id, RegisterWindowMessage("VarnCopyData"));
    // The child process reports its comparison through the exit code, 0 for equal. _Exit leaves at
    // once, without running static destructors or exit handlers.
    EXPECT_EXIT(std::_Exit(RegisterWindowMessage("VarnCopyDataID") == id ? 0 : 1),
                ::testing::ExitedWithCode(0), "");
}

} // namespace
