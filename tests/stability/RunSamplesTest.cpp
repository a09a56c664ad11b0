// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/RunSamples.h"
#include "stability/RunJournal.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

const QDateTime At(QDate(2026, 12, 15), QTime(14, 2, 11), QTimeZone(3600));

TMachineReading Reading() {
    TMachineReading reading;
    reading.Cpus = {{0, 12.34, 4.2137, 61.26},
                    {2, 99.96, std::nullopt, std::nullopt},
                    {5, std::nullopt, 3.1, 70.0}};
    return reading;
}

std::string Cores(const TRunSample& Sample) {
    QStringList out;
    const auto text = [](const std::optional<double>& Value) {
        return Value ? QString::number(*Value) : QStringLiteral("-");
    };
    for (const TCoreSample& core : Sample.Cores)
        out << QStringLiteral("%1:%2/%3/%4")
                   .arg(core.Core)
                   .arg(text(core.BusyPercent), text(core.Celsius), text(core.GHz));
    return out.join(' ').toStdString();
}

} // namespace

// Each core gets its own CPU's readings, rounded as the journal keeps them; what the machine
// does not tell stays unknown, and a core whose CPU was not read has nothing.
TEST(RunSamples, ALineGivesBackWhatTheCoresRead) {
    const TRunSample sample = SampleOf(Reading(), {{1, 0}, {3, 2}, {4, 5}, {7, 9}}, 2, true, At);
    const QByteArray line = SampleLine(sample);
    EXPECT_TRUE(line.endsWith('\n'));
    EXPECT_FALSE(line.contains("null")) << line.toStdString();
    const std::vector<TRunSample> back = SamplesOf(line, "journal");
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].At, At);
    EXPECT_EQ(back[0].Round, 2);
    EXPECT_TRUE(back[0].Finding);
    EXPECT_EQ(Cores(back[0]), "1:12.3/61.3/4.214 3:100/-/- 4:-/70/3.1 7:-/-/-");

    const TRunSample beat = SampleOf(Reading(), {{1, 0}}, 1, false, At);
    EXPECT_FALSE(SampleLine(beat).contains("finding"));
    EXPECT_FALSE(SamplesOf(SampleLine(beat), "journal")[0].Finding);
}

// The run's reader passes over sample lines without a note, and the sample reader over every
// other line; a sample that cannot be read is skipped and told, a line cut by a crash is left
// to the run's reader to tell.
TEST(RunSamples, EachReaderSkipsWhatIsNotItsOwn) {
    QTemporaryDir folder;
    TRunRecord start;
    start.Settings.KindKey = "int";
    start.Settings.Cores = {1, 2};
    start.Cores = {{.Core = 1, .Cpu = 0}, {.Core = 2, .Cpu = 2}};
    start.Started = QDateTime::currentDateTime();
    QString path;
    {
        TRunJournal journal(folder.path(), start);
        journal.Turn(1, 0, 1);
        journal.Sample(SampleOf(Reading(), {{1, 0}}, 1, false));
        journal.Sample(SampleOf(Reading(), {{1, 0}}, 1, true));
        path = journal.Path();
    }
    const TJournalReading reading = ReadRunJournal(path);
    EXPECT_TRUE(reading.Notes.isEmpty()) << reading.Notes.join('\n').toStdString();
    ASSERT_TRUE(reading.Record);
    EXPECT_EQ(reading.Record->LastTurn->Core, 1);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(EventLine({{"round", 1}, {"cores", "many"}}, "sample"));
    file.write(EventLine(
        {{"round", 1}, {"cores", QJsonArray{QJsonObject{{"core", 1}, {"busy", "x"}}}}}, "sample"));
    file.write(SampleLine(SampleOf(Reading(), {{2, 2}}, 1, false)));
    file.write(SampleLine(SampleOf(Reading(), {{2, 2}}, 1, false)).left(30));
    file.close();
    QStringList notes;
    const std::vector<TRunSample> samples = ReadSamples(path, &notes);
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(Cores(samples[0]), "1:12.3/61.3/4.214");
    EXPECT_TRUE(samples[1].Finding);
    EXPECT_EQ(Cores(samples[2]), "2:100/-/-");
    EXPECT_EQ(notes, (QStringList{"Skipped a damaged sample on line 5 of " + path,
                                  "Skipped a damaged sample on line 6 of " + path}));

    notes.clear();
    EXPECT_TRUE(ReadSamples(folder.filePath("missing.jsonl"), &notes).empty());
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes[0].startsWith("Cannot read " + folder.filePath("missing.jsonl")));
}

// A day of a run that loads sixteen cores at once, every reading at its widest, with a sample
// every beat and a thousand at findings, stays under 20 MB.
TEST(RunSamples, ADayOfSixteenCoresStaysUnderTwentyMegabytes) {
    TMachineReading widest;
    std::vector<std::pair<int, int>> cores;
    for (int core = 1; core <= 16; ++core) {
        widest.Cpus.push_back({core + 1000, 99.94, 5.4321, 104.56});
        cores.emplace_back(core + 100, core + 1000);
    }
    const QDateTime farOffset(QDate(2026, 12, 15), QTime(14, 2, 11), QTimeZone(-11 * 3600));
    const qsizetype line = SampleLine(SampleOf(widest, cores, 1000, true, farOffset)).size();
    const qint64 beats = 24 * 3600 / SampleInterval.count();
    EXPECT_LT((beats + 1000) * line, 20'000'000) << line << " bytes a line";
}
