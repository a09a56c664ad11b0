// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "stability/RunRecord.h"

#include <vector>

// What a turn has found so far, and what its rows come to once it is over.
class TTurnVerdict {
public:
    // A new turn: nothing found yet.
    void Begin();
    // One of the turn's cores computed a wrong block, or the kernel recorded a machine check on
    // it, while its result was still open.
    void Wrong(int Core, bool Retestable);
    bool Wrong() const { return FWrong; }
    // The turn's result is on the disk: what is found from now on follows it.
    void Settle() { FSettled = true; }
    bool Settled() const { return FSettled; }
    // The cores whose wrong block is computed again, each once; none after the first call.
    std::vector<int> TakeRetests();

    // A row's standing after a turn, the worst first: a wrong result or a freeze, a machine
    // check, a turn cut short by a stop, too little of its processor, else passed (or unchecked
    // for a kind that checks nothing).
    static TCoreOutcome Outcome(const TCoreResult& Row, bool ShortOfLoad, bool CutShort,
                                bool Checked);
    // A row whose result was on the disk when more was found on it.
    static TCoreOutcome LateOutcome(const TCoreResult& Row);
    // The row of the loaded core standing on `Cpu`, which a record there is blamed on; none
    // where no loaded core stands on it.
    static TCoreResult* Blamed(TRunRecord& Record, int Cpu, const std::vector<int>& Loaded);
    // The core a wrong block of `Failed` is computed on again: another physical core that has
    // not failed, of the run first; 0 on a machine of one core.
    static int OtherCore(const TRunRecord& Record, const TCoreResult& Failed);

private:
    bool FWrong = false;
    bool FSettled = false;
    std::vector<int> FRetests;
};
