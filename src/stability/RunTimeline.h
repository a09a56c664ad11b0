// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

// A core's temperature and clock at one moment of a run; either may be unknown.
struct TReadingPoint {
    QDateTime At;
    int Core = 0;
    std::optional<double> Celsius{};
    std::optional<double> GHz{};
};

// A span of a core under load.
struct TTurnSpan {
    int Core = 0;
    int Round = 0;
    QDateTime Since;
    // Invalid for a turn the run ended in; for one cut short by a crash, the time of the
    // journal's last line before the run resumed.
    QDateTime Until;
};

struct TFinding {
    QDateTime At;
    int Core = 0; // 0: a machine check blamed on no core
    QString Text;
};

// What a run's journal tells over time, for its charts: its samples (ReadSamples), or where it
// has none, each turn's result, which carries only the highest readings of the turn, so that a
// core has a point per turn, at its end.
struct TRunTimeline {
    std::vector<TReadingPoint> Points;
    std::vector<TTurnSpan> Turns;
    std::vector<TFinding> Findings;
    bool PerTurn = true; // the points are the highest of each turn, not samples
};

// The journal's lines that tell of time; a line that cannot be read is left out, as
// ReadRunJournal and ReadSamples tell of it. An unreadable journal gives an empty timeline.
TRunTimeline ReadRunTimeline(const QString& JournalPath);
