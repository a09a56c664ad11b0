// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/MachineChecks.h"
#include "support/FakeSysfs.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// Checks how machine checks are recognised in single kernel log records, how they are worded, and
// how a watch collects them from the interrupt counters and the kernel log. Most watch tests run
// on a fake root whose files they write between polls. Start takes the baseline, each Poll returns
// what was added since the last look, and a new Start after Stop takes a new baseline. The
// Described overloads turn results into one compact string, so a whole poll is compared at once
// and a failure prints readably.
QString Described(const std::optional<int>& Value) {
    return Value ? QString::number(*Value) : QStringLiteral("-");
}

// "cpu/source/bank/corrected/count", "-" where the record does not tell.
QString Described(const TMachineCheck& Check) {
    // The kind has three states: 1 is corrected, 0 is uncorrected and "-" is not known. Folding
    // the last into 0 would hide a wrong guess by the parser.
    const QString corrected =
        Check.Corrected ? QString::number(int(*Check.Corrected)) : QStringLiteral("-");
    // The three strings go into one arg call, so a percent sign in one of them cannot be taken for
    // the place of the next.
    return QStringLiteral("%1/%2/%3/%4/%5")
        .arg(Check.Cpu)
        .arg(Check.Source, Described(Check.Bank), corrected)
        .arg(Check.Count);
}

// The entries are joined in the order of the vector, so comparing the result also fixes the order
// in which Poll returns them.
std::string Described(const std::vector<TMachineCheck>& Checks) {
    QStringList out;
    for (const TMachineCheck& check : Checks)
        out << Described(check);
    return out.join(QStringLiteral("; ")).toStdString();
}

// "none" means that no check was recognised, which differs from a check whose bank and kind are
// both "-".
QString Parsed(const char* Record) {
    const auto check = ParseKernelLogRecord(Record);
    return check ? Described(*check) : QStringLiteral("none");
}

TEST(MachineChecks, KernelLogRecordsOfEachFamilyNameTheirCpuBankAndKind) {
    // In the kernel's own report the first hex digit of the status settles the kind: 9 is binary
    // 1001, so bit 61 is clear and the kind stays "-", while b is 1011, so bit 61 is set and the
    // kind is 0. The decoder's lines use words instead: CE gives 1, UE gives 0, and a deferred
    // error stays "-". The rows that expect "none" show what a record needs: a complete prefix
    // before the semicolon, a message of the family that is not a thermal event, and a CPU number.
    const struct {
        const char* record;
        const char* check;
    } cases[] = {
        // The kernel's own report: the status register's bit 61 says uncorrected; clear, it
        // says nothing, as an AMD deferred error has it clear too.
        {"0,1201,5000,-;mce: [Hardware Error]: CPU 5: Machine Check: 0 Bank 3: 9c00000000010151",
         "5/kernel log/3/-/1"},
        {"0,1202,5001,-;mce: [Hardware Error]: CPU 0: Machine Check Exception: 5 Bank 4: "
         "b200000000070f0f",
         "0/kernel log/4/0/1"},
        // AMD's decoder.
        {"0,1300,6000,-;[Hardware Error]: CPU:2 (17:71:0) "
         "MC3_STATUS[-|CE|MiscV|-|-|-|SyndV|-|-|-]: 0x982000000002080b",
         "2/kernel log/3/1/1"},
        {"0,1301,6001,-;[Hardware Error]: CPU:17 (19:21:0) "
         "MC12_STATUS[Over|UE|MiscV|AddrV|PCC|-|SyndV|UECC|-|-|-]: 0xfe20000000000000",
         "17/kernel log/12/0/1"},
        {"0,1302,6002,-;[Hardware Error]: CPU:6 (19:21:0) "
         "MC5_STATUS[-|-|MiscV|AddrV|-|-|SyndV|UECC|Deferred|-|-]: 0x9c2040000000011b",
         "6/kernel log/5/-/1"},
        {"0,1303,6003,-;[Hardware Error]: Corrected error, no action required. CPU:2",
         "2/kernel log/-/1/1"},
        {"0,1304,6004,-;mce: [Hardware Error]: Uncorrected, software containable error. CPU 9",
         "9/kernel log/-/0/1"},
        // Hex after a later colon is no status register.
        {"0,1308,6008,-;mce: [Hardware Error]: CPU 4: Machine Check: 0 Bank 2 (see below): "
         "ffffffffffffffff",
         "4/kernel log/2/-/1"},
        // A kernel that adds fields after the flags.
        {"2,1305,6005,-,caller=C3;mce: [Hardware Error]: CPU 3: Machine Check: 0 Bank 1: 0",
         "3/kernel log/1/-/1"},
        // Old kernels wrote the report without the hardware-error tag.
        {"0,1306,6006,-;mce: CPU 3: Machine Check Exception: 4 Bank 2: b000000000000135",
         "3/kernel log/2/0/1"},
        {"0,1307,6007,-;mce: [Hardware Error]: CPU 8: Machine Check: 0 Bank 6: "
         "9c00000000010151\n",
         "8/kernel log/6/-/1"},

        // Thermal events are no machine checks.
        {"4,1400,7000,-;mce: CPU5: Core temperature above threshold, cpu clock throttled "
         "(total events = 1)",
         "none"},
        {"4,1401,7001,-;mce: CPU5: Package temperature above threshold, cpu clock throttled",
         "none"},
        // Hardware-error lines that name no CPU.
        {"0,1500,8000,-;mce: [Hardware Error]: Machine check events logged", "none"},
        {"0,1501,8001,-;[Hardware Error]: Corrected error, no action required.", "none"},
        {"0,1502,8002,-;mce: [Hardware Error]: PROCESSOR 2:a20f10 TIME 1700000000 SOCKET 0 "
         "APIC 4 microcode a201016",
         "none"},
        {"0,1503,8003,-;mce: [Hardware Error]: Some CPUs didn't answer in synchronization", "none"},
        // A CPU named outside the family.
        {"6,1504,8004,-;smpboot: CPU 3 is now offline", "none"},
        {"6,1505,8005,-;kvm: vCPU 3 Machine Check", "none"},
        // Cut short or not a record at all.
        {"0,1600,9000", "none"},
        {"0,1601;mce: [Hardware Error]: CPU 1: Machine Check: 0 Bank 1: 0", "none"},
        {"0,16x2,9002,-;mce: [Hardware Error]: CPU 1: Machine Check: 0 Bank 1: 0", "none"},
        {"mce: [Hardware Error]: CPU 1: Machine Check: 0 Bank 1: 0", "none"},
        {" SUBSYSTEM=cpu;mce: [Hardware Error]: CPU 1", "none"},
        {"0,1603,9003,-;mce: [Hardware Error]: CPU", "none"},
        {"", "none"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parsed(c.record), c.check) << c.record;
}

TEST(MachineChecks, TextSaysWhatIsKnown) {
    const struct {
        // The fields are CPU, source, bank, corrected and count. The source appears in the text
        // only when neither bank nor kind is known, and the count only above 1. Bank 0 is a known
        // bank and must be printed, so a test for a nonzero bank would be wrong.
        TMachineCheck check;
        const char* text;
    } cases[] = {
        {{5, "kernel log", 3, true, 1}, "machine check (bank 3, corrected)"},
        {{5, "kernel log", 0, false, 1}, "machine check (bank 0, uncorrected)"},
        {{5, "kernel log", std::nullopt, false, 1}, "machine check (uncorrected)"},
        {{5, "kernel log", 7, std::nullopt, 1}, "machine check (bank 7)"},
        {{5, "kernel log", std::nullopt, std::nullopt, 1}, "machine check (kernel log)"},
        {{2, "MCE", std::nullopt, std::nullopt, 1}, "machine check (MCE)"},
        {{2, "DFR", std::nullopt, std::nullopt, 3}, "3 machine checks (DFR)"},
        {{2, "kernel log", 4, true, 2}, "2 machine checks (bank 4, corrected)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MachineCheckText(c.check), c.text);
}

// CPU 2 is offline when the watch starts: the header names CPU 0, 1 and 3.
const QByteArray InterruptsAtStart = "           CPU0       CPU1       CPU3       \n"
                                     "  0:         35          0          0   IO-APIC   2-edge\n"
                                     "NMI:          0          0          0   Non-maskable\n"
                                     "MCE:          0          2          0   Machine check "
                                     "exceptions\n"
                                     "MCP:         10         10         10   Machine check polls\n"
                                     "DFR:          0          0          0   Deferred Error APIC "
                                     "interrupts\n"
                                     "ERR:          0\n";

// Columns belong to the CPU ids in the header, not to their positions. The third column is CPU 3
// at first, and counting positions from 0 would blame CPU 2 for its errors.
TEST(MachineChecks, CountersReportWhatWasAddedPerCpuByTheHeadersIds) {
    FakeSysfs root;
    root.Write("proc/interrupts", InterruptsAtStart);
    TMachineCheckWatch watch(root.Root());
    watch.Start();

    // Polls went up everywhere: they count the kernel's looks, not errors.
    root.Write("proc/interrupts",
               "           CPU0       CPU1       CPU3\n"
               "MCE:          0          2          3   Machine check exceptions\n"
               "MCP:         20         20         20   Machine check polls\n"
               "DFR:          1          0          0   Deferred Error APIC interrupts\n");
    // DFR rose from 0 to 1 on CPU 0 and MCE from 0 to 3 on CPU 3. The unchanged 2 on CPU 1 is not
    // reported, as it was there at the start.
    EXPECT_EQ(Described(watch.Poll()), "0/DFR/-/-/1; 3/MCE/-/-/3");
    EXPECT_TRUE(watch.Poll().empty()) << "the same counts were reported twice";

    // CPU 2 comes online with counts from before the watch; they are not new.
    root.Write("proc/interrupts",
               "           CPU0       CPU1       CPU2       CPU3\n"
               "MCE:          0          2          4          5   Machine check exceptions\n"
               "DFR:          1          0          0          0   Deferred Error APIC\n");
    // CPU 3 went from 3 to 5, which gives 2. The 4 of CPU 2 only becomes its baseline.
    EXPECT_EQ(Described(watch.Poll()), "3/MCE/-/-/2");

    // A read without the rows tells nothing and forgets nothing.
    root.Write("proc/interrupts",
               "           CPU0       CPU1       CPU2       CPU3\n"
               "NMI:          0          0          0          0   Non-maskable\n");
    EXPECT_TRUE(watch.Poll().empty());
    root.Write("proc/interrupts",
               "           CPU0       CPU1       CPU2       CPU3\n"
               "MCE:          0          2          5          5   Machine check exceptions\n"
               "DFR:          1          0          0          0   Deferred Error APIC\n");
    // The 5 of CPU 2 is compared with the 4 seen two reads earlier. Had the read without rows
    // cleared the baselines, this 5 would have been taken as a new one and nothing reported.
    EXPECT_EQ(Described(watch.Poll()), "2/MCE/-/-/1");
}

TEST(MachineChecks, KernelLogCountsOnlyRecordsWrittenAfterStart) {
    FakeSysfs root;
    root.Write("proc/interrupts", InterruptsAtStart);
    root.Append("dev/kmsg",
                "0,90,100,-;mce: [Hardware Error]: CPU 1: Machine Check: 0 Bank 2: 0\n");
    TMachineCheckWatch watch(root.Root());
    watch.Start();
    // An empty text means that both sources are being watched.
    EXPECT_EQ(watch.Availability(), "");
    EXPECT_TRUE(watch.Poll().empty()) << "a record from before the start was counted";

    // The last line has no newline yet, so it is not a record and must wait. The lines that begin
    // with a space continue the record above them and are no records of their own.
    root.Append("dev/kmsg",
                "0,100,1000,-;mce: [Hardware Error]: CPU 5: Machine Check: 0 Bank 3: 9c00\n"
                " SUBSYSTEM=cpu\n"
                " DEVICE=+cpu:5\n"
                "4,101,1001,-;mce: CPU5: Core temperature above threshold, cpu clock throttled\n"
                "0,102,1002,-;[Hardware Error]: Corrected error, no action required.\n"
                "0,103,1003,-;[Hardware Error]: CPU:2 (17:71:0) MC3_STATUS[-|CE|MiscV]: 0x98\n"
                "0,104,1004,-;mce: [Hardware Error]: CPU 5: Machine Check: 0 Bank 3: 9c00\n"
                "0,105,1005,-;mce: [Hardware Error]: CP");
    // Records with the same CPU, source, bank and kind are merged: the two for CPU 5 become one
    // entry with count 2, in the place of the first, although a record for CPU 2 was written
    // between them.
    EXPECT_EQ(Described(watch.Poll()), "5/kernel log/3/-/2; 2/kernel log/3/1/1");

    // The record cut short at the end is whole once the rest of it arrives.
    root.Append("dev/kmsg", "U 7: Machine Check: 0 Bank 0: b000000000000000\n");
    EXPECT_EQ(Described(watch.Poll()), "7/kernel log/0/0/1");
    EXPECT_TRUE(watch.Poll().empty());
}

TEST(MachineChecks, AStoppedWatchReadsNothingAndARestartBeginsAfresh) {
    FakeSysfs root;
    root.Write("proc/interrupts", InterruptsAtStart);
    // Appending nothing still creates the log, so the watch has a file to open.
    root.Append("dev/kmsg", "");
    TMachineCheckWatch watch(root.Root());
    watch.Start();
    watch.Stop();

    // replace edits in place, hence the copy. The search text must match the row's spacing
    // exactly, or nothing is replaced and the test no longer tests a risen counter. Here CPU 0
    // goes from 0 to 9.
    const QByteArray risen =
        QByteArray(InterruptsAtStart).replace("MCE:          0", "MCE:          9");
    root.Write("proc/interrupts", risen);
    root.Append("dev/kmsg",
                "0,100,1000,-;mce: [Hardware Error]: CPU 1: Machine Check: 0 Bank 2: 0\n");
    EXPECT_TRUE(watch.Poll().empty());

    // The second start takes the 9 as its baseline and begins behind record 100, so only record
    // 101, written later, is counted.
    watch.Start();
    EXPECT_TRUE(watch.Poll().empty()) << "what happened while stopped was counted";
    root.Append("dev/kmsg",
                "0,101,1001,-;mce: [Hardware Error]: CPU 1: Machine Check: 0 Bank 2: 0\n");
    EXPECT_EQ(Described(watch.Poll()), "1/kernel log/2/-/1");
}

TEST(MachineChecks, MissingSourcesGiveNothingAndSayWhy) {
    FakeSysfs root;
    {
        // The fake root is still empty, so both sources are missing. The text must then give a
        // reason for each of them, and polling must simply return nothing.
        TMachineCheckWatch watch(root.Root());
        watch.Start();
        EXPECT_TRUE(watch.Availability().startsWith("not watched; "))
            << watch.Availability().toStdString();
        EXPECT_TRUE(watch.Availability().contains("/proc/interrupts cannot be read"))
            << watch.Availability().toStdString();
        EXPECT_TRUE(watch.Availability().contains("kernel log"))
            << watch.Availability().toStdString();
        EXPECT_TRUE(watch.Poll().empty());
    }

    // This machine's kind: a kernel that keeps no machine-check counters.
    root.Write("proc/interrupts", "           CPU0       CPU1\n"
                                  "TRM:          0          0   Thermal event interrupts\n");
    root.Append("dev/kmsg", "");
    TMachineCheckWatch watch(root.Root());
    watch.Start();
    // With one source left, the text names it first and then says why the other is not used.
    EXPECT_EQ(watch.Availability(), "watched in the kernel log only; " + root.Root() +
                                        "/proc/interrupts has no MCE or DFR row");
    EXPECT_TRUE(watch.Poll().empty());
}

TEST(MachineChecks, AKernelLogThatFailsLaterIsClosedWithItsReason) {
    FakeSysfs root;
    root.Write("proc/interrupts", InterruptsAtStart);
    // A folder opens like a file but refuses every read.
    ASSERT_TRUE(QDir(root.Root()).mkpath("dev/kmsg"));
    // Start can open the folder and so finds nothing wrong. The failure shows only at the first
    // read, which is why Availability is empty before the poll and gives the reason after it.
    TMachineCheckWatch watch(root.Root());
    watch.Start();
    EXPECT_EQ(watch.Availability(), "");
    EXPECT_TRUE(watch.Poll().empty());
    EXPECT_TRUE(watch.Availability().startsWith("the kernel log stopped answering"))
        << watch.Availability().toStdString();

    // The counters are still watched.
    root.Write("proc/interrupts",
               QByteArray(InterruptsAtStart).replace("MCE:          0", "MCE:          1"));
    // The failed log does not end the poll: the counter's rise from 0 to 1 on CPU 0 still comes
    // through.
    EXPECT_EQ(Described(watch.Poll()), "0/MCE/-/-/1");
}

// This machine has neither source in a useful way; the real /dev/kmsg, where it can be opened,
// must at least be read without failing.
TEST(MachineChecks, TheRunningMachineIsWatchedOrSaysWhyNot) {
    // Without a root the watch uses the real system.
    TMachineCheckWatch watch;
    watch.Start();
    // What this machine reports cannot be known beforehand, so only the CPU number is checked.
    for (const TMachineCheck& check : watch.Poll())
        EXPECT_GE(check.Cpu, 0);
    EXPECT_FALSE(watch.Availability().contains("stopped answering"))
        << watch.Availability().toStdString();
    watch.Stop();
    EXPECT_TRUE(watch.Poll().empty());
}

} // namespace
