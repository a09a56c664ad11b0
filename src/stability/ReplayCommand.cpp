// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/ReplayCommand.h"

#include "load/BlockSeeds.h"
#include "load/kinds/MemoryBlock.h"
#include "stability/BackgroundSetting.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace {

// A journal's kind comes from a file: it is quoted unless it is plainly a word.
QString Quoted(const QString& Argument) {
    // An empty argument does not match, as the pattern needs at least one character, so it is
    // written as a pair of quotes and does not vanish from the command line.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9,._+:/=-]+$"));
    if (plain.match(Argument).hasMatch())
        return Argument;
    // Inside single quotes a shell takes everything literally but the single quote itself. Each
    // one closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. The
    // copy is needed because replace changes the string it is called on.
    return u'\'' + QString(Argument).replace(u'\'', QStringLiteral("'\\''")) + u'\'';
}

} // namespace

QString CoreRanges(QList<int> Cores) {
    // Runs are found between neighbours, so the list must be ascending; it is the caller's copy
    // that gets sorted.
    std::sort(Cores.begin(), Cores.end());
    QStringList parts;
    for (qsizetype k = 0; k < Cores.size();) {
        qsizetype last = k;
        // Extends the run while the next number is one higher: 5, 0, 1, 2, 8, 7 is sorted and
        // gives "0-2,5,7-8". A duplicate ends a run, so 3, 3 gives "3,3", and an empty list gives
        // an empty string.
        while (last + 1 < Cores.size() && Cores[last + 1] == Cores[last] + 1)
            ++last;
        parts << (last == k ? QString::number(Cores[k])
                            : QStringLiteral("%1-%2").arg(Cores[k]).arg(Cores[last]));
        k = last + 1;
    }
    return parts.join(u',');
}

QString ReplayCommand(const TRunRecord& Record) {
    const TRunSettings& settings = Record.Settings;
    QStringList arguments{QStringLiteral("haldrix")};
    const auto add = [&](const char* Option, const QString& Value) {
        // Only the value is quoted; option names are literals from this file.
        arguments << QLatin1String(Option) << Quoted(Value);
    };
    if (Record.PlainLoad) {
        add("--load", CoreRanges(settings.Cores));
        add("--kind", settings.KindKey);
        // Here SecondsPerCore is the length of the whole load, written with its unit, as in "60s".
        add("--for", QStringLiteral("%1s").arg(settings.SecondsPerCore));
    } else {
        arguments << QStringLiteral("--cycle");
        add("--kind", settings.KindKey);
        add("--cores", CoreRanges(settings.Cores));
        add("--seconds", QString::number(settings.SecondsPerCore));
        add("--rounds", QString::number(settings.Rounds));
        add("--threads", QString::number(settings.ThreadsPerCore));
        add("--idle", QString::number(settings.IdleSeconds));
        add("--order", OrderWord(settings.Order));
        add("--retest", QString::number(settings.Retests));
        if (settings.StopOnError)
            arguments << QStringLiteral("--stop-on-error");
        if (settings.AllAtOnce)
            arguments << QStringLiteral("--all-at-once");
    }
    // Background load and frequency steps belong to a cycle alone, and are named only where the
    // run used them.
    if (!Record.PlainLoad) {
        if (settings.Background != TBackgroundLoad::None)
            add("--background", BackgroundWord(settings.Background));
        if (!settings.BackgroundCores.isEmpty())
            add("--background-cores", CoreRanges(settings.BackgroundCores));
        if (settings.VaryFrequency)
            arguments << QStringLiteral("--vary-frequency");
    }
    // The buffer's size sets the memory kind's regions, and so what its blocks compute.
    if (settings.MemoryBytes)
        add("--memory", MemoryBlock::SizeText(*settings.MemoryBytes));
    // Pattern and seed are given in both modes, even at their defaults, so the command does not
    // depend on what those are.
    add("--pattern", PatternWord(settings.Pattern));
    add("--seed", BlockSeeds::Text(Record.Seed));
    return arguments.join(u' ');
}
