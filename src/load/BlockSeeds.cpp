// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/BlockSeeds.h"

#include "load/kinds/SplitMix.h"

#include <algorithm>
#include <cmath>

namespace BlockSeeds {

std::vector<std::uint64_t> Pool(std::uint64_t RunSeed, TLoadKindId Kind, int Size) {
    // The 1 added to the kind lets kind 0 alter the run seed too.
    TSplitMix random(RunSeed ^ (0x9E3779B97F4A7C15 * (std::uint64_t(Kind) + 1)));
    std::vector<std::uint64_t> seeds(std::size_t(std::max(Size, 0)));
    // The top bit keeps a fresh seed apart from the pinned seeds 0, 1, ...
    for (std::uint64_t& seed : seeds)
        seed = random.Next() | (std::uint64_t(1) << 63);
    return seeds;
}

int PoolSize(std::optional<double> Seconds, int Kinds) {
    if (!Seconds)
        return MaxPool;
    // 1 % of the run over 5 ms blocks, computed on two processors at once.
    const double seeds = *Seconds * 0.01 / 0.005 / std::max(Kinds, 1);
    // 60 seconds shared by 7 kinds give 17.1, so 17 seeds; 1 second for one kind gives about 2,
    // raised to 4.
    return int(std::clamp(std::floor(seeds), double(MinPool), double(MaxPool)));
}

QString Text(std::uint64_t Seed) {
    return QStringLiteral("%1").arg(Seed, 16, 16, QLatin1Char('0'));
}

std::optional<std::uint64_t> FromText(const QString& Text) {
    QString digits = Text.trimmed();
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits = digits.mid(2);
    // Sixteen digits fill 64 bits; longer text is refused even if it only adds leading zeros.
    if (digits.isEmpty() || digits.size() > 16)
        return std::nullopt;
    bool ok = false;
    const qulonglong value = digits.toULongLong(&ok, 16);
    // The conversion accepts a leading plus by itself, so signs are refused here.
    if (!ok || digits.contains(u'+') || digits.contains(u'-'))
        return std::nullopt;
    return std::uint64_t(value);
}

} // namespace BlockSeeds
