// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/BackgroundSetting.h"

#include <algorithm>
#include <iterator>

namespace {

// Turns a background load into its word and back; both directions search one table, so a word made
// here reads back as the same load.
struct TBackgroundWord {
    TBackgroundLoad Load;
    const char* Word;
};

constexpr TBackgroundWord Words[] = {
    {TBackgroundLoad::None, "none"},
    {TBackgroundLoad::Light, "light"},
    {TBackgroundLoad::Bursts, "bursts"},
    {TBackgroundLoad::Full, "full"},
};

} // namespace

// A load without a row gives an empty string.
QString BackgroundWord(TBackgroundLoad Load) {
    const auto found =
        std::ranges::find_if(Words, [&](const TBackgroundWord& w) { return w.Load == Load; });
    return found == std::end(Words) ? QString() : QString::fromLatin1(found->Word);
}

// The match is exact and case-sensitive: "light" is found, "Light" gives no value.
std::optional<TBackgroundLoad> BackgroundFromWord(const QString& Word) {
    const auto found = std::ranges::find_if(
        Words, [&](const TBackgroundWord& w) { return Word == QLatin1String(w.Word); });
    return found == std::end(Words) ? std::nullopt : std::optional(found->Load);
}
