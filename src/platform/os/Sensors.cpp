// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/Sensors.h"

#include <QDir>
#include <algorithm>
#include <array>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Only membership matters, not order. A chip missing here is skipped before its temperatures are
// read.
const QStringList ProcessorChips = {
    QStringLiteral("coretemp"),    QStringLiteral("k10temp"), QStringLiteral("zenpower"),
    QStringLiteral("cpu_thermal"), QStringLiteral("acpitz"),
};

constexpr double LowestCelsius = -40;
constexpr double HighestCelsius = 150;

// The whole number that alone fills Text between Prefix and Suffix, as 12 in "temp12_input".
// Read by hand: a regular expression would bring its engine into every start.
std::optional<int> NumberBetween(const QString& Text, QLatin1String Prefix, QLatin1String Suffix) {
    // Requiring more than both lengths leaves at least one character between them: "temp_input"
    // has 10 characters, 4 + 6, and is refused.
    if (Text.size() <= Prefix.size() + Suffix.size() || !Text.startsWith(Prefix) ||
        !Text.endsWith(Suffix))
        return std::nullopt;
    const QStringView digits =
        QStringView(Text).mid(Prefix.size(), Text.size() - Prefix.size() - Suffix.size());
    // toInt alone would also accept a sign or blanks.
    if (!std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    const int number = digits.toInt(&ok);
    // A run of digits too large for int gives nothing.
    return ok ? std::optional(number) : std::nullopt;
}

} // namespace

TSensors::TSensors(QString SysfsRoot) : FRoot(std::move(SysfsRoot)) {}

QString TSensors::ReadText(const QString& Path) {
    if (FStalled.contains(Path))
        return {};
    const auto start = std::chrono::steady_clock::now();
    QString text;
    const int fd = ::open(Path.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        std::array<char, 128> buffer;
        // One read is enough for these short files; anything past 128 bytes is cut off, and
        // trimming removes the closing newline.
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        ::close(fd);
        if (got > 0)
            text = QString::fromLatin1(buffer.data(), int(got)).trimmed();
    }
    // Failed opens and reads are timed too. The text of the slow read is still returned; only
    // later calls skip the path.
    if (std::chrono::steady_clock::now() - start > StallBudget)
        FStalled.insert(Path);
    return text;
}

std::optional<long long> TSensors::ReadNumber(const QString& Path) {
    bool ok = false;
    // An empty text fails the conversion, so a file that could not be read ends as no value rather
    // than 0.
    const long long value = ReadText(Path).toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

std::vector<TTemperature> TSensors::Temperatures() {
    std::vector<TTemperature> readings;
    const QDir hwmon(FRoot + QStringLiteral("/class/hwmon"));
    for (const QString& device : hwmon.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString folder = hwmon.filePath(device);
        const QString chip = ReadText(folder + QStringLiteral("/name"));
        if (!ProcessorChips.contains(chip))
            continue;
        // Readings are gathered per chip first, because the label that names the package may come
        // after other sensors.
        std::vector<TTemperature> chipReadings;
        int package = -1;
        // temp10 comes after temp9, as the driver numbers them.
        std::vector<std::pair<int, QString>> inputs;
        for (const QString& input :
             QDir(folder).entryList({QStringLiteral("temp*_input")}, QDir::Files | QDir::System))
            if (const auto index =
                    NumberBetween(input, QLatin1String("temp"), QLatin1String("_input")))
                inputs.emplace_back(*index, input);
        std::sort(inputs.begin(), inputs.end());
        for (const auto& [index, input] : inputs) {
            const auto millidegrees = ReadNumber(folder + '/' + input);
            if (!millidegrees || *millidegrees == 0)
                continue;
            // The driver reports thousandths of a degree: 45500 becomes 45.5. Both limits below
            // are themselves accepted.
            const double celsius = double(*millidegrees) / 1000.0;
            if (celsius < LowestCelsius || celsius > HighestCelsius)
                continue;
            QString label = ReadText(folder + QStringLiteral("/temp%1_label").arg(index));
            if (label.isEmpty())
                label = QStringLiteral("temp%1").arg(index);
            // "Package id 1" gives 1; a label such as "Core 3" leaves the package as it was.
            if (const auto id = NumberBetween(label, QLatin1String("Package id "), QLatin1String()))
                package = *id;
            chipReadings.push_back({chip, label, celsius, -1});
        }
        for (TTemperature& reading : chipReadings)
            reading.Package = package;
        readings.insert(readings.end(), chipReadings.begin(), chipReadings.end());
    }
    return readings;
}

std::optional<double> TSensors::FrequencyGHz(int Cpu) {
    const auto kHz = ReadNumber(
        FRoot + QStringLiteral("/devices/system/cpu/cpu%1/cpufreq/scaling_cur_freq").arg(Cpu));
    if (!kHz || *kHz <= 0)
        return std::nullopt;
    // The file holds kilohertz: 3600000 becomes 3.6.
    return double(*kHz) / 1e6;
}

int TSensors::PackageOf(int Cpu) {
    return int(
        ReadNumber(
            FRoot +
            QStringLiteral("/devices/system/cpu/cpu%1/topology/physical_package_id").arg(Cpu))
            .value_or(-1));
}

int TSensors::CoreOf(int Cpu) {
    return int(
        ReadNumber(FRoot + QStringLiteral("/devices/system/cpu/cpu%1/topology/core_id").arg(Cpu))
            .value_or(-1));
}
