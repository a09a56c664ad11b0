// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/EdacMonitor.h"

#include "platform/os/SysfsText.h"

#include <QDir>
#include <QFile>
#include <optional>

namespace {

// None where the file is missing or holds no count: a counter the kernel does not keep.
std::optional<long long> ReadCount(const QString& Path) {
    // A missing count must stay distinct from zero: text that does not parse, or a negative
    // number, gives no value, so Read leaves the counter out of its map.
    bool ok = false;
    const long long count = ReadSysfsText(Path).toLongLong(&ok);
    return ok && count >= 0 ? std::optional(count) : std::nullopt;
}

QDir Controllers(const QString& Root) {
    return QDir(Root + QStringLiteral("/devices/system/edac/mc"));
}

} // namespace

// The timer is only set up here; it starts with the first Hold, so a monitor that nobody holds
// reads no counters.
TEdacMonitor::TEdacMonitor(QString SysfsRoot, std::chrono::milliseconds Interval)
    : FRoot(std::move(SysfsRoot)) {
    FTimer.setInterval(Interval);
    connect(&FTimer, &QTimer::timeout, this, [this] { PollNow(); });
}

// Builds a fresh snapshot keyed by controller, DIMM and severity. The controller's own totals use
// an empty DIMM name, which is how PollNow tells them from the DIMM counters.
TEdacMonitor::TCounts TEdacMonitor::Read() const {
    TCounts counts;
    const QDir controllers = Controllers(FRoot);
    for (const QString& mc : controllers.entryList({QStringLiteral("mc[0-9]*")}, QDir::Dirs)) {
        const QDir controller(controllers.filePath(mc));
        for (const bool uncorrected : {false, true}) {
            const QString name =
                uncorrected ? QStringLiteral("ue_count") : QStringLiteral("ce_count");
            if (const auto count = ReadCount(controller.filePath(name)))
                counts[{mc, {}, uncorrected}] = *count;
        }
        const QStringList dimms = controller.entryList(
            {QStringLiteral("dimm[0-9]*"), QStringLiteral("rank[0-9]*")}, QDir::Dirs);
        // All labels are gathered before any is used, since a duplicate shows only against the
        // full list. If dimm0 and dimm1 are both labelled A1, they become "A1 (dimm0)" and "A1
        // (dimm1)"; a DIMM without a label goes by its folder name.
        QStringList labels;
        for (const QString& dimm : dimms)
            labels << ReadSysfsText(controller.filePath(dimm) + QStringLiteral("/dimm_label"));
        for (qsizetype k = 0; k < dimms.size(); ++k) {
            const QString& dimm = dimms[k];
            const QString folder = controller.filePath(dimm) + u'/';
            const QString& label = labels[k];
            // A firmware that labels two DIMMs alike would have their counts overwrite each other.
            const QString named = label.isEmpty() ? dimm
                                  : labels.count(label) > 1
                                      ? QStringLiteral("%1 (%2)").arg(label, dimm)
                                      : label;
            for (const bool uncorrected : {false, true}) {
                const QString name =
                    uncorrected ? QStringLiteral("dimm_ue_count") : QStringLiteral("dimm_ce_count");
                if (const auto count = ReadCount(folder + name))
                    counts[{mc, named, uncorrected}] = *count;
            }
        }
    }
    return counts;
}

// Only the first holder takes the baseline. Taking it again for a later one would swallow errors
// counted since the last look.
void TEdacMonitor::Hold() {
    if (FHolders++ > 0)
        return;
    FCounts = Read();
    FTimer.start();
}

// A release without a hold is ignored, so the holder count never goes below zero. The last release
// drops the baseline, and the next first hold reads a new one.
void TEdacMonitor::Release() {
    if (FHolders == 0 || --FHolders > 0)
        return;
    FTimer.stop();
    FCounts.clear();
}

QString TEdacMonitor::Availability() const {
    if (Controllers(FRoot).entryList({QStringLiteral("mc[0-9]*")}, QDir::Dirs).isEmpty())
        return QStringLiteral("No EDAC memory controller is listed: this machine's EDAC driver is "
                              "not loaded, or its memory reports no errors");
    return {};
}

void TEdacMonitor::PollNow() {
    if (FHolders == 0)
        return;
    // Restarts the interval, so after a look asked for by hand the next timed one comes a full
    // interval later.
    FTimer.start();
    const TCounts counts = Read();
    std::vector<TEdacError> found;
    // A controller's rise that its DIMMs account for is theirs; the rest is the controller's own.
    std::map<std::pair<QString, bool>, long long> byDimms;
    for (const auto& [counter, count] : counts) {
        // A counter absent from the last snapshot has no baseline, so its rise is 0 and its
        // present value becomes the baseline. After a reset from 10 to 3 the rise is 3.
        const auto before = FCounts.find(counter);
        // A counter that went down was reset: all of it is new.
        const long long rise = before == FCounts.end()   ? 0
                               : count >= before->second ? count - before->second
                                                         : count;
        if (counter.Dimm.isEmpty() || rise == 0)
            continue;
        byDimms[{counter.Controller, counter.Uncorrected}] += rise;
        found.push_back({counter.Controller, counter.Dimm, counter.Uncorrected, rise});
    }
    // A second pass is needed because the empty DIMM name sorts first: the map yields a
    // controller's total before the DIMMs whose rises are taken from it.
    for (const auto& [counter, count] : counts) {
        const auto before = FCounts.find(counter);
        if (!counter.Dimm.isEmpty() || before == FCounts.end())
            continue;
        const long long rise = count >= before->second ? count - before->second : count;
        // If mc0 goes from 5 to 8 corrected errors and its DIMMs account for 2 of them, 1 is
        // reported for the controller itself. Where no DIMM rose, the lookup gives 0 and the whole
        // rise is its own.
        const long long own = rise - byDimms[{counter.Controller, counter.Uncorrected}];
        if (own > 0)
            found.push_back({counter.Controller, {}, counter.Uncorrected, own});
    }
    // The new baseline is stored before the callback runs, so a PollNow or Release made from
    // inside it does not meet the old counts and report the same errors twice.
    FCounts = counts;
    if (!found.empty() && OnFound)
        OnFound(found);
}

QString EdacErrorText(const TEdacError& Error) {
    QString text = QStringLiteral("memory controller %1").arg(Error.Controller);
    text += Error.Dimm.isEmpty() ? QStringLiteral(", DIMM n/a")
                                 : QStringLiteral(", DIMM %1").arg(Error.Dimm);
    return text +
           QStringLiteral(": %1 %2 error%3")
               .arg(Error.Count)
               .arg(Error.Uncorrected ? QStringLiteral("uncorrected") : QStringLiteral("corrected"))
               .arg(Error.Count == 1 ? QString() : QStringLiteral("s"));
}
