// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/window/RunChart.h"

#include "stability/RunSamples.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

// Turns journal lines into chart series placed by whole seconds since the start event; a time
// before it, or without it, counts as 0. A turn event opens a span, which the next turn, result,
// idle or end event closes, while samples go to the lines of their cores. Data copies this out and
// changes nothing, so it can be called between lines.
double TRunChart::Seconds(const QDateTime& At) const {
    return FStart.isValid() ? std::max<qint64>(0, FStart.secsTo(At)) : 0;
}

void TRunChart::CloseTurn(double At) {
    if (!FOpen)
        return;
    // A clock set back during a turn must not give a span that ends before it starts: from 30 to
    // 20 becomes 30 to 30.
    FOpen->To = std::max(FOpen->From, At);
    FTurns.push_back(*FOpen);
    FOpen.reset();
}

// A line that cannot be read adds nothing: ReadRunJournal tells of it.
void TRunChart::Add(const QByteArray& Line) {
    const QJsonObject event = QJsonDocument::fromJson(Line).object();
    const QString name = event.value(QStringLiteral("event")).toString();
    const QDateTime at =
        QDateTime::fromString(event.value(QStringLiteral("time")).toString(), Qt::ISODate);
    if (!at.isValid())
        return;
    if (name == QLatin1String("start"))
        FStart = at;
    const double seconds = Seconds(at);
    FLast = std::max(FLast, seconds);
    if (name == QLatin1String("turn")) {
        CloseTurn(seconds);
        ++FTurn;
        FOpen = TChartData::TSpan{seconds, seconds, event.value(QStringLiteral("core")).toInt()};
    } else if (name == QLatin1String("result") || name == QLatin1String("idle") ||
               name == QLatin1String("end")) {
        CloseTurn(seconds);
    } else if (name == QLatin1String("sample")) {
        for (const TRunSample& sample : SamplesOf(Line, QString())) {
            if (sample.Finding)
                FFindings.push_back(seconds);
            for (const TCoreSample& core : sample.Cores) {
                TCoreLines& lines = FCores[core.Core];
                lines.Busy.Core = lines.Celsius.Core = lines.GHz.Core = core.Core;
                // The first reading of a new turn puts an empty point before it, which breaks the
                // line. A core sampled in turns 1 and 3 gets one at turn 3, and none before its
                // very first point.
                if (lines.Turn != FTurn && !lines.Busy.Points.empty())
                    for (TChartLine* line : {&lines.Busy, &lines.Celsius, &lines.GHz})
                        line->Points.emplace_back(seconds, std::nullopt);
                lines.Turn = FTurn;
                lines.Busy.Points.emplace_back(seconds, core.BusyPercent);
                lines.Celsius.Points.emplace_back(seconds, core.Celsius);
                lines.GHz.Points.emplace_back(seconds, core.GHz);
            }
        }
    }
}

void TRunChart::Read(const QString& Path) {
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.isEmpty())
            Add(line);
}

TChartData TRunChart::Data(const std::optional<QDateTime>& Now) const {
    TChartData data;
    // Now can lie before the last line's time; with FLast at 50 and Now at 48 the chart still ends
    // at 50.
    data.To = std::max(FLast, Now ? Seconds(*Now) : 0.0);
    for (const auto& [core, lines] : FCores) {
        data.Busy.push_back(lines.Busy);
        data.Celsius.push_back(lines.Celsius);
        data.GHz.push_back(lines.GHz);
    }
    data.Turns = FTurns;
    if (FOpen)
        data.Turns.push_back({FOpen->From, data.To, FOpen->Core});
    data.Findings = FFindings;
    return data;
}
