// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CommandLineValues.h"

#include <QRegularExpression>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace CommandLineValues {

QString MachineCores(int ProcessorCount) {
    return ProcessorCount == 1 ? QStringLiteral("(1)")
                               : QStringLiteral("(1-%1)").arg(ProcessorCount);
}

QString NotOnMachine(const QString& Core, int ProcessorCount) {
    return QStringLiteral("core %1 is not on this machine %2")
        .arg(Core, MachineCores(ProcessorCount));
}

bool IsDigits(const QString& Text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(Text).hasMatch();
}

// A core number of the list, or 0 when it is none of this machine's.
int CoreNumber(const QString& Digits, int ProcessorCount) {
    bool ok = false;
    const qlonglong number = Digits.toLongLong(&ok);
    return ok && number >= 1 && number <= ProcessorCount ? int(number) : 0;
}

std::optional<int> WholeNumber(const QString& Text, int Min, int Max) {
    bool ok = false;
    const qlonglong number = IsDigits(Text) ? Text.toLongLong(&ok) : 0;
    if (!ok || number < Min || number > Max)
        return std::nullopt;
    return int(number);
}

QString DurationExamples() {
    return QStringLiteral("a duration like 90, 90s, 10m, 1h30m or 1.5h");
}

// Reads "90", "90s", "2m30s", "1h30m" or "1.5h": numbers with the units h, m and s, in that
// order and each once, or one bare number of seconds. Zero is a duration here. It must come to
// whole seconds, few enough to count in milliseconds, as whoever waits for it may.
TParsed<std::chrono::seconds> ReadDuration(const QString& Text) {
    static const QRegularExpression bare(QStringLiteral("^([0-9]+)(?:\\.([0-9]+))?$"));
    static const QRegularExpression units(
        QStringLiteral("^(?:([0-9]+)(?:\\.([0-9]+))?h)?(?:([0-9]+)(?:\\.([0-9]+))?m)?"
                       "(?:([0-9]+)(?:\\.([0-9]+))?s)?$"));
    // The captures of a number's whole and fraction, and the seconds of its unit.
    struct TPart {
        int Whole;
        int Fraction;
        std::int64_t Seconds;
    };
    static constexpr TPart BareParts[] = {{1, 2, 1}};
    static constexpr TPart UnitParts[] = {{1, 2, 3600}, {3, 4, 60}, {5, 6, 1}};

    const QRegularExpressionMatch plain = bare.match(Text);
    const QRegularExpressionMatch match = plain.hasMatch() ? plain : units.match(Text);
    if (Text.isEmpty() || !match.hasMatch())
        return TUsageError{Text + QStringLiteral(" is not ") + DurationExamples()};
    const TUsageError notWhole{Text + QStringLiteral(" is not a whole number of seconds")};
    const TUsageError tooLong{Text + QStringLiteral(" is longer than this program can count")};
    const std::int64_t most = std::numeric_limits<std::int64_t>::max() / 1000;
    std::int64_t total = 0;
    for (const TPart& part :
         plain.hasMatch() ? std::span<const TPart>(BareParts) : std::span<const TPart>(UnitParts)) {
        if (!match.hasCaptured(part.Whole))
            continue;
        bool ok = false;
        const qlonglong whole = match.captured(part.Whole).toLongLong(&ok);
        std::int64_t seconds = 0;
        if (!ok || __builtin_mul_overflow(std::int64_t(whole), part.Seconds, &seconds))
            return tooLong;
        // Trailing zeros say nothing. Past four digits no fraction makes whole seconds: without
        // a trailing zero it is odd or no multiple of 5, and 3600 is 2^4 * 3^2 * 5^2.
        QString fraction = match.captured(part.Fraction);
        while (fraction.endsWith(QLatin1Char('0')))
            fraction.chop(1);
        if (fraction.size() > 4)
            return notWhole;
        std::int64_t scale = 1;
        for (qsizetype digit = 0; digit < fraction.size(); ++digit)
            scale *= 10;
        const std::int64_t fractionSeconds = fraction.toLongLong() * part.Seconds;
        if (fractionSeconds % scale != 0)
            return notWhole;
        seconds += fractionSeconds / scale;
        if (seconds > most || total > most - seconds)
            return tooLong;
        total += seconds;
    }
    return std::chrono::seconds(total);
}

QString WholeNumberRange(int Min, int Max) {
    return QStringLiteral("a whole number from %1 to %2").arg(Min).arg(Max);
}

} // namespace CommandLineValues

using namespace CommandLineValues;

TParsed<QList<int>> ParseCoreList(const QString& Text, int ProcessorCount) {
    static const QRegularExpression item(QStringLiteral("^([0-9]+)(?:-([0-9]+))?$"));
    const TUsageError notAList{Text + QStringLiteral(" is not a list of cores like 1,3,5-8")};
    if (Text.isEmpty())
        return TUsageError{QStringLiteral("the list of cores is empty; give one like 1,3,5-8")};
    if (Text == QLatin1String("all")) {
        QList<int> every;
        for (int core = 1; core <= ProcessorCount; ++core)
            every.append(core);
        return every;
    }
    std::vector<bool> listed(size_t(std::max(ProcessorCount, 0)) + 1, false);
    for (const QString& part : Text.split(QLatin1Char(','))) {
        const QRegularExpressionMatch match = item.match(part);
        if (!match.hasMatch())
            return notAList;
        const QString firstText = match.captured(1);
        const QString lastText = match.hasCaptured(2) ? match.captured(2) : firstText;
        // Checked against the machine before the range is walked, so "1-2000000000" costs
        // nothing.
        const int first = CoreNumber(firstText, ProcessorCount);
        if (first == 0)
            return TUsageError{NotOnMachine(firstText, ProcessorCount)};
        const int last = CoreNumber(lastText, ProcessorCount);
        if (last == 0)
            return TUsageError{NotOnMachine(lastText, ProcessorCount)};
        if (last < first)
            return TUsageError{
                QStringLiteral("%1 runs backwards; write %2-%3").arg(part, lastText, firstText)};
        for (int core = first; core <= last; ++core)
            listed[size_t(core)] = true;
    }
    QList<int> cores;
    for (int core = 1; core <= ProcessorCount; ++core)
        if (listed[size_t(core)])
            cores.append(core);
    return cores;
}

TParsed<std::chrono::seconds> ParseDuration(const QString& Text) {
    const TParsed<std::chrono::seconds> duration = ReadDuration(Text);
    const auto* seconds = std::get_if<std::chrono::seconds>(&duration);
    if (seconds != nullptr && seconds->count() == 0)
        return TUsageError{Text + QStringLiteral(" is no time at all; give a duration above zero")};
    return duration;
}
