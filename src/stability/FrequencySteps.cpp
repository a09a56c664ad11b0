// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/FrequencySteps.h"

#include "load/kinds/SplitMix.h"
#include "platform/os/CpuFrequency.h"
#include "platform/os/Exceptions.h"
#include "stability/RunRecord.h"

#include <algorithm>

// Keeps the walk's draws apart from the block seeds and the order of turns.
constexpr std::uint64_t StepSalt = 0x6672657100000000;

TFrequencySteps::TFrequencySteps(QString SysfsRoot, std::uint64_t Seed)
    : FSysfsRoot(std::move(SysfsRoot)), FSeed(Seed) {}

// A limit left lowered would slow the machine until the next start.
TFrequencySteps::~TFrequencySteps() {
    try {
        Restore();
    } catch (const Exception&) {
        // The journal tells the next start to put them back: they have no frequency_restored.
    }
}

const TFrequencySteps::TLimits& TFrequencySteps::Begin(const std::vector<int>& Cpus, int Round) {
    // This runs while FOriginal still lists the previous turn's CPUs; clearing first would lose
    // the values to write back. If it throws, the lists stay as they were and a later Restore can
    // try again.
    Restore();
    FOriginal.clear();
    FOrder.clear();
    FNext = 0;
    for (const int cpu : Cpus) {
        if (const QString why = CpuFrequency::Unsettable(cpu, FSysfsRoot); !why.isEmpty())
            throw Exception(why);
        FOriginal.emplace_back(cpu, *CpuFrequency::MaxLimit(cpu, FSysfsRoot));
    }
    if (Cpus.empty())
        return FOriginal;
    FOrder = CpuFrequency::Steps(Cpus.front(), FSysfsRoot);
    // The round fills the upper 32 bits and the first CPU the lower ones, so round 1 on CPU 2 and
    // round 2 on CPU 1 draw from different seeds.
    TSplitMix random(FSeed ^ StepSalt ^ (std::uint64_t(Round) << 32) ^ std::uint64_t(Cpus.front()));
    // A Fisher-Yates shuffle from the back: with three steps, slot 2 swaps with one of 0 to 2,
    // then slot 1 with 0 or 1.
    for (std::size_t k = FOrder.size(); k > 1; --k)
        std::swap(FOrder[k - 1], FOrder[std::size_t(random.Next() % k)]);
    return FOriginal;
}

std::optional<qint64> TFrequencySteps::Next() {
    if (FNext >= FOrder.size())
        return std::nullopt;
    const qint64 khz = FOrder[FNext++];
    // Set before the writes, so that a failure halfway still makes Restore write the limits back.
    FChanged = true;
    for (const auto& [cpu, original] : FOriginal)
        CpuFrequency::SetMaxLimit(cpu, khz, FSysfsRoot);
    return khz;
}

std::optional<qint64> TFrequencySteps::Current() const {
    if (FNext == 0 || !FChanged)
        return std::nullopt;
    // FNext already points past the step in force: after the first Next it is 1, and the step is
    // FOrder[0].
    return FOrder[FNext - 1];
}

std::optional<TFrequencySteps::TLimits> TFrequencySteps::Restore() {
    if (!FChanged)
        return std::nullopt;
    std::optional<Exception> failed;
    for (const auto& [cpu, original] : FOriginal)
        try {
            CpuFrequency::SetMaxLimit(cpu, original, FSysfsRoot);
        } catch (const Exception& error) {
            // The first error is kept and the loop goes on, so one failing CPU does not leave the
            // others changed.
            if (!failed)
                failed = error;
        }
    if (failed)
        throw *failed;
    // Reached only when every write succeeded; until then the flag stays set and the next call
    // repeats them all.
    FChanged = false;
    return FOriginal;
}

TFrequencyStep& StepOf(TCoreResult& Row, qint64 KHz) {
    std::vector<TFrequencyStep>& steps = Row.FrequencySteps;
    // Needs the steps in ascending KHz, which inserting at this position maintains. An insertion
    // may move the entries, so a reference returned earlier must not be used after it.
    const auto at = std::ranges::lower_bound(steps, KHz, {}, &TFrequencyStep::KHz);
    if (at != steps.end() && at->KHz == KHz)
        return *at;
    return *steps.insert(at, TFrequencyStep{.KHz = KHz});
}
