// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/RunCommandLine.h"

#include <QLatin1String>
#include <QString>
#include <QStringList>
#include <optional>
#include <span>

// The options of the command-line modes, as the checks, the run and the help all know them.
namespace RunOptions {

using TMode = TCommandLineRun::TMode;

// What an option's value is checked against.
struct TContext {
    int ProcessorCount;
    const QStringList& KnownKindKeys;
};

// The run as its options are read, with what the checks across options need of them.
struct TReading {
    const TContext& Context;
    TCommandLineRun Run{};
    QString CoresText{}; // as given, for the refusal of a drill on a core not among them
    bool SecondsGiven = false;
};

// Why a value is refused. An empty reason says only that it is none of what its option allows,
// which the refusal then quotes from the option.
using TRefusal = std::optional<QString>;

// The modes an option belongs to, as a set.
constexpr unsigned In(TMode Mode) {
    return 1U << Mode;
}

// How the help shows an option under a later mode than its first, where it is not "As for" the
// first.
struct TLater {
    TMode Mode = TCommandLineRun::None;
    QLatin1String Hint{}; // empty: the option's own
    QString Help{};
};

// An option as the checks, the run and the help all know it.
struct TOption {
    QLatin1String Name;
    TMode Starts = TCommandLineRun::None; // the mode that this option chooses, if any
    unsigned Modes = 0;
    QLatin1String Hint{};      // its value as the help names it; empty: it takes none
    QLatin1String InsteadOf{}; // the option that the synopsis offers it as the alternative to
    // Under its first mode: a line each, the first beside the option.
    QString Help;
    TLater Later{};
    TLater AlsoLater{};                            // a second later mode with a text of its own
    QString (*Allowed)(const TContext&) = nullptr; // what its value may be
    // Reads its value into the run; null for --cycle, which its name alone says.
    TRefusal (*Set)(const QString& Value, TReading& Reading) = nullptr;
};

// Every option: the modes in the help's order, each before its options; a mode's options in
// its order.
std::span<const TOption> All();
const TOption* Find(const QString& Name);
// An option of `Mode`, other than the mode itself.
bool Under(const TOption& Option, TMode Mode);
// The option that chooses `Mode`; none for None.
QLatin1String ModeName(TMode Mode);
// "only with --cycle", "only with --cycle or --load".
QString ModeNeeded(unsigned Modes);
// The first mode in the help that an option is shown under, where its text is.
TMode FirstMode(const TOption& Option);

} // namespace RunOptions
