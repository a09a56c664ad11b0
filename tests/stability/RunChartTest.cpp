// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/window/RunChart.h"
#include "stability/RunJournal.h"
#include "stability/RunSamples.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Feeds journal lines to the chart and checks the turns, findings and per-core lines it derives,
// both line by line and from a whole file. The lines come from the same functions that format
// events and samples for a journal, and their times are offsets from this one moment, so the
// chart's numbers can be read as seconds since the start. The moment is taken once, because lines
// built from differing starts would no longer agree.
const QDateTime Start = QDateTime::currentDateTime().addSecs(-3600);

QByteArray Sample(int Core, int Second, double Busy, bool Finding = false) {
    TMachineReading reading;
    // The last value is the temperature. Leaving it unset lets the test see a point without a
    // value.
    reading.Cpus = {{Core * 2, Busy, 4.5, std::nullopt}};
    return SampleLine(SampleOf(reading, {{Core, Core * 2}}, 1, Finding, Start.addSecs(Second)));
}

// Writes each point as second=value, with "-" for a point that has no value, so a whole line can
// be compared as one string.
std::string Points(const TChartLine& Line) {
    QStringList out;
    for (const auto& [at, value] : Line.Points)
        out << QStringLiteral("%1=%2").arg(at).arg(value ? QString::number(*value) : "-");
    return out.join(' ').toStdString();
}

// A run of two turns of core 1 around one of core 2, the second turn of core 1 with a finding.
QList<QByteArray> Journal() {
    // The last entry is cut off in the middle, as a write that was interrupted would leave it. It
    // must add nothing, so the last moment stays at second 25.
    return {
        EventLine({{"kind", "int"}}, "start", Start),
        EventLine({{"core", 1}, {"cpu", 2}, {"round", 1}}, "turn", Start.addSecs(1)),
        Sample(1, 1, 99),
        Sample(1, 6, 98),
        EventLine({{"core", 1}, {"round", 1}, {"outcome", "passed"}}, "result", Start.addSecs(11)),
        EventLine({{"core", 2}, {"cpu", 4}, {"round", 1}}, "turn", Start.addSecs(11)),
        Sample(2, 12, 97),
        EventLine({{"core", 2}, {"round", 1}, {"outcome", "passed"}}, "result", Start.addSecs(21)),
        EventLine({{"core", 1}, {"cpu", 2}, {"round", 2}}, "turn", Start.addSecs(21)),
        Sample(1, 22, 96),
        Sample(1, 25, 95, true),
        "{\"event\":\"sample\",\"cut"};
}

} // namespace

// Every turn is a span, the finding a mark, and each core's line breaks between its turns.
TEST(RunChart, DrawsEachTurnsSpanTheFindingsAndEachCoresLinePerTurn) {
    TRunChart chart;
    for (const QByteArray& line : Journal())
        chart.Add(line);
    const TChartData data = chart.Data();
    EXPECT_EQ(data.From, 0);
    EXPECT_EQ(data.To, 25) << "the last line's moment, the run not live";
    ASSERT_EQ(data.Turns.size(), 3u);
    EXPECT_EQ((std::tuple(data.Turns[0].From, data.Turns[0].To, data.Turns[0].Core)),
              std::tuple(1.0, 11.0, 1));
    EXPECT_EQ((std::tuple(data.Turns[1].From, data.Turns[1].To, data.Turns[1].Core)),
              std::tuple(11.0, 21.0, 2));
    EXPECT_EQ((std::tuple(data.Turns[2].From, data.Turns[2].To, data.Turns[2].Core)),
              std::tuple(21.0, 25.0, 1))
        << "the turn under way reaches the last line";
    EXPECT_EQ(data.Findings, std::vector<double>{25});
    ASSERT_EQ(data.Busy.size(), 2u);
    // Core 1 rests from 11 to 21 while core 2 has its turn. The point without a value at 22, ahead
    // of the real one, keeps the line from being drawn across that rest.
    EXPECT_EQ(Points(data.Busy[0]), "1=99 6=98 22=- 22=96 25=95");
    EXPECT_EQ(Points(data.Busy[1]), "12=97");
    EXPECT_EQ(Points(data.Celsius[1]), "12=-") << "a temperature the machine did not tell";

    // Given the present moment, the chart ends there, at 40 instead of 25, and the unfinished turn
    // grows with it.
    const TChartData live = chart.Data(Start.addSecs(40));
    EXPECT_EQ(live.To, 40);
    EXPECT_EQ(live.Turns.back().To, 40) << "a live run's turn reaches now";
}

// A run offered again after its end shows what its journal holds, as the live one did.
TEST(RunChart, ReadsAWholeJournalAsItWasWritten) {
    QTemporaryDir folder;
    const QString path = folder.filePath("run.jsonl");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    TRunChart live;
    for (const QByteArray& line : Journal()) {
        // The file needs one event on each line, so a newline is added where the entry has none,
        // which includes the cut one.
        file.write(line.endsWith('\n') ? line : line + '\n');
        live.Add(line);
    }
    // Closing flushes what is still buffered; read before that, the file could lack its last
    // lines.
    file.close();
    TRunChart read;
    read.Read(path);
    EXPECT_EQ(read.Data(), live.Data());
    TRunChart missing;
    missing.Read(folder.filePath("missing.jsonl"));
    // A file that is not there gives an empty chart and no exception.
    EXPECT_EQ(missing.Data(), TChartData{});
}
