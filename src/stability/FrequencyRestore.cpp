// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/FrequencyRestore.h"

#include "platform/os/CpuFrequency.h"
#include "platform/os/Exceptions.h"
#include "stability/RunJournal.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <map>

namespace {

// What the journal changed and has not put back, by CPU; nothing for a run that ended, whose
// end put them back, or said it could not.
std::map<int, qint64> LeftChanged(const QString& Path) {
    std::map<int, qint64> left;
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return left;
    while (!file.atEnd()) {
        const QJsonObject event = QJsonDocument::fromJson(file.readLine()).object();
        const QString name = event.value(QStringLiteral("event")).toString();
        if (name == QLatin1String("end"))
            return {};
        const bool changed = name == QLatin1String("frequency_limits");
        if (!changed && name != QLatin1String("frequency_restored"))
            continue;
        for (const QJsonValue& entry : event.value(QStringLiteral("limits")).toArray()) {
            const int cpu = entry[QStringLiteral("cpu")].toInt(-1);
            const qint64 khz = entry[QStringLiteral("max_khz")].toInteger();
            if (cpu < 0 || khz <= 0)
                continue;
            if (changed)
                left.try_emplace(cpu, khz);
            else
                left.erase(cpu);
        }
    }
    return left;
}

} // namespace

QStringList RestoreLeftFrequencyLimits(const QString& Folder, const QString& SysfsRoot) {
    QStringList lines;
    const QDir folder(Folder);
    for (const QString& name : folder.entryList({QStringLiteral("run-*.jsonl")}, QDir::Files)) {
        const QString path = folder.filePath(name);
        const std::map<int, qint64> left = LeftChanged(path);
        if (left.empty())
            continue;
        std::optional<TRunJournal> journal;
        try {
            journal.emplace(TRunJournal::Reopen(path));
        } catch (const Exception&) {
            continue; // its run goes on, and puts them back itself
        }
        std::vector<std::pair<int, qint64>> restored;
        for (const auto& [cpu, khz] : left)
            try {
                CpuFrequency::SetMaxLimit(cpu, khz, SysfsRoot);
                restored.emplace_back(cpu, khz);
                lines << QStringLiteral("Put back CPU %1's frequency limit of %2, which the "
                                        "stability test of %3 changed before it ended "
                                        "unexpectedly")
                             .arg(cpu)
                             .arg(CpuFrequency::LimitText(khz), path);
            } catch (const Exception& error) {
                lines << error.Message();
            }
        if (restored.empty())
            continue;
        try {
            journal->FrequencyRestored(restored);
        } catch (const Exception& error) {
            lines << error.Message();
        }
    }
    return lines;
}
