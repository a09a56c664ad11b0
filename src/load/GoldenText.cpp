// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/GoldenText.h"

#include <QStringList>

namespace {

// Needs at least one core, since takeLast has nothing to take from an empty list. Core 3 alone
// gives "core 3"; 1, 2 and 5 give "cores 1, 2 and 5".
QString CoresWord(const std::vector<int>& Cores) {
    QStringList numbers;
    for (const int core : Cores)
        numbers << QString::number(core);
    if (numbers.size() == 1)
        return QStringLiteral("core ") + numbers.front();
    const QString last = numbers.takeLast();
    return QStringLiteral("cores %1 and %2").arg(numbers.join(QStringLiteral(", ")), last);
}

} // namespace

QString GoldenLine(const TGoldenReport& Report) {
    // With a single core there is no second one to name, so the line says what its results were
    // compared with: the scalar reference if the kind has one, otherwise a second run on the same
    // core.
    const QString where =
        Report.Cores.size() == 1
            ? CoresWord(Report.Cores) + (Report.Kind->Reference
                                             ? QStringLiteral(" and the scalar reference")
                                             : QStringLiteral(", twice"))
            : CoresWord(Report.Cores);
    // The time is converted to fractional seconds first, so 310 ms reads "0.31 s" instead of being
    // cut to 0.
    QString line = QStringLiteral("Golden results of %1: %2 seeds agreed on %3 in %4 s")
                       .arg(QString::fromUtf8(Report.Kind->Name))
                       .arg(Report.Agreed)
                       .arg(where)
                       .arg(std::chrono::duration<double>(Report.Took).count(), 0, 'f', 2);
    if (!Report.Dissenters.empty())
        line += QStringLiteral("; %1 computed otherwise").arg(CoresWord(Report.Dissenters));
    if (Report.Unsettled > 0)
        line += QStringLiteral("; %1 seeds unsettled, left out").arg(Report.Unsettled);
    return line;
}

QString GoldenDissentLine(int Core, const TLoadKind& Kind) {
    return QStringLiteral("Core %1: wrong result (%2) while agreeing on the golden results")
        .arg(Core)
        .arg(QString::fromUtf8(Kind.Name));
}
