// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/RichLog.h"
#include "log/LogTestSupport.h"
#include "platform/os/Exceptions.h"
#include "support/FileBytes.h"
#include "support/FormatSettingsScope.h"
#include "support/TempFiles.h"

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QRegularExpression>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

// Tests the log control by itself: how a message passes the verbosity filter, is split into lines
// and gets its stamps and colour, and how the text is saved, loaded, copied and scrolled.
// LevelRoutines ties each level's routine to its colour and feeds the table tests. EventCounts
// counts the warning and error events, which do not depend on the filter. Tests that compare whole
// contents write to an EmptyLog, since a plain TRichLog already holds a line. Colours are written
// blue, green, red, so Red is 0x0000FF.
constexpr TColor Gray = 0x808080, Black = 0x000000, Purple = 0x5E005E, Orange = 0x0058DF,
                 Red = 0x0000FF;

// The routine is held as a pointer to member, so one loop can call each of them on a fresh log.
// The level and colour are what its message is expected to have.
struct Routine {
    const char* name;
    void (TRichLog::*add)(const QString&);
    TLogVerb level;
    TColor color;
};
// Kept in the order of the levels, so an index equals the level's ordinal: entry 4 is lvWarnings.
const Routine LevelRoutines[] = {
    {"AddVerb", &TRichLog::AddVerb, lvVerbose, Gray},
    {"AddHint", &TRichLog::AddHint, lvHints, Gray},
    {"AddInfo", &TRichLog::AddInfo, lvInfos, Black},
    {"AddImpo", &TRichLog::AddImpo, lvImportant, Purple},
    {"AddWarn", &TRichLog::AddWarn, lvWarnings, Orange},
    {"AddError", &TRichLog::AddError, lvErrors, Red},
};

struct EventCounts {
    int warn = 0;
    int error = 0;
    // The handlers refer to this object and to the log, so both must be alive whenever the log
    // raises an event.
    void Watch(TRichLog& log) {
        log.OnWarn = [this, &log](TComponent* sender) {
            EXPECT_EQ(sender, &log);
            ++warn;
        };
        log.OnError = [this, &log](TComponent* sender) {
            EXPECT_EQ(sender, &log);
            ++error;
        };
    }
};

TEST(RichLog, ANewLogReadsLogWithItsDefaults) {
    TRichLog log(nullptr);
    EXPECT_EQ(log.LineCount(), 1);
    EXPECT_EQ(log.Line(0), "Log");
    EXPECT_EQ(log.Verbosity(), lvInfos);
    EXPECT_TRUE(log.AutoScroll);
    EXPECT_FALSE(log.InsertDate || log.InsertTime);
    EXPECT_EQ(log.MaxLength(), 2147483632);
    EXPECT_FALSE(log.WordWrap());
}

// Every level routine at every verbosity, the raw value 6 beyond the levels included: what is
// written, in which colour, and which events are raised.
TEST(RichLog, FilterColoursAndEventsByVerbosity) {
    for (int verbosity = 0; verbosity <= 6; ++verbosity)
        for (const Routine& routine : LevelRoutines) {
            EmptyLog log;
            EventCounts events;
            events.Watch(log);
            // The integer setter is used because the loop also passes 6, which names no level.
            log.SetVerbosityAsInt(verbosity);
            (log.*routine.add)("message");
            // At verbosity 4 only AddWarn and AddError write; at 6 nothing does, as the highest
            // level is 5.
            const bool shown = verbosity <= routine.level;
            const std::vector<LogLine> expected =
                shown ? std::vector<LogLine>{{"message", routine.color, false}}
                      : std::vector<LogLine>{};
            EXPECT_EQ(LinesOf(log), expected) << routine.name << " at " << verbosity;
            // The expected count leaves the verbosity out: a dropped warning still raises its
            // event, and so does a dropped error.
            EXPECT_EQ(events.warn, routine.level == lvWarnings ? 1 : 0) << routine.name;
            EXPECT_EQ(events.error, routine.level == lvErrors ? 1 : 0) << routine.name;
        }
}

TEST(RichLog, EmptyMessagesWriteNothingButStillRaiseTheirEvents) {
    EmptyLog log;
    EventCounts events;
    events.Watch(log);
    for (const Routine& routine : LevelRoutines)
        (log.*routine.add)(QString());
    log.AddMsg(QString());
    log.AddBold(QString());
    EXPECT_EQ(log.LineCount(), 0);
    // AddWarn and AddError each ran once, so each event came once although no line was written.
    EXPECT_EQ(events.warn, 1);
    EXPECT_EQ(events.error, 1);
}

TEST(RichLog, UnfilteredRoutinesWriteInBlack) {
    EmptyLog log;
    log.SetVerbosity(lvErrors);
    log.AddMsg("plain");
    log.AddBold("bold");
    // Bold belongs to one message and must not carry over to the next.
    log.AddMsg("after");
    log.AddMsgInt("count: ", -5); // information: dropped at this verbosity
    log.SetVerbosity(lvInfos);
    // At lvInfos the same call gets through. AddMsg and AddBold above wrote even at lvErrors, as
    // they have no level to filter by.
    log.AddMsgInt("count: ", -5);
    log.AddInteger(42);
    const std::vector<LogLine> expected = {{"plain", Black, false},
                                           {"bold", Black, true},
                                           {"after", Black, false},
                                           {"count: -5", Black, false},
                                           {"42", Black, false}};
    EXPECT_EQ(LinesOf(log), expected);
}

TEST(RichLog, AddMsgWithALevelTakesThatLevelsRoute) {
    EmptyLog log;
    EventCounts events;
    events.Watch(log);
    // At the default lvInfos the first two routes, Verbose and Hints, would be dropped and the
    // count of 6 missed.
    log.SetVerbosity(lvVerbose);
    for (const Routine& routine : LevelRoutines)
        log.AddMsg(routine.name, routine.level);
    // The value 6 has no route, so this writes nothing and the count stays at 6.
    log.AddMsg("no level", TLogVerb(6));
    ASSERT_EQ(log.LineCount(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(LinesOf(log)[size_t(i)],
                  (LogLine{LevelRoutines[i].name, LevelRoutines[i].color, false}));
    EXPECT_EQ(events.warn, 1);
    EXPECT_EQ(events.error, 1);
}

TEST(RichLog, MessagesSplitIntoLinesAtEveryKindOfBreak) {
    // A carriage return with a line feed after it is one break, and either alone is one too. The
    // reverse order is therefore two breaks with an empty line between them. A break at the end
    // closes its line without opening another, so a lone break gives one empty line while an empty
    // message gives none. A zero character turns into a space.
    const struct {
        QString message;
        QStringList lines;
    } cases[] = {
        {"a\r\nb\r\nc", {"a", "b", "c"}},
        {"a\rb", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\r\n", {"a"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {QString("a") + QChar(0) + "b", {"a b"}},
        {QString(QChar(0)), {" "}},
        {"\r\n", {""}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EmptyLog log;
        log.AddInfo(c.message);
        QStringList lines;
        for (const LogLine& line : LinesOf(log))
            lines << line.Text;
        EXPECT_EQ(lines, c.lines) << c.message.toStdString();
    }
}

TEST(RichLog, EveryLineGetsItsOwnStampsAfterTheIndent) {
    // Fixes the date format, so the expected text does not depend on the machine's settings.
    FormatSettingsScope dates({".", "yyyy-MM-dd"});
    EmptyLog log;
    log.InsertTime = true;
    log.AddInfo("one\r\ntwo\r\nthree");
    // The date and the indent apply from the next add on; the three lines already written keep
    // only their time.
    log.InsertDate = true;
    log.Indent = 2;
    log.AddInfo("four");
    const QRegularExpression timed(R"(^\d\d:\d\d:\d\d  (one|two|three)$)");
    ASSERT_EQ(log.LineCount(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(timed.match(log.Line(i)).hasMatch()) << log.Line(i).toStdString();
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    // The order is indent (two spaces), date, one space, time, two spaces, text.
    EXPECT_TRUE(QRegularExpression("^  " + today + R"( \d\d:\d\d:\d\d  four$)")
                    .match(log.Line(3))
                    .hasMatch())
        << log.Line(3).toStdString();
}

TEST(RichLog, EmptyRowAndDateStampWriteWithoutStampsAndGiveTheFlagsBack) {
    FormatSettingsScope dates({".", "dd.MM.yyyy"});
    EmptyLog log;
    log.InsertDate = true;
    log.InsertTime = true;
    log.Indent = 1;
    log.AddEmptyRow();
    log.AddDateStamp();
    // An empty row consists of one space, here after an indent of 1, which makes two.
    EXPECT_EQ(log.Line(0), "  ");
    EXPECT_EQ(log.Line(1), " " + QDate::currentDate().toString("dd.MM.yyyy"));
    // Neither row above carries the usual stamps, yet both flags must be on again for the next
    // message.
    EXPECT_TRUE(log.InsertDate && log.InsertTime);
}

TEST(RichLog, RemoveLastEmptyRowsStopsAtARowOfSpaces) {
    EmptyLog log;
    log.AddInfo("text");
    log.AddEmptyRow();
    log.AddInfo("\r\n\r\n"); // two empty lines
    // The text, the row holding one space, and two lines that are really empty.
    EXPECT_EQ(log.LineCount(), 4);
    // Works upwards from the end: the two empty lines go, then the row with its space stops it. A
    // second call therefore removes nothing more.
    log.RemoveLastEmptyRows();
    EXPECT_EQ(log.LineCount(), 2);
    EXPECT_EQ(log.Line(1), " ");
    log.RemoveLastEmptyRows();
    EXPECT_EQ(log.LineCount(), 2);

    EmptyLog onlyEmpty;
    onlyEmpty.AddInfo("\r\n");
    EXPECT_EQ(onlyEmpty.LineCount(), 1);
    // With no text to stop at, the removal goes on until the log has no line left.
    onlyEmpty.RemoveLastEmptyRows();
    EXPECT_EQ(onlyEmpty.LineCount(), 0);
}

TEST(RichLog, LoweringTheVerbosityDoesNotBringBackADroppedMessage) {
    EmptyLog log;
    // The filter acts when a message is added. At lvInfos the hint is thrown away at once, so no
    // later change can show it.
    log.AddHint("hint");
    log.SetVerbosity(lvVerbose);
    EXPECT_EQ(log.LineCount(), 0);
    log.AddHint("later hint");
    EXPECT_EQ(log.Line(0), "later hint");
}

TEST(RichLog, VerbosityAsIntKeepsTheLowByte) {
    TRichLog log(nullptr);
    // 260 is 0x104; its low byte is 4, which is lvWarnings.
    log.SetVerbosityAsInt(256 + 4);
    EXPECT_EQ(log.Verbosity(), lvWarnings);
    EXPECT_EQ(log.VerbosityAsInt(), 4);
}

TEST(RichLog, AddFromFileFiltersEveryLineOnItsOwn) {
    TempFiles files;
    const QString path = files.Write("first\r\n\r\nthird\r\n");
    EmptyLog log;
    EventCounts events;
    events.Watch(log);
    log.AddFromFile(path, lvErrors);
    const std::vector<LogLine> expected = {{"first", Red, false}, {"third", Red, false}};
    EXPECT_EQ(LinesOf(log), expected);
    // Three events for two written lines: each line of the file is an add of its own, and the
    // empty one raises its event without writing.
    EXPECT_EQ(events.error, 3);

    log.AddFromFile(path, lvHints);
    EXPECT_EQ(log.LineCount(), 2);
    // A file that cannot be opened throws before anything is added or raised, so both counts stay
    // as they were.
    EXPECT_THROW(log.AddFromFile(files.Folder() + "/missing", lvErrors), Exception);
    EXPECT_EQ(log.LineCount(), 2);
    EXPECT_EQ(events.error, 3);
}

TEST(RichLog, AppendToFileAddsTheWholeTextAsUtf8Twice) {
    TempFiles files;
    // The folder does not exist yet, so the first append has to create it. The second adds the
    // whole text again, not just what is new.
    const QString path = files.Folder() + "/new folder/log.txt";
    EmptyLog log;
    log.AddInfo("Grüße");
    log.AddError("x");
    log.AppendToFile(path);
    log.AppendToFile(path);
    // The file gets no byte order mark, and the last line ends with a break too, so the second
    // copy starts on a new line.
    const QByteArray once = QString("Grüße\r\nx\r\n").toUtf8();
    EXPECT_EQ(ReadFileBytes(path), once + once);
}

TEST(RichLog, SavesAndLoadsTextOrHtmlByItsPlainTextMode) {
    TempFiles files;
    EmptyLog log;
    log.AddInfo("line one");
    log.AddError("line <two>");

    log.PlainText = true;
    const QString text = files.Folder() + "/log.txt";
    log.SaveAsRtf(text);
    EXPECT_EQ(ReadFileBytes(text), "line one\r\nline <two>\r\n");
    log.PlainText = false;
    const QString html = files.Folder() + "/log.html";
    log.SaveAsRtf(html);
    // With PlainText off the file is HTML, whatever the routine's name says, so the angle brackets
    // are escaped.
    EXPECT_TRUE(ReadFileBytes(html).contains("line &lt;two&gt;"));

    // Each file is read back in the mode it was written in, and both must give the same text.
    for (const auto& [path, plain] : {std::pair{text, true}, std::pair{html, false}}) {
        TRichLog loaded(nullptr);
        loaded.PlainText = plain;
        EXPECT_TRUE(loaded.LoadFromFile(path));
        EXPECT_EQ(loaded.Text(), "line one\r\nline <two>\r\n") << path.toStdString();
    }
    TRichLog html2(nullptr);
    ASSERT_TRUE(html2.LoadFromFile(html));
    // HTML also brings back the colour, which the plain text file cannot hold.
    EXPECT_EQ(LinesOf(html2)[1], (LogLine{"line <two>", Red, false}));

    // A failed load reports false and keeps the present lines, while a failed save throws. Unlike
    // AppendToFile, saving does not create the folder.
    EXPECT_FALSE(log.LoadFromFile(files.Folder() + "/missing"));
    EXPECT_EQ(log.LineCount(), 2);
    EXPECT_THROW(log.SaveAsRtf(files.Folder() + "/no such folder/log.txt"), Exception);
}

TEST(RichLog, CopyAllPutsTheWholeTextOnTheClipboard) {
    EmptyLog log;
    log.AddInfo("a");
    log.AddInfo("b");
    log.CopyAll();
    EXPECT_EQ(QApplication::clipboard()->text(), "a\nb");
    // One character for each line and one separator between them: no break is selected after the
    // last line.
    EXPECT_EQ(log.textCursor().selectedText().size(), 3);

    // Writing on after the copy leaves what is selected as it was.
    log.AddBold("bold");
    log.AddInfo("regular");
    log.CopyAll();
    // Everything is selected at this point. Inserting through the selecting cursor would replace
    // the whole text instead of adding to it.
    log.AddInfo("more");
    const std::vector<LogLine> expected = {{"a", Black, false},
                                           {"b", Black, false},
                                           {"bold", Black, true},
                                           {"regular", Black, false},
                                           {"more", Black, false}};
    EXPECT_EQ(LinesOf(log), expected);
}

TEST(RichLog, TheContentLimitCutsTheLastLine) {
    EmptyLog log;
    log.SetMaxLength(8);
    log.AddInfo("abcd");
    log.AddInfo("efghij");
    log.AddInfo("k");
    // A line break counts as one character: the first line uses 5 of the 8, which leaves 3 for the
    // second and nothing for the third.
    EXPECT_EQ(log.Text(), "abcd\r\nefg\r\n");
}

// Many adds in one turn of the event loop are served by one scroll, once the loop runs.
TEST(RichLog, AddsScrollToTheEndOnceTheEventLoopRuns) {
    TRichLog log(nullptr);
    log.resize(300, 120);
    log.show();
    QScrollBar& bar = *log.verticalScrollBar();
    int moves = 0;
    QObject::connect(&bar, &QScrollBar::valueChanged, [&moves] { ++moves; });
    for (int i = 0; i < 200; ++i)
        log.AddInfo(QString::number(i));
    EXPECT_EQ(bar.value(), 0);
    QCoreApplication::processEvents();
    // Without this the next check could pass with nothing to scroll, as both values would be 0.
    EXPECT_GT(bar.maximum(), 0);
    EXPECT_EQ(bar.value(), bar.maximum());
    EXPECT_EQ(moves, 1);

    log.AutoScroll = false;
    bar.setValue(0);
    log.AddInfo("not followed");
    QCoreApplication::processEvents();
    EXPECT_EQ(bar.value(), 0);
}

} // namespace
