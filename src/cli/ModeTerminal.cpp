// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ModeTerminal.h"

#include "cli/RunModes.h"

#include <QList>
#include <csignal>
#include <unistd.h>

TModeTerminal::TModeTerminal(std::FILE* Out) : FOut(Out), FTerminal(isatty(fileno(Out)) == 1) {}

TModeTerminal::~TModeTerminal() {
    ClearProgress();
}

void TModeTerminal::Event(const QString& Line) {
    ClearProgress();
    std::fputs((Line + QLatin1Char('\n')).toLocal8Bit().constData(), FOut);
    std::fflush(FOut);
}

void TModeTerminal::Progress(const QString& Line) {
    if (!FTerminal)
        return;
    std::fputs(("\r\033[K" + Line).toLocal8Bit().constData(), FOut);
    std::fflush(FOut);
    FProgressShown = true;
}

void TModeTerminal::ClearProgress() {
    if (!FProgressShown)
        return;
    std::fputs("\r\033[K", FOut);
    std::fflush(FOut);
    FProgressShown = false;
}

void WriteEventLine(std::FILE* Out, const QByteArray& Line) {
    std::fwrite(Line.constData(), 1, size_t(Line.size()), Out);
    std::fflush(Out);
}

void SayRefusal(std::FILE* Err, const QString& Line) {
    std::fputs(("haldrix: " + Line + QLatin1Char('\n')).toLocal8Bit().constData(), Err);
}

const TLoadKind* RunnableKind(const QString& Key, std::FILE* Err) {
    const TLoadKind* kind = FindLoadKind(Key.toStdString());
    const QString why = kind == nullptr ? QStringLiteral("this processor has no kind %1").arg(Key)
                                        : QString::fromStdString(KindSupport(*kind).Reason);
    if (why.isEmpty())
        return kind;
    SayRefusal(Err, QStringLiteral("--kind %1 cannot run here: %2").arg(Key, why));
    return nullptr;
}

QString ClockDuration(std::chrono::seconds Duration) {
    const auto total = Duration.count();
    const auto hours = total / 3600;
    const auto minutes = total / 60 % 60;
    const auto seconds = total % 60;
    return hours > 0
               ? QString::asprintf("%lld:%02lld:%02lld", static_cast<long long>(hours),
                                   static_cast<long long>(minutes), static_cast<long long>(seconds))
               : QString::asprintf("%lld:%02lld", static_cast<long long>(minutes),
                                   static_cast<long long>(seconds));
}

QString SignalName(int Signal) {
    switch (Signal) {
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("signal %1").arg(Signal);
    }
}

QString CoresText(const QList<int>& Cores) {
    QStringList parts;
    for (qsizetype i = 0; i < Cores.size();) {
        qsizetype last = i;
        while (last + 1 < Cores.size() && Cores[last + 1] == Cores[last] + 1)
            ++last;
        parts << (last == i ? QString::number(Cores[i])
                            : QStringLiteral("%1-%2").arg(Cores[i]).arg(Cores[last]));
        i = last + 1;
    }
    return (Cores.size() == 1 ? QStringLiteral("core ") : QStringLiteral("cores ")) +
           parts.join(QLatin1Char(','));
}

QStringList CommandLineKindKeys() {
    QStringList keys;
    for (const char* key : EveryKind::Keys)
        keys << QString::fromUtf8(key);
    return keys;
}

QString FailuresText(const QList<int>& WrongResults, const QList<int>& MachineChecks) {
    QStringList failures;
    if (!WrongResults.isEmpty())
        failures << QStringLiteral("wrong results on %1").arg(CoresText(WrongResults));
    if (!MachineChecks.isEmpty())
        failures << QStringLiteral("machine checks on %1").arg(CoresText(MachineChecks));
    return failures.isEmpty() ? QStringLiteral("no wrong results") : failures.join("; ");
}
