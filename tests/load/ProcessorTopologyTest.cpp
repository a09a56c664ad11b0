// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/ProcessorTopology.h"
#include "platform/os/Exceptions.h"
#include "support/FakeProcessors.h"

#include <gtest/gtest.h>

namespace {

// Core numbers start at 1, so core n is bit n - 1: core 3 of 4 gives 4, and core 17 of 20 gives 1
// << 16. A core above the processor count gives an empty mask, as core 5 of 4 does.
TEST(ProcessorTopology, CoreMaskSelectsOneCoreOfTheMachine) {
    struct Case {
        int processors;
        int core;
        quint64 mask;
    };
    for (const Case& c : {Case{4, 1, 1}, Case{4, 3, 4}, Case{4, 4, 8}, Case{4, 5, 0}, Case{1, 1, 1},
                          Case{1, 2, 0}, Case{20, 17, 1u << 16}}) {
        FakeProcessors machine(c.processors);
        EXPECT_EQ(CoreNumber2CoreMask(c.core), TCoreMask(c.mask))
            << c.processors << " processors, core " << c.core;
    }
}

// Cores 65 and 130 need bits 64 and 129, past a 64-bit word. Comparing with a mask built by SetBit
// also proves that no other bit is set.
TEST(ProcessorTopology, CoreMaskReachesEveryProcessorOfLargeMachines) {
    FakeProcessors machine(130);
    for (int core : {33, 64, 65, 130}) {
        const TCoreMask mask = CoreNumber2CoreMask(core);
        EXPECT_TRUE(mask.TestBit(core - 1)) << core;
        TCoreMask only;
        only.SetBit(core - 1);
        EXPECT_EQ(mask, only) << core;
    }
}

TEST(ProcessorTopology, CoreNumberBelowOneIsAProgrammingError) {
    FakeProcessors machine(4);
    for (int core : {0, -1}) {
        try {
            CoreNumber2CoreMask(core);
            ADD_FAILURE() << "no assertion for core " << core;
        } catch (const EAssertionFailed& e) {
            EXPECT_TRUE(e.Message().startsWith("CoreNumber2CoreMask.CoreNo must be higher than 0!"))
                << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains("ProcessorTopology.cpp")) << "no source location";
        }
    }
}

TEST(ProcessorTopology, BinaryTextReadsLastCharacterAsLowestBit) {
    EXPECT_EQ(BinaryText2Integer("101"), TCoreMask(5));
    EXPECT_EQ(BinaryText2Integer(""), TCoreMask(0));
    // A character other than 0 or 1 counts as zero but keeps its place, so "1x1" is 4 + 1.
    EXPECT_EQ(BinaryText2Integer("1x1"), TCoreMask(5));
    EXPECT_EQ(BinaryText2Integer("0000000000001111"), TCoreMask(15));
    TCoreMask high;
    high.SetBit(69);
    EXPECT_EQ(BinaryText2Integer("1" + QString(69, '0')), high);
}

TEST(ProcessorTopology, ProcessorCountIsTheSystemsAndStable) {
    const int count = GetProcessorCount();
    EXPECT_GE(count, 1);
    EXPECT_EQ(GetProcessorCount(), count);
    // The real count was already read twice above, so a count cached from those calls would fail
    // the check for 20.
    FakeProcessors machine(20);
    EXPECT_EQ(GetProcessorCount(), 20);
}

} // namespace
