// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/CpuFrequency.h"

#include "platform/os/SysfsText.h"

#include "platform/os/Exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <unistd.h>

namespace {

// Points between the highest and the lowest, so that a core is also tried where neither the
// boost nor the idle clock holds it.
constexpr int Between = 3;

QString PolicyFile(int Cpu, const QString& SysfsRoot, const char* Name) {
    // The root is joined on after formatting, so a % in it is never taken for a placeholder.
    return SysfsRoot +
           QStringLiteral("/devices/system/cpu/cpu%1/cpufreq/%2").arg(Cpu).arg(QLatin1String(Name));
}

std::optional<qint64> ReadKHz(int Cpu, const QString& SysfsRoot, const char* Name) {
    bool ok = false;
    // Text that is no number, such as that of an attribute that could not be read, counts as no
    // value, and so does zero or less; callers never see a frequency that is not positive.
    const qint64 value = ReadSysfsText(PolicyFile(Cpu, SysfsRoot, Name)).toLongLong(&ok);
    return ok && value > 0 ? std::optional<qint64>(value) : std::nullopt;
}

std::vector<qint64> Listed(int Cpu, const QString& SysfsRoot) {
    std::vector<qint64> listed;
    const QString text = ReadSysfsText(PolicyFile(Cpu, SysfsRoot, "scaling_available_frequencies"));
    // Words that are not positive numbers are dropped one by one, so a stray word does not spoil
    // the rest of the list.
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 value = word.toLongLong(&ok);
        if (ok && value > 0)
            listed.push_back(value);
    }
    // Steps takes the ends of this list as the lowest and highest frequency, so it must ascend
    // whatever order the driver prints. Repeated values stay in.
    std::ranges::sort(listed);
    return listed;
}

// A sysfs attribute without a write bit has no way to store a value, not even for root, who
// the access check lets through.
bool Writable(const QString& Path) {
    const QFileInfo info(Path);
    const auto writeBits =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    // The mode bits are tested apart from access, which answers for the real user ID and also
    // refuses a read-only mount whose mode bits would allow the write.
    return info.exists() && (info.permissions() & writeBits) != 0 &&
           access(QFile::encodeName(Path).constData(), W_OK) == 0;
}

} // namespace

namespace CpuFrequency {

// The tests run from the most basic cause to the most derived, so the first reason returned is the
// one to mend first. Each later test relies on the earlier ones: a limit that exists but gives no
// number is reported as unreadable, not as missing.
QString Unsettable(int Cpu, const QString& SysfsRoot) {
    const QString limit = PolicyFile(Cpu, SysfsRoot, "scaling_max_freq");
    if (!QFileInfo(limit).exists())
        return QStringLiteral("CPU %1 has no cpufreq policy (%2 is missing): the kernel lets no "
                              "program set its clock here")
            .arg(Cpu)
            .arg(limit);
    if (!MaxLimit(Cpu, SysfsRoot))
        return QStringLiteral("%1 cannot be read").arg(limit);
    if (!Writable(limit))
        return QStringLiteral("Haldrix may not write %1 (it needs root)").arg(limit);
    if (ReadSysfsText(PolicyFile(Cpu, SysfsRoot, "scaling_governor")) == QLatin1String("userspace"))
        return QStringLiteral("CPU %1's governor is userspace, which holds the clock that "
                              "scaling_setspeed sets rather than following the limit")
            .arg(Cpu);
    // Steps would come back empty here too; testing the sources first gives this case its own
    // reason rather than the vaguer one about the range.
    if (Listed(Cpu, SysfsRoot).empty() && (!ReadKHz(Cpu, SysfsRoot, "cpuinfo_min_freq") ||
                                           !ReadKHz(Cpu, SysfsRoot, "cpuinfo_max_freq")))
        return QStringLiteral("CPU %1's cpufreq lists neither scaling_available_frequencies nor "
                              "cpuinfo_min_freq and cpuinfo_max_freq")
            .arg(Cpu);
    const std::vector<qint64> steps = Steps(Cpu, SysfsRoot);
    // A single step is no range: a lower limit equal to the upper one leaves just that frequency.
    if (steps.size() < 2)
        return QStringLiteral("CPU %1's limits leave no range to step through").arg(Cpu);
    return {};
}

QString Unsettable(const std::vector<int>& Cpus, const QString& SysfsRoot) {
    // An empty list of CPUs has no reason against it and so counts as settable.
    for (const int cpu : Cpus)
        if (QString why = Unsettable(cpu, SysfsRoot); !why.isEmpty())
            return why;
    return {};
}

std::vector<qint64> Steps(int Cpu, const QString& SysfsRoot) {
    // The current upper limit bounds the steps, so after SetMaxLimit has lowered it a new call
    // offers nothing above the lowered value. Take the steps before moving the limit.
    const std::optional<qint64> upper = MaxLimit(Cpu, SysfsRoot);
    if (!upper)
        return {};
    // An unreadable lower limit becomes 0, which excludes nothing.
    const qint64 lower = ReadKHz(Cpu, SysfsRoot, "scaling_min_freq").value_or(0);
    std::vector<qint64> offered = Listed(Cpu, SysfsRoot);
    if (offered.empty()) {
        const std::optional<qint64> least = ReadKHz(Cpu, SysfsRoot, "cpuinfo_min_freq");
        const std::optional<qint64> most = ReadKHz(Cpu, SysfsRoot, "cpuinfo_max_freq");
        if (!least || !most)
            return {};
        // Without a driver list the range is where hardware and policy limits overlap, cut into
        // quarters. From 400000 to 4463000 kHz the points between are 1415750, 2431500 and
        // 3447250, rounded down to 1415000, 2431000 and 3447000; both ends stay exact. Limits that
        // do not overlap, low above high, add nothing.
        const qint64 low = std::max(*least, lower);
        const qint64 high = std::min(*most, *upper);
        // Whole megahertz between, as a driver without a list takes any.
        for (int k = 0; k <= Between + 1 && low < high; ++k)
            offered.push_back(k == 0 ? low
                              : k == Between + 1
                                  ? high
                                  : (low + (high - low) * k / (Between + 1)) / 1000 * 1000);
        // The loop skips a range of one frequency, which is added here once instead of five times.
        if (low == high)
            offered.push_back(low);
    }
    // A driver's list covers what the hardware can do, not what the policy allows now, so entries
    // outside the two limits go before any are picked.
    std::erase_if(offered, [&](qint64 KHz) { return KHz < lower || KHz > *upper; });
    if (offered.size() <= Between + 2)
        return offered;
    std::vector<qint64> picked;
    // Indexes are spread evenly with both ends kept: 16 entries give 0, 3, 7, 11 and 15.
    for (int k = 0; k <= Between + 1; ++k)
        picked.push_back(offered[(offered.size() - 1) * size_t(k) / (Between + 1)]);
    // With six entries or more the five indexes differ, so only a value the driver lists twice can
    // repeat here. Equal values are neighbours because the list is sorted.
    const auto [first, last] = std::ranges::unique(picked);
    picked.erase(first, last);
    return picked;
}

std::optional<qint64> MaxLimit(int Cpu, const QString& SysfsRoot) {
    return ReadKHz(Cpu, SysfsRoot, "scaling_max_freq");
}

void SetMaxLimit(int Cpu, qint64 KHz, const QString& SysfsRoot) {
    const QString path = PolicyFile(Cpu, SysfsRoot, "scaling_max_freq");
    QFile file(path);
    const QByteArray text = QByteArray::number(KHz) + '\n';
    // QFile buffers the write, so a refusal by the kernel may show only at the flush; without it a
    // rejected limit would pass this test.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size() ||
        !file.flush())
        throw Exception(QStringLiteral("Cannot set CPU %1's frequency limit to %2 kHz: %3")
                            .arg(Cpu)
                            .arg(KHz)
                            .arg(file.errorString()));
    file.close();
    const std::optional<qint64> taken = MaxLimit(Cpu, SysfsRoot);
    // A driver may accept the write yet store another value, so the limit is read back and must
    // match exactly. An unreadable limit is an empty optional, which equals no number and raises
    // as well.
    if (taken != KHz)
        throw Exception(QStringLiteral("CPU %1 did not take a frequency limit of %2 kHz: %3 reads "
                                       "%4")
                            .arg(Cpu)
                            .arg(KHz)
                            .arg(path, taken ? QString::number(*taken) : QStringLiteral("n/a")));
}

QString LimitText(qint64 KHz) {
    // Four significant digits without trailing zeros: 2433333 gives "2.433 GHz" and 2400000 gives
    // "2.4 GHz". The unit is chosen before rounding, so 999999 reads "1000 MHz".
    if (KHz >= 1000000)
        return QString::number(double(KHz) / 1e6, 'g', 4) + QStringLiteral(" GHz");
    return QString::number(double(KHz) / 1e3, 'g', 4) + QStringLiteral(" MHz");
}

} // namespace CpuFrequency
