// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controls/HistoryChart.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <map>
#include <optional>

// The stability window's chart of a whole run, built from its journal line by line as the run
// writes it: each sample's readings per core, each turn's span from its turn line to its
// result, and each finding where it was sampled. A core's line breaks between its turns.
class TRunChart {
public:
    void Add(const QByteArray& Line);
    // Every line of the journal at `Path`, for a run that is offered again after its end.
    void Read(const QString& Path);
    // In seconds from the run's start, up to its last line or to `Now` while it runs; a turn
    // still under way reaches that far.
    TChartData Data(const std::optional<QDateTime>& Now = std::nullopt) const;

private:
    double Seconds(const QDateTime& At) const;
    void CloseTurn(double At);

    QDateTime FStart;
    int FTurn = 0; // how many turns began
    std::optional<TChartData::TSpan> FOpen;
    std::vector<TChartData::TSpan> FTurns;
    std::vector<double> FFindings;
    double FLast = 0;
    struct TCoreLines {
        TChartLine Busy, Celsius, GHz;
        int Turn = 0; // of its last point
    };
    std::map<int, TCoreLines> FCores;
};
