// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/RunTimeline.h"

#include "stability/RunSamples.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <map>
#include <utility>

namespace {

// Rebuilds from a run's journal the turns, findings and reading points that its charts need.
// ReadRunTimeline loads the file once and hands each line that is a JSON object to a
// TTimelineReader. The reader carries open turns, error totals and the last time seen from line to
// line, so the lines must be applied in journal order. Samples found in the same bytes then
// replace the points taken from turn results, while turns and findings stay.
std::optional<double> Reading(const QJsonObject& Event, const char* Name) {
    const QJsonValue value = Event.value(QLatin1String(Name));
    return value.isDouble() ? std::optional<double>(value.toDouble()) : std::nullopt;
}

// A result tells the core's standing over all its rounds: a finding is where its errors grew.
struct TTimelineReader {
    TRunTimeline Timeline;
    // Holds indexes into Timeline.Turns, which stay right when the growing vector moves its
    // elements.
    std::map<int, size_t> OpenTurn; // core -> its turn without a result yet
    // The error total each core had at its last result.
    std::map<int, int> Errors;
    QDateTime LastAt; // of the line before

    void Apply(const QJsonObject& Event) {
        const QString name = Event.value(QStringLiteral("event")).toString();
        const QDateTime at =
            QDateTime::fromString(Event.value(QStringLiteral("time")).toString(), Qt::ISODate);
        // A line without a core gives 0, which turn and result lines are refused for, while a
        // machine check keeps it as blamed on no core.
        const int core = Event.value(QStringLiteral("core")).toInt();
        // Such a line is dropped whole and does not move LastAt either.
        if (!at.isValid())
            return;
        if (name == QLatin1String("turn") && core > 0) {
            const int round = Event.value(QStringLiteral("round")).toInt();
            Open(core, round, at);
            // The siblings of its physical core, or the others of an all-at-once round.
            for (const QJsonValue sibling : Event.value(QStringLiteral("sibling_cores")).toArray())
                if (sibling.toInt() > 0)
                    Open(sibling.toInt(), round, at);
        } else if (name == QLatin1String("resume")) {
            // The turns under way when the run stopped unexpectedly end with its last line.
            for (const auto& [number, turn] : OpenTurn)
                Timeline.Turns[turn].Until = LastAt;
            // Forgotten, so that a later result of these cores cannot overwrite the end just set.
            OpenTurn.clear();
        } else if (name == QLatin1String("result") && core > 0) {
            Result(Event, core, at);
        } else if (name == QLatin1String("machine_check")) {
            Timeline.Findings.push_back({at, core,
                                         QStringLiteral("machine check: ") +
                                             Event.value(QStringLiteral("message")).toString()});
        }
        // Set only after the line is handled, so that a resume still sees the time of the line
        // before it and not its own.
        LastAt = at;
    }

    void Open(int Core, int Round, const QDateTime& At) {
        // The size before the push is the index of the span about to be added, so these two lines
        // must keep their order.
        OpenTurn[Core] = Timeline.Turns.size();
        Timeline.Turns.push_back({Core, Round, At, QDateTime()});
    }

    void Result(const QJsonObject& Event, int Core, const QDateTime& At) {
        // A core may have a result with no turn open, such as one that follows its settled turn.
        // It closes nothing but still adds a point and perhaps a finding.
        if (const auto open = OpenTurn.find(Core); open != OpenTurn.end()) {
            Timeline.Turns[open->second].Until = At;
            OpenTurn.erase(open);
        }
        Timeline.Points.push_back(
            {At, Core, Reading(Event, "max_celsius"), Reading(Event, "max_ghz")});
        const int errors = Event.value(QStringLiteral("errors")).toInt();
        // The exchange stores the new total and returns the old one, 0 for a core not seen before.
        // Totals of 0, 2, 2, 5 give findings at the second and fourth result, reading "2 wrong"
        // and "5 wrong": the total, not the growth.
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
    // No notes are asked for, so damaged samples are left out silently here.
    const std::vector<TRunSample> samples = SamplesOf(bytes, JournalPath);
    if (samples.empty())
        return timeline;
    // One sample is enough to drop the per-turn points: highest readings of a turn and momentary
    // ones must not mix in one curve.
    timeline.PerTurn = false;
    timeline.Points.clear();
    for (const TRunSample& sample : samples)
        for (const TCoreSample& core : sample.Cores)
            timeline.Points.push_back({sample.At, core.Core, core.Celsius, core.GHz});
    return timeline;
}
