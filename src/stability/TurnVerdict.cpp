// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/TurnVerdict.h"

#include "load/Blame.h"
#include "platform/os/Processors.h"

#include <algorithm>
#include <utility>

// Collects what goes wrong during one turn and judges its rows afterwards. Begin clears the last
// turn's flags and retests, Wrong adds to them, and TakeRetests hands the list over and leaves it
// empty. The other methods use no state of the turn: they rate a row, find the one to blame or
// pick another core.
void TTurnVerdict::Begin() {
    FWrong = FSettled = false;
    FRetests.clear();
}

void TTurnVerdict::Wrong(int Core, bool Retestable) {
    FWrong = true;
    if (Retestable && std::ranges::find(FRetests, Core) == FRetests.end())
        FRetests.push_back(Core);
}

std::vector<int> TTurnVerdict::TakeRetests() {
    return std::exchange(FRetests, {});
}

TCoreOutcome TTurnVerdict::Outcome(const TCoreResult& Row, bool ShortOfLoad, bool CutShort,
                                   bool Checked) {
    // Errors beyond the machine checks are wrong results: 3 errors with 2 machine checks leave
    // one, 2 with 2 leave none.
    if (Row.Errors > Row.MachineChecks || Row.FrozeMachine)
        return TCoreOutcome::WrongResult;
    if (Row.MachineChecks > 0)
        return TCoreOutcome::MachineCheck;
    if (CutShort)
        return TCoreOutcome::Stopped;
    if (ShortOfLoad)
        return TCoreOutcome::NotEnoughLoad;
    return Checked ? TCoreOutcome::Passed : TCoreOutcome::Unchecked;
}

TCoreOutcome TTurnVerdict::LateOutcome(const TCoreResult& Row) {
    return Row.Errors > Row.MachineChecks ? TCoreOutcome::WrongResult : TCoreOutcome::MachineCheck;
}

TCoreResult* TTurnVerdict::Blamed(TRunRecord& Record, int Cpu, const std::vector<int>& Loaded) {
    const int core = BlamedCore(Cpu, Loaded);
    return core == 0 ? nullptr : Record.Core(core);
}

int TTurnVerdict::OtherCore(const TRunRecord& Record, const TCoreResult& Failed) {
    // Falls back in three steps: the run's unfailed rows, where an unknown physical core (0) is
    // accepted, then cores outside the run, then any other row.
    for (const TCoreResult& row : Record.Cores)
        if (row.Core != Failed.Core && !CoreFailed(row.Outcome) &&
            (row.PhysicalCore == 0 || row.PhysicalCore != Failed.PhysicalCore))
            return row.Core;
    for (int core = 1; core <= Processors::Count(); ++core)
        if (core != Failed.Core && !Record.Settings.Cores.contains(core))
            return core;
    for (const TCoreResult& row : Record.Cores)
        if (row.Core != Failed.Core)
            return row.Core;
    return 0;
}
