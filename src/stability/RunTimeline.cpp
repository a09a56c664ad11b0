// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/RunTimeline.h"

#include "stability/RunSamples.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <map>
#include <utility>

namespace {

std::optional<double> Reading(const QJsonObject& Event, const char* Name) {
    const QJsonValue value = Event.value(QLatin1String(Name));
    return value.isDouble() ? std::optional<double>(value.toDouble()) : std::nullopt;
}

// A result tells the core's standing over all its rounds: a finding is where its errors grew.
struct TTimelineReader {
    TRunTimeline Timeline;
    std::map<int, size_t> OpenTurn; // core -> its turn without a result yet
    std::map<int, int> Errors;

    void Apply(const QJsonObject& Event) {
        const QString name = Event.value(QStringLiteral("event")).toString();
        const QDateTime at =
            QDateTime::fromString(Event.value(QStringLiteral("time")).toString(), Qt::ISODate);
        const int core = Event.value(QStringLiteral("core")).toInt();
        if (!at.isValid())
            return;
        if (name == QLatin1String("turn") && core > 0) {
            OpenTurn[core] = Timeline.Turns.size();
            Timeline.Turns.push_back(
                {core, Event.value(QStringLiteral("round")).toInt(), at, QDateTime()});
        } else if (name == QLatin1String("result") && core > 0) {
            Result(Event, core, at);
        } else if (name == QLatin1String("machine_check")) {
            Timeline.Findings.push_back({at, core,
                                         QStringLiteral("machine check: ") +
                                             Event.value(QStringLiteral("message")).toString()});
        }
    }

    void Result(const QJsonObject& Event, int Core, const QDateTime& At) {
        if (const auto open = OpenTurn.find(Core); open != OpenTurn.end()) {
            Timeline.Turns[open->second].Until = At;
            OpenTurn.erase(open);
        }
        Timeline.Points.push_back(
            {At, Core, Reading(Event, "max_celsius"), Reading(Event, "max_ghz")});
        const int errors = Event.value(QStringLiteral("errors")).toInt();
        if (errors > std::exchange(Errors[Core], errors)) {
            const QString message = Event.value(QStringLiteral("first_error"))
                                        .toObject()
                                        .value(QStringLiteral("message"))
                                        .toString();
            Timeline.Findings.push_back(
                {At, Core, QStringLiteral("%1 wrong: %2").arg(errors).arg(message)});
        }
    }
};

} // namespace

TRunTimeline ReadRunTimeline(const QString& JournalPath) {
    QFile file(JournalPath);
    if (JournalPath.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    TTimelineReader reader;
    for (const QByteArray& line : bytes.split('\n')) {
        const QJsonDocument event = QJsonDocument::fromJson(line);
        if (event.isObject())
            reader.Apply(event.object());
    }
    TRunTimeline timeline = std::move(reader.Timeline);
    const std::vector<TRunSample> samples = SamplesOf(bytes, JournalPath);
    if (samples.empty())
        return timeline;
    timeline.PerTurn = false;
    timeline.Points.clear();
    for (const TRunSample& sample : samples)
        for (const TCoreSample& core : sample.Cores)
            timeline.Points.push_back({sample.At, core.Core, core.Celsius, core.GHz});
    return timeline;
}
