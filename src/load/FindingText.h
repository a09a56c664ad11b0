// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <chrono>
#include <optional>
#include <string>

struct TLoadKind;
struct TMachineCheck;

// How often a load asks its workers what they found, how long it measures whether each core
// gets its CPU, and what share is enough: the window, the command line and the stability run
// watch alike.
inline constexpr std::chrono::milliseconds FindingsInterval{50};
inline constexpr std::chrono::milliseconds ShareInterval{2000};
inline constexpr double EnoughSharePercent = 90;

// Every line that tells people what a load found, worded once. `Core` names the core as its
// caller does ("Core 3", "Core 3 (physical core 2, thread 1)"); `AfterSeconds` is how long it
// had been loaded, unknown as "n/a"; `Part` is what the kind said of the block, if anything.
QString WrongResultMessage(const QString& Core, const TLoadKind& Kind, const std::string& Part,
                           std::optional<double> AfterSeconds, std::optional<double> Celsius,
                           std::optional<double> GHz);
QString MachineCheckMessage(const QString& Core, const TMachineCheck& Check, const TLoadKind& Kind,
                            std::optional<double> AfterSeconds);
// A record on a CPU that no core under load stands on; `Where` says where it was instead
// (", which is not loaded", " during the idle after Core 2").
QString StrayMachineCheckMessage(const TMachineCheck& Check, const QString& Where);
QString LowShareMessage(const QString& Core, double Percent);
// A reason, worded as a sentence of its own, as it reads after a colon: "cannot run here: this
// processor has no AVX2".
QString ReasonAfterColon(const QString& Reason);
