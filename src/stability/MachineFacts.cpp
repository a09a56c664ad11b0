// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/MachineFacts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The first CPU's value of `Key` in cpuinfo ("model name\t: ..."); empty where it has none.
QString CpuInfoField(const QByteArray& CpuInfo, const char* Key) {
    for (const QByteArray& line : CpuInfo.split('\n')) {
        // A blank line ends the first CPU's block, so a key that stands only in a later block is
        // not found.
        if (line.trimmed().isEmpty())
            break;
        // The first colon divides key from value, so a value may hold colons itself. Trimming
        // removes the tab that pads the key, and a line with no colon or nothing before it is
        // skipped.
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed() == Key)
            return QString::fromUtf8(line.mid(colon + 1).trimmed());
    }
    return {};
}

QString PpinOf(const QString& SysfsRoot) {
    const QString path =
        QDir(SysfsRoot).filePath(QStringLiteral("devices/system/cpu/cpu0/topology/ppin"));
    // Checked before opening, so that a missing file and one that cannot be opened give different
    // reasons.
    if (!QFileInfo::exists(path))
        return QStringLiteral("n/a (this processor or kernel does not tell it)");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("n/a (only root may read it)");
    const QString ppin = QString::fromUtf8(file.readAll().trimmed());
    return ppin.isEmpty() ? QStringLiteral("n/a (empty)") : ppin;
}

} // namespace

// ARM's cpuinfo names no model: its implementer and part then stand for it.
TMachineFacts ReadMachineFacts(const QString& ProcRoot, const QString& SysfsRoot) {
    QFile file(QDir(ProcRoot).filePath(QStringLiteral("cpuinfo")));
    const QByteArray cpuInfo = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    TMachineFacts facts;
    facts.Processor = CpuInfoField(cpuInfo, "model name");
    // The part number decides whether the fallback applies; without it Processor stays empty and
    // gets the reason below.
    if (facts.Processor.isEmpty() && !CpuInfoField(cpuInfo, "CPU part").isEmpty())
        facts.Processor =
            QStringLiteral("implementer %1, part %2")
                .arg(CpuInfoField(cpuInfo, "CPU implementer"), CpuInfoField(cpuInfo, "CPU part"));
    facts.Microcode = CpuInfoField(cpuInfo, "microcode");
    // A failed open and an empty file both leave cpuInfo empty and share the first reason.
    const QString unread = cpuInfo.isEmpty() ? QStringLiteral("n/a (cpuinfo cannot be read)")
                                             : QStringLiteral("n/a (cpuinfo does not tell it)");
    if (facts.Processor.isEmpty())
        facts.Processor = unread;
    if (facts.Microcode.isEmpty())
        facts.Microcode = unread;
    facts.Ppin = PpinOf(SysfsRoot);
    return facts;
}
