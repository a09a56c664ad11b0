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

// Within a string the pair's quotes would be escaped, so only a frequency line holds it.
constexpr char FrequencyEvent[] = R"("event":"frequency_)";

// What the journal changed and has not put back, by CPU, even where its run ended: a put-back
// that failed writes no frequency_restored.
//
// Every start reads every journal kept: one whose start line did not vary the frequency is left
// at that line, and of the others only the frequency lines are parsed, not the samples.
std::map<int, qint64> LeftChanged(const QString& Path) {
    std::map<int, qint64> left;
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return left;
    const QJsonObject start = QJsonDocument::fromJson(file.readLine()).object();
    if ((start.value(QStringLiteral("event")) == QLatin1String("start") &&
         start.value(QStringLiteral("vary_frequency")) == QJsonValue(false)) ||
        !file.seek(0))
        return left;
    const QByteArray bytes = file.readAll();
    for (qsizetype at = bytes.indexOf(FrequencyEvent); at >= 0;
         at = bytes.indexOf(FrequencyEvent, at)) {
        const qsizetype from = bytes.lastIndexOf('\n', at) + 1;
        qsizetype to = bytes.indexOf('\n', at);
        if (to < 0)
            to = bytes.size();
        at = to;
        const QJsonObject event = QJsonDocument::fromJson(bytes.mid(from, to - from)).object();
        const QString name = event.value(QStringLiteral("event")).toString();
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
    for (const QString& name : KeptJournals(Folder)) {
        const QString path = folder.filePath(name);
        if (LeftChanged(path).empty())
            continue;
        std::optional<TRunJournal> journal;
        std::optional<QString> unwritable;
        try {
            journal.emplace(TRunJournal::Reopen(path));
        } catch (const Exception& error) {
            if (JournalHeldByARun(path))
                continue; // its run goes on, and puts them back itself
            unwritable = error.Message();
        }
        // Read again, under the lock where it was had: a run that ended since the first reading
        // put back its own.
        const std::map<int, qint64> left = LeftChanged(path);
        if (left.empty())
            continue;
        std::vector<std::pair<int, qint64>> restored;
        for (const auto& [cpu, khz] : left)
            try {
                CpuFrequency::SetMaxLimit(cpu, khz, SysfsRoot);
                restored.emplace_back(cpu, khz);
                lines << QStringLiteral("Put back CPU %1's frequency limit of %2, which the "
                                        "stability test of %3 changed and did not put back")
                             .arg(cpu)
                             .arg(CpuFrequency::LimitText(khz), path);
            } catch (const Exception& error) {
                lines << error.Message();
            }
        if (restored.empty())
            continue;
        // Without its line, the next start puts them back once more.
        if (unwritable)
            lines << *unwritable;
        else
            try {
                journal->FrequencyRestored(restored);
            } catch (const Exception& error) {
                lines << error.Message();
            }
    }
    return lines;
}
