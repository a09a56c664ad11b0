// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/FindingText.h"

#include "load/ReadingText.h"
#include "load/kinds/LoadKind.h"
#include "platform/os/MachineChecks.h"

namespace {

// One decimal is kept, so 12.34 seconds reads "12.3 s".
QString After(std::optional<double> Seconds) {
    return Seconds ? QStringLiteral("%1 s").arg(*Seconds, 0, 'f', 1) : QStringLiteral("n/a");
}

} // namespace

QString WrongResultMessage(const QString& Core, const TLoadKind& Kind, const std::string& Part,
                           std::optional<double> AfterSeconds, std::optional<double> Celsius,
                           std::optional<double> GHz) {
    QString what = QString::fromUtf8(Kind.Name);
    if (!Part.empty())
        what += QStringLiteral(": ") + QString::fromStdString(Part);
    // The texts go in through a single arg call, which replaces all the markers in one pass; a
    // percent sign inside a core name or part is not taken for a marker.
    return QStringLiteral("%1: wrong result (%2) after %3 at %4")
        .arg(Core, what, After(AfterSeconds), ReadingsText(Celsius, GHz));
}

// A word that is a name ("AVX-512", "FFTW") keeps its capitals.
QString ReasonAfterColon(const QString& Reason) {
    // The second letter decides: "This processor" becomes "this processor", while "AVX2" stays as
    // it is. The size check comes first because both letters are read.
    if (Reason.size() < 2 || !Reason[0].isUpper() || !Reason[1].isLower())
        return Reason;
    return Reason[0].toLower() + Reason.mid(1);
}

QString MachineCheckMessage(const QString& Core, const TMachineCheck& Check, const TLoadKind& Kind,
                            std::optional<double> AfterSeconds) {
    return QStringLiteral("%1: %2 during %3 after %4")
        .arg(Core, MachineCheckText(Check), QString::fromUtf8(Kind.Name), After(AfterSeconds));
}

// Where follows the CPU number directly, so it must bring its own leading comma or space, and may
// be empty.
QString StrayMachineCheckMessage(const TMachineCheck& Check, const QString& Where) {
    return QStringLiteral("Machine check on CPU %1%2: %3")
        .arg(Check.Cpu)
        .arg(Where, MachineCheckText(Check));
}

// The share is rounded to a whole number, and the period comes from ShareInterval: 2000 ms reads
// as 2 s.
QString LowShareMessage(const QString& Core, double Percent) {
    return QStringLiteral("%1 received only %2 % of its CPU over the last %3 s: another program "
                          "is using it")
        .arg(Core)
        .arg(Percent, 0, 'f', 0)
        .arg(std::chrono::duration_cast<std::chrono::seconds>(ShareInterval).count());
}
