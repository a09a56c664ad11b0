// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/HtmlReport.h"
#include "platform/os/Exceptions.h"
#include "stability/ReplayCommand.h"
#include "stability/RunJournal.h"
#include "stability/RunReport.h"
#include "stability/RunSamples.h"
#include "support/FakeSysfs.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Checks the HTML report of a stability run, from the journal it is read from to the file it is
// written to. Most tests take a record from EndedRun, change the fields they are about, render it
// through Page and count pieces of markup in the text, so they depend on the exact tags and
// classes. Others write a TRunJournal into a temporary folder and check the turns, points and
// findings that ReadRunTimeline makes of it. The rest cover the replay command, the machine facts
// read from fake proc and sys trees, and the choice of format by file extension. Times are offsets
// from Start, which keeps them independent of the local time zone.
const QDateTime Start(QDate(2026, 12, 15), QTime(14, 0, 0), Qt::OffsetFromUTC, 3600);

// The run lasts 4 minutes and is marked Failed although its rows all pass; tests that need a
// failed core set it themselves. CPU numbers go up in twos (0, 2, 4), so they cannot be confused
// with core numbers. With Cores = 0 both lists stay empty for the caller to fill.
TRunRecord EndedRun(int Cores = 2) {
    TRunRecord run;
    run.Settings.KindKey = "avx2";
    run.Settings.KindCaption = "AVX2 + FMA, checked";
    run.Settings.Rounds = 2;
    run.Version = "2.3.9840.1234";
    run.Kernel = "6.1.0-18-amd64";
    run.Seed = 0xC0FFEE00000001;
    run.Started = Start;
    run.Ended = Start.addSecs(240);
    run.Outcome = TRunOutcome::Failed;
    for (int core = 1; core <= Cores; ++core) {
        run.Settings.Cores << core;
        run.Cores.push_back({.Core = core,
                             .Cpu = 2 * (core - 1),
                             .Outcome = TCoreOutcome::Passed,
                             .TestedSeconds = 120});
    }
    return run;
}

// The angle brackets in the processor name make each page rendered with it exercise the escaping
// too.
const TMachineFacts Machine{"Example CPU <9000>", "0xf0", "n/a (only root may read it)"};

// The report comes as UTF-8 bytes and is decoded here, so that characters such as the degree sign
// can be searched for as text.
QString Page(const TRunRecord& Run, const TRunTimeline& Timeline = {}) {
    return QString::fromUtf8(RunReportHtml(Run, Timeline, Machine));
}

// Nothing of the page is fetched: no script, no link, no picture, font or style from elsewhere.
void ExpectSelfContained(const QString& Page) {
    for (const char* outside : {"<script", "<link", "<img", "<iframe", "<object",
                                "src=", "href=", "url(", "@import", "javascript:"})
        EXPECT_FALSE(Page.contains(QLatin1String(outside), Qt::CaseInsensitive)) << outside;
    EXPECT_EQ(Page.count(QStringLiteral("http")), Page.count(QStringLiteral("<svg ")))
        << "only the SVG namespace names an address";
}

TEST(HtmlReport, EscapesEveryTextFromOutside) {
    TRunRecord run = EndedRun();
    // Holds the characters that matter in HTML text and attributes: both angle brackets, double
    // quotes and an ampersand.
    const QString hostile = QStringLiteral("<script>alert(\"x\")</script> & <b>");
    run.Cores[1].Outcome = TCoreOutcome::WrongResult;
    run.Cores[1].FirstError = TFirstError{1, 3.5, hostile};
    run.Settings.KindCaption = hostile;
    run.Kernel = hostile;
    TRunTimeline timeline;
    timeline.Findings.push_back({Start.addSecs(100), 2, hostile});
    timeline.Points.push_back({Start.addSecs(100), 2, 70.0, 4.5});
    TMachineFacts machine = Machine;
    machine.Processor = hostile;
    const QString page = QString::fromUtf8(RunReportHtml(run, timeline, machine));
    ExpectSelfContained(page);
    // ExpectSelfContained already looks for the script tag; this catches the other one. It holds
    // only as long as the page uses no bold tag of its own.
    EXPECT_FALSE(page.contains(QStringLiteral("<b>")));
    const QString escaped =
        QStringLiteral("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; &lt;b&gt;");
    // The kind, the kernel, the processor, the first error and the finding's mark.
    EXPECT_EQ(page.count(escaped), 5);
}

TEST(HtmlReport, HoldsSettingsMachineReplayAndEveryCore) {
    TRunRecord run = EndedRun(3);
    run.Cores[2].Outcome = TCoreOutcome::WrongResult;
    run.Cores[2].Errors = 4;
    // This is the only reading set on the three rows and is shown rounded, as 81.3. The n/a cells
    // counted below are the remaining ones: two temperatures and three of the other reading.
    run.Cores[2].MaxCelsius = 81.34;
    run.Cores[2].FirstError = TFirstError{2, 12.5, "sum 3, expected 4"};
    const QString page = Page(run);
    // Some of these texts are derived: the seed is padded to 16 hex digits, the start keeps its
    // offset of 3600 s as +01:00, and the 120 tested seconds become 2 min 00 s. The replay command
    // is escaped before the search because the page shows it escaped.
    for (const QString& shown :
         {QStringLiteral("00c0ffee00000001"), QStringLiteral("2026-12-15T14:00:00+01:00"),
          QStringLiteral("6.1.0-18-amd64"), QStringLiteral("Example CPU &lt;9000&gt;"),
          QStringLiteral("0xf0"), QStringLiteral("n/a (only root may read it)"),
          ReplayCommand(run).toHtmlEscaped(),
          QStringLiteral("round 2, after 12.5 s: sum 3, "
                         "expected 4"),
          QStringLiteral("81.3 °C"), QStringLiteral("2 min 00 s")})
        EXPECT_TRUE(page.contains(shown)) << shown.toStdString();
    EXPECT_EQ(page.count(QStringLiteral("<tr><td>Core ")), 3);
    EXPECT_EQ(page.count(QStringLiteral("class=\"result failed\"")), 2); // the run and Core 3
    // A reading that was never taken is said to be missing, not drawn as zero.
    EXPECT_EQ(page.count(QStringLiteral("<td class=\"n\">n/a</td>")), 5);
    // Page was given no timeline, so the report has to say why there is nothing to chart.
    EXPECT_TRUE(page.contains(
        QStringLiteral("n/a: the run has no journal, or its journal tells no readings")));
}

// Sampled lines break where the core was not loaded, and per-turn highs are dots.
TEST(HtmlReport, ChartsDrawSamplesAsLinesAndTurnsAsDots) {
    const TRunRecord run = EndedRun();
    TRunTimeline timeline;
    // The second turn has no end time, as when a run stops inside it, and must still be shaded:
    // two rectangles are expected below.
    timeline.Turns = {{1, 1, Start, Start.addSecs(60)}, {2, 1, Start.addSecs(60), {}}};
    // Core 1 gets 12 samples from 0 to 55 s and 12 more from 180 to 235 s, the later ones without
    // a clock. They are added alternately, so the points are not in order of time and the two
    // lines come out right only if the report does not rely on that order.
    for (int second = 0; second < 60; second += 5) {
        timeline.Points.push_back({Start.addSecs(second), 1, 60.0 + second / 5, 4.0});
        timeline.Points.push_back({Start.addSecs(180 + second), 1, 60.0, std::nullopt});
    }
    timeline.Findings.push_back({Start.addSecs(90), 2, QStringLiteral("1 wrong: lane 3")});
    timeline.PerTurn = false;
    const QString sampled = Page(run, timeline);
    ExpectSelfContained(sampled);
    EXPECT_EQ(sampled.count(QStringLiteral("<svg ")), 2);
    EXPECT_EQ(sampled.count(QStringLiteral("<rect class=\"turn\"")), 2);
    EXPECT_EQ(sampled.count(QStringLiteral("<g class=\"finding\"><title>1 wrong: lane 3")), 1);
    static const QRegularExpression celsius(
        QStringLiteral("<path class=\"celsius\" d=\"([^\"]*)\""));
    const QRegularExpressionMatch line = celsius.match(sampled);
    ASSERT_TRUE(line.hasMatch());
    // Each M in the path data starts a new stroke, so two of them mean the gap was left open
    // instead of bridged by a line.
    EXPECT_EQ(line.captured(1).count(u'M'), 2) << "two stretches of samples, 2 minutes apart";
    EXPECT_EQ(sampled.count(QStringLiteral("<path class=\"ghz\"")), 1);
    EXPECT_EQ(sampled.count(QStringLiteral("clock n/a: none was read")), 1); // Core 2

    // The same points are drawn again as highs of turns. All 24 have a temperature, but only the
    // first 12 have a clock, which gives 24 and 12 dots.
    timeline.PerTurn = true;
    const QString perTurn = Page(run, timeline);
    EXPECT_FALSE(perTurn.contains(QStringLiteral("<path class=\"celsius\"")));
    EXPECT_EQ(perTurn.count(QStringLiteral("<circle class=\"celsius\"")), 24);
    EXPECT_EQ(perTurn.count(QStringLiteral("<circle class=\"ghz\"")), 12);
}

// A day of samples every 5 s on 64 cores: a chart keeps no more points than pixels.
TEST(HtmlReport, LongRunsAreAveragedPerPixel) {
    TRunRecord run = EndedRun(4);
    run.Ended = Start.addSecs(86400);
    TRunTimeline timeline;
    timeline.PerTurn = false;
    // That makes 17280 samples per core. Spread over 960 pixels, one pixel stands for 90 s, or 18
    // samples, so the points must be merged to stay within the limit of 961.
    for (int second = 0; second < 86400; second += 5)
        for (int core = 1; core <= 4; ++core)
            timeline.Points.push_back({Start.addSecs(second), core, 50.0 + core, 3.0});
    const QString page = Page(run, timeline);
    static const QRegularExpression paths(
        QStringLiteral("<path class=\"(celsius|ghz)\" d=\"([^\"]*)\""));
    int count = 0;
    for (const QRegularExpressionMatch& path : paths.globalMatch(page)) {
        ++count;
        // A path has one M or L command per point, so counting the letters counts the points. The
        // lower limit makes sure that averaging does not thin out the line either.
        const qsizetype points = path.captured(2).count(u'L') + path.captured(2).count(u'M');
        EXPECT_GT(points, 900);
        EXPECT_LE(points, 961);
        EXPECT_EQ(path.captured(2).count(u'M'), 1) << "a pixel holds a minute and a half";
    }
    // Four cores with a temperature line and a clock line each.
    EXPECT_EQ(count, 8);
}

// What the run sets that changes what it computes, and what failed it beside its cores.
TEST(HtmlReport, HoldsWhatFailsTheRunBesideItsCores) {
    TRunRecord run = EndedRun();
    run.Settings.VaryFrequency = true;
    // The cast comes before the shift because 4 << 30 is 2^32, which does not fit in a 32-bit int.
    // The page shows it as 4G.
    run.Settings.MemoryBytes = std::uint64_t(4) << 30;
    run.Settings.Background = TBackgroundLoad::Full;
    run.Settings.BackgroundCores = {5, 6, 7, 9};
    run.BackgroundErrors = 2;
    run.CorrectedMemoryErrors = 3;
    run.UncorrectedMemoryErrors = 1;
    const QString page = Page(run);
    // Name and value are matched as one whole table row, so a value that landed beside the wrong
    // name would fail. The background cores 5, 6, 7 and 9 are shortened to 5-7,9.
    for (const auto& [name, value] : {std::pair{"Vary the frequency", "yes"},
                                      {"Memory kind's buffer", "4G"},
                                      {"Background load", "full"},
                                      {"Background cores", "5-7,9"},
                                      {"Errors on background cores", "2"},
                                      {"Memory errors (EDAC)", "3 corrected, 1 uncorrected"}})
        EXPECT_TRUE(page.contains(QStringLiteral("<tr><th>%1</th><td>%2</td></tr>")
                                      .arg(QLatin1String(name), QLatin1String(value))))
            << name;
    // Without a size or a list of cores the rows stay in the table and tell in words what applies.
    run.Settings.MemoryBytes.reset();
    run.Settings.BackgroundCores.clear();
    const QString defaults = Page(run);
    EXPECT_TRUE(defaults.contains(
        QStringLiteral("<tr><th>Memory kind's buffer</th><td>the default</td></tr>")));
    EXPECT_TRUE(defaults.contains(
        QStringLiteral("<tr><th>Background cores</th><td>the tested ones</td></tr>")));
}

// A finding's text comes from outside: its %1 is text, not a place for the marker's numbers.
TEST(HtmlReport, FindingTextKeepsItsPercentSigns) {
    TRunTimeline timeline;
    // QString::arg replaces the lowest numbered marker it finds. If the text were put in before
    // the coordinates, its own %1 would be taken for one of theirs and be overwritten.
    timeline.Findings.push_back({Start.addSecs(60), 1, QStringLiteral("wrong at 50%1 here %4")});
    timeline.Turns.push_back({1, 1, Start, Start.addSecs(120)});
    const QString page = Page(EndedRun(), timeline);
    EXPECT_TRUE(page.contains(QStringLiteral("<title>wrong at 50%1 here %4</title><line ")));
    // An attribute value that begins with a percent sign would be a marker that no argument has
    // filled.
    EXPECT_FALSE(page.contains(QStringLiteral("\"%")));
}

// A sample stamped far off, as after the clock was set with no RTC, leaves the axis readable.
TEST(HtmlReport, AStrayTimeKeepsTheAxisShort) {
    // Runs once with an end time and once without, since an unfinished run has no end to bound the
    // axis by.
    for (const bool ended : {true, false}) {
        TRunRecord run = EndedRun(1);
        if (!ended)
            run.Ended = QDateTime();
        TRunTimeline timeline;
        timeline.PerTurn = false;
        // The second point lies in 1970, more than fifty years before Start. An axis stretched to
        // include it would need a huge number of grid lines at any readable spacing.
        timeline.Points = {{Start.addSecs(10), 1, 60.0, 4.0},
                           {QDateTime::fromSecsSinceEpoch(5, Qt::UTC), 1, 60.0, 4.0}};
        const QString page = Page(run, timeline);
        const qsizetype ticks = page.count(QStringLiteral("<line class=\"grid\""));
        EXPECT_LE(ticks, 9) << ended;
        // Bounded to its 4 minutes, the run keeps the ticks of its own time.
        if (ended) {
            EXPECT_GE(ticks, 4);
        }
        // The size limit also catches output that grows with the length of the axis in markup
        // other than grid lines.
        EXPECT_LT(page.size(), 20000) << ended;
    }
}

TEST(HtmlReport, ReplayGivesEverySettingAndQuotesWhatIsNoWord) {
    TRunRecord run = EndedRun(0);
    run.Settings.Cores = {6, 1, 2, 3, 4, 9, 10};
    run.Settings.StopOnError = true;
    run.Settings.Order = TTurnOrder::Random;
    // The cores are given out of order and come out sorted, with neighbours joined: 1-4,6,9-10.
    // Seconds, threads, idle and retest are not set here, so this text also fixes their defaults
    // and must change along with them.
    EXPECT_EQ(ReplayCommand(run),
              "haldrix --cycle --kind avx2 --cores 1-4,6,9-10 --seconds 60 --rounds 2 --threads 1 "
              "--idle 0 --order random --retest 10 --stop-on-error --pattern steady --seed "
              "00c0ffee00000001");
    run.Settings.KindKey = "it's; rm";
    // A shell allows no single quote inside single quotes, so the text is closed, an escaped quote
    // is added and the quotes are opened again. Without this the semicolon would end the command.
    EXPECT_TRUE(ReplayCommand(run).contains(QStringLiteral("--kind 'it'\\''s; rm' ")));
    // A plain load is replayed by another form of the command, with --load and --for in place of
    // the cycle's cores, seconds and rounds. The stop-on-error and random order set above are left
    // out of it.
    run.PlainLoad = true;
    run.Settings.KindKey = "spin";
    run.Settings.Cores = {1};
    run.Settings.SecondsPerCore = 90;
    EXPECT_EQ(ReplayCommand(run), "haldrix --load 1 --kind spin --for 90s --pattern steady --seed "
                                  "00c0ffee00000001");
}

// The timeline of a journal as the run writes it: turns from their line to their result, a
// finding where the errors grew, machine checks with or without a core.
TEST(HtmlReport, TimelineComesFromTheJournal) {
    QTemporaryDir folder;
    TRunRecord run = EndedRun();
    QString path;
    {
        // The journal lives in a block of its own, so it is destroyed before the file is read
        // back.
        TRunJournal journal(folder.path(), run);
        path = journal.Path();
        TCoreResult core = run.Cores[0];
        journal.Turn(1, 0, 1, Start.addSecs(1));
        core.MaxCelsius = 71;
        journal.Result(core, 1, Start.addSecs(61));
        journal.Turn(2, 2, 1, Start.addSecs(62));
        journal.MachineCheck(2, 2, 1, "bank 5", Start.addSecs(70));
        // A machine check without a core becomes a finding with core 0, which is no valid number
        // since cores count from 1.
        journal.MachineCheck(4, std::nullopt, 1, "bank 1", Start.addSecs(71));
        TCoreResult wrong = run.Cores[1];
        wrong.Outcome = TCoreOutcome::WrongResult;
        wrong.Errors = 2;
        wrong.FirstError = TFirstError{1, 5, "lane <3>"};
        journal.Result(wrong, 1, Start.addSecs(122));
        journal.Turn(1, 0, 2, Start.addSecs(123));
        // The open turn belongs to Core 1, so this result of Core 2 must not close it. Its error
        // count is still 2, as in the line before, so it adds no finding.
        journal.Result(wrong, 2, Start.addSecs(124)); // a line of the wrong core, nothing new
    }
    const TRunTimeline timeline = ReadRunTimeline(path);
    ASSERT_EQ(timeline.Turns.size(), 3U);
    EXPECT_EQ(timeline.Turns[1].Since, Start.addSecs(62));
    EXPECT_EQ(timeline.Turns[1].Until, Start.addSecs(122));
    EXPECT_FALSE(timeline.Turns[2].Until.isValid());
    // One point for each result line, even where the result holds no reading. Turn and machine
    // check lines add none.
    ASSERT_EQ(timeline.Points.size(), 3U);
    EXPECT_EQ(timeline.Points[0].Celsius, 71);
    EXPECT_FALSE(timeline.Points[0].GHz);
    ASSERT_EQ(timeline.Findings.size(), 3U);
    EXPECT_EQ(timeline.Findings[0].Core, 2);
    EXPECT_EQ(timeline.Findings[1].Core, 0);
    // The count comes from the growth of Errors from 0 to 2. The text is still unescaped at this
    // stage; escaping belongs to the page.
    EXPECT_EQ(timeline.Findings[2].Text, "2 wrong: lane <3>");
    // A missing journal gives an empty timeline instead of an exception.
    EXPECT_TRUE(ReadRunTimeline(folder.filePath("none.jsonl")).Points.empty());
}

// Every core of a turn is shaded, the siblings and an all-at-once round's others too; a turn
// that a crash cut short ends where its journal went quiet, not at the end of the resumed run.
TEST(HtmlReport, TimelineShadesEveryCoreOfATurnAndEndsTheCutOnes) {
    QTemporaryDir folder;
    TRunRecord run = EndedRun(3);
    QString path;
    {
        TRunJournal journal(folder.path(), run);
        path = journal.Path();
        journal.Turn(1, 0, 1, Start, {2, 3});
        for (const TCoreResult& core : run.Cores)
            journal.Result(core, 1, Start.addSecs(60));
        journal.Turn(1, 0, 2, Start.addSecs(61), {2, 3});
        journal.Result(run.Cores[1], 2, Start.addSecs(70));
        // This is the last line before the run resumes, so its time, 75 s, is where the turns
        // still open are taken to end.
        journal.Sample(TRunSample{Start.addSecs(75), 2, false, {{1, 99.0, 60.0, std::nullopt}}});
        journal.Resume(Start.addSecs(600));
        journal.Turn(1, 0, 2, Start.addSecs(601));
    }
    const TRunTimeline timeline = ReadRunTimeline(path);
    // Two turns of three cores each and one turn of a single core after the resume: 3 + 3 + 1.
    ASSERT_EQ(timeline.Turns.size(), 7U);
    // Turns 0 to 2 end with their results at 60 s. In the second round only Core 2, turn 4, has a
    // result, at 70 s; turns 3 and 5 were cut short and end at 75 s, not at the resume at 600 s.
    for (size_t turn = 0; turn < 6; ++turn) {
        EXPECT_EQ(timeline.Turns[turn].Core, int(turn % 3) + 1) << turn;
        EXPECT_EQ(timeline.Turns[turn].Until, Start.addSecs(turn < 3    ? 60
                                                            : turn == 4 ? 70
                                                                        : 75))
            << turn;
    }
    EXPECT_FALSE(timeline.Turns[6].Until.isValid());
}

// Where the journal holds samples, they are the points, and the turns' highs are not.
TEST(HtmlReport, SamplesReplaceTheHighsOfTheTurns) {
    QTemporaryDir folder;
    const TRunRecord run = EndedRun();
    QString path;
    {
        TRunJournal journal(folder.path(), run);
        path = journal.Path();
        journal.Turn(1, 0, 1, Start);
        // Four samples, at 0, 5, 10 and 15 s, with 60, 65, 70 and 75 degrees and no clock.
        for (int second = 0; second < 20; second += 5)
            journal.Sample(TRunSample{
                Start.addSecs(second), 1, false, {{1, 99.0, 60.0 + second, std::nullopt}}});
        TCoreResult core = run.Cores[0];
        // A high that no sample reached. If the result still added its point, there would be five
        // points and the last would read 90.
        core.MaxCelsius = 90;
        journal.Result(core, 1, Start.addSecs(20));
    }
    const TRunTimeline timeline = ReadRunTimeline(path);
    EXPECT_FALSE(timeline.PerTurn);
    ASSERT_EQ(timeline.Points.size(), 4U);
    EXPECT_EQ(timeline.Points[3].At, Start.addSecs(15));
    EXPECT_EQ(timeline.Points[3].Celsius, 75);
    EXPECT_FALSE(timeline.Points[3].GHz);
    // Samples replace only the points; the shading still comes from the turn lines.
    EXPECT_EQ(timeline.Turns.size(), 1U);
}

TEST(HtmlReport, MachineFactsSayWhyTheyAreMissing) {
    FakeSysfs proc;
    FakeSysfs sys;
    // The two processors differ in name, so the test shows that the first block is the one
    // reported.
    proc.Write("cpuinfo", "processor\t: 0\nmodel name\t: Example CPU 9000\nmicrocode\t: 0xa20\n\n"
                          "processor\t: 1\nmodel name\t: Other\n");
    TMachineFacts facts = ReadMachineFacts(proc.Root(), sys.Root());
    EXPECT_EQ(facts.Processor, "Example CPU 9000");
    EXPECT_EQ(facts.Microcode, "0xa20");
    EXPECT_EQ(facts.Ppin, "n/a (this processor or kernel does not tell it)");
    sys.Write("devices/system/cpu/cpu0/topology/ppin", "0x1234abcd\n");
    EXPECT_EQ(ReadMachineFacts(proc.Root(), sys.Root()).Ppin, "0x1234abcd");
    // This cpuinfo has neither a model name nor a microcode line, as on ARM. The processor is then
    // named by its implementer and part, and the microcode gives its reason for being absent.
    proc.Write("cpuinfo", "processor\t: 0\nCPU implementer\t: 0x41\nCPU part\t: 0xd0c\n");
    facts = ReadMachineFacts(proc.Root(), sys.Root());
    EXPECT_EQ(facts.Processor, "implementer 0x41, part 0xd0c");
    EXPECT_EQ(facts.Microcode, "n/a (cpuinfo does not tell it)");
    // The fake sys tree stands in as the proc root because it holds no cpuinfo, which tells an
    // unreadable file from one that lacks a line.
    EXPECT_EQ(ReadMachineFacts(sys.Root(), sys.Root()).Processor, "n/a (cpuinfo cannot be read)");
}

TEST(HtmlReport, WrittenByTheExtensionInAnyCase) {
    QTemporaryDir folder;
    const QString path = folder.filePath("Run.HTML");
    WriteRunReport(EndedRun(), path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("<!DOCTYPE html>"));
    // Only the full extension selects this format. The refusal must come before the file is
    // created, so that no empty report is left behind.
    EXPECT_THROW(WriteRunReport(EndedRun(), folder.filePath("run.htm")), Exception);
    EXPECT_FALSE(QFile::exists(folder.filePath("run.htm")));
}

} // namespace
