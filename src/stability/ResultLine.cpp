// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/ResultLine.h"

#include <algorithm>

namespace {

QString Counted(int Count, const QString& One, const QString& Many) {
    return QStringLiteral("%1 %2").arg(Count).arg(Count == 1 ? One : Many);
}

} // namespace

// The errors count machine checks too: the wrong results are what is left of them.
QString ResultLine(const TCoreResult& Core) {
    QString line =
        QStringLiteral("%1: %2, %3 s, %4")
            .arg(CoreName(Core), OutcomeWord(Core.Outcome))
            .arg(Core.TestedSeconds, 0, 'f', 1)
            .arg(Counted(std::max(0, Core.Errors - Core.MachineChecks),
                         QStringLiteral("wrong result"), QStringLiteral("wrong results")));
    if (Core.MachineChecks > 0)
        line += QStringLiteral(", ") + Counted(Core.MachineChecks, QStringLiteral("machine check"),
                                               QStringLiteral("machine checks"));
    return line;
}
