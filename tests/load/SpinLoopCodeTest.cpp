// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/LoadWorker.h"
#include "support/Emulation.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <vector>

namespace {

// One disassembled instruction, with its address parsed from hex so that jump targets can be
// compared with it.
struct Instruction {
    qulonglong Address;
    QString Text;
};

// The spin worker's own code in this very program, as the disassembler reads it.
std::vector<Instruction> SpinWorkerCode() {
    QProcess objdump;
    objdump.start(QStringLiteral(OBJDUMP),
                  {QStringLiteral("-d"), QStringLiteral("--no-show-raw-insn"),
                   QStringLiteral("--disassemble=_ZN9TMyThread7ExecuteEv"),
                   QCoreApplication::applicationFilePath()});
    // If objdump cannot start, its output is empty and so is the returned list, which the test's
    // first assertion catches.
    objdump.waitForFinished(60000);
    // Only indented lines with a hex address and a colon match, so headings and symbol lines drop
    // out.
    const QRegularExpression line(QStringLiteral("^\\s+([0-9a-f]+):\\s+(\\S.*)$"));
    std::vector<Instruction> code;
    for (const QString& text : QString::fromLatin1(objdump.readAllStandardOutput()).split('\n'))
        if (const auto match = line.match(text); match.hasMatch())
            code.push_back(
                {match.captured(1).toULongLong(nullptr, 16), match.captured(2).simplified()});
    return code;
}

// Whatever kinds join it, the spin kind stays one load, one compare and one branch per turn,
// with no call, store or pause hint in the loop.
TEST(SpinLoop, IsOneLoadOneCompareAndOneBranch) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers add their checks to every load";
#endif
    if (const std::string why = WhyNoProgramStarts(); !why.empty())
        GTEST_SKIP() << why;
    const std::vector<Instruction> code = SpinWorkerCode();
    ASSERT_FALSE(code.empty()) << "objdump found no TMyThread::Execute";
    const QRegularExpression branch(
        QStringLiteral("^(j[a-z]+|b\\.[a-z]+|tbn?z|cbn?z)\\s+([0-9a-f]+)"));
    std::vector<QString> loop;
    for (const Instruction& jump : code) {
        const auto match = branch.match(jump.Text);
        const qulonglong target = match.captured(2).toULongLong(nullptr, 16);
        // A loop closes with a jump to its own or a lower address: one at 0x1010 to 0x1008
        // collects everything between, both ends included. A failed match yields target 0, which
        // would pass as a backward jump, hence the hasMatch check.
        if (!match.hasMatch() || target > jump.Address)
            continue;
        for (const Instruction& instruction : code)
            if (instruction.Address >= target && instruction.Address <= jump.Address)
                loop.push_back(instruction.Text);
    }
    ASSERT_GE(loop.size(), 2u) << "no loop found";
    // Two instructions are enough where the compare reads memory itself. A second backward jump
    // would add its own body to the same list and so count against this limit.
    EXPECT_LE(loop.size(), 3u);
    int loads = 0;
    for (const QString& instruction : loop) {
        EXPECT_FALSE(QRegularExpression(QStringLiteral("^(call|bl |pause|yield|str|stp|push)"))
                         .match(instruction)
                         .hasMatch())
            << instruction.toStdString();
        // A memory operand shows as parentheses in AT&T syntax and as brackets on ARM; an
        // instruction counts once either way.
        loads += instruction.contains('(') || instruction.contains('[') ? 1 : 0;
    }
    EXPECT_EQ(loads, 1);
}

} // namespace
