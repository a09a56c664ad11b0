// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// A turn's walk through the upper frequency limits of its CPUs: the steps of its first CPU, in
// an order drawn from the run's seed, the CPU and the round, so that a replay walks the same
// way; every CPU of the turn set alike. What it changed goes back at Restore, and at the latest
// when it goes.
struct TCoreResult;
struct TFrequencyStep;

class TFrequencySteps {
public:
    using TLimits = std::vector<std::pair<int, qint64>>; // cpu, kHz

    TFrequencySteps(QString SysfsRoot, std::uint64_t Seed);
    ~TFrequencySteps();
    TFrequencySteps(const TFrequencySteps&) = delete;
    TFrequencySteps& operator=(const TFrequencySteps&) = delete;

    // The turn's limits as they are, before any changes. Raises Exception where a CPU's
    // limit cannot be read or stepped (CpuFrequency::Unsettable).
    const TLimits& Begin(const std::vector<int>& Cpus, int Round);
    int Count() const { return int(FOrder.size()); }
    // Sets the next step on every CPU of the turn; none after the last. Raises Exception when a
    // write fails; Restore then puts back what it may have changed.
    std::optional<qint64> Next();
    std::optional<qint64> Current() const;
    // The limits as Begin found them, where a step changed them: none otherwise. Raises
    // Exception when one cannot be written back; the others are back then, and the next call,
    // or the destructor, tries them all again.
    std::optional<TLimits> Restore();

private:
    QString FSysfsRoot;
    std::uint64_t FSeed;
    TLimits FOriginal;
    std::vector<qint64> FOrder;
    std::size_t FNext = 0;
    bool FChanged = false;
};

// The row's entry for the limit of `KHz`, made in its place where it has none.
TFrequencyStep& StepOf(TCoreResult& Row, qint64 KHz);
