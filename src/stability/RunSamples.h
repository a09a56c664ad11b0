// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/MachineReading.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>
#include <vector>

// What one loaded core read at a moment of a run; none where the machine does not tell.
struct TCoreSample {
    int Core = 0; // from 1
    std::optional<double> BusyPercent;
    std::optional<double> Celsius;
    std::optional<double> GHz;
};

// The journal's "sample" line: the loaded cores' readings every SampleInterval of a turn and at
// each finding, so that a chart or a report of the run can be drawn after it, even after a crash.
struct TRunSample {
    QDateTime At;
    int Round = 0;        // from 1
    bool Finding = false; // taken at a wrong result or a machine check, not on the beat
    std::vector<TCoreSample> Cores;
};

inline constexpr std::chrono::seconds SampleInterval{5};

// The sample of `Reading` for the `Cores` loaded now: core number and its CPU.
TRunSample SampleOf(const TMachineReading& Reading, const std::vector<std::pair<int, int>>& Cores,
                    int Round, bool Finding, const QDateTime& At = QDateTime::currentDateTime());
// Its journal line, its line break included; readings the machine did not tell are left out.
QByteArray SampleLine(const TRunSample& Sample);

// Every sample line of the journal at `Path`, in its order. A sample line that cannot be read is
// skipped, and why goes to `Notes`; so does a journal that cannot be read. Lines of other events
// are left alone: ReadRunJournal tells them.
std::vector<TRunSample> ReadSamples(const QString& Path, QStringList* Notes = nullptr);
// The same of a journal's text; `Path` names it in the notes.
std::vector<TRunSample> SamplesOf(const QByteArray& Journal, const QString& Path,
                                  QStringList* Notes = nullptr);
