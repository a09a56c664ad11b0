// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ModeTerminal.h"

#include "cli/RunModes.h"
#include "load/FindingText.h"

#include <QList>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace {

// A pipe or socket whose reader has gone.
bool ReaderGoneError(int Error) {
    return Error == EPIPE || Error == ECONNRESET;
}

// Writes and flushes `Bytes`; false, with errno telling why, when they did not all go out.
bool WriteOut(std::FILE* Out, const QByteArray& Bytes) {
    // Callers read errno after a failure, so an EPIPE left by an earlier call must not pass for
    // this one's.
    errno = 0;
    const bool written =
        std::fwrite(Bytes.constData(), 1, size_t(Bytes.size()), Out) == size_t(Bytes.size());
    // The flush comes first in the condition so that it runs even after a short write. Small texts
    // wait in the stream's buffer, so a closed pipe often shows only here.
    return std::fflush(Out) == 0 && written;
}

} // namespace

TModeTerminal::TModeTerminal(std::FILE* Out) : FOut(Out), FTerminal(isatty(fileno(Out)) == 1) {}

TModeTerminal::~TModeTerminal() {
    ClearProgress();
}

void TModeTerminal::Event(const QString& Line) {
    // The progress line has no newline, so without this the event would be printed on its tail.
    ClearProgress();
    Write((Line + QLatin1Char('\n')).toLocal8Bit());
}

void TModeTerminal::Progress(const QString& Line) {
    if (!FTerminal)
        return;
    // The carriage return goes back to the first column and ESC [K erases to the end of the line,
    // so a shorter text leaves nothing of a longer one behind.
    Write("\r\033[K" + Line.toLocal8Bit());
    FProgressShown = true;
}

void TModeTerminal::ClearProgress() {
    if (!FProgressShown)
        return;
    Write("\r\033[K");
    FProgressShown = false;
}

void TModeTerminal::Write(const QByteArray& Bytes) {
    // An error other than a gone reader, such as a full disk, is passed over here: the mode goes
    // on without its lines.
    if (WriteOut(FOut, Bytes) || !ReaderGoneError(errno) || FReaderGone)
        return;
    // Set before the callback, so that a line the callback itself prints cannot call it again.
    FReaderGone = true;
    if (OnReaderGone)
        OnReaderGone();
}

bool WriteEventLine(std::FILE* Out, const QByteArray& Line) {
    // A full disk still gives true, since only a gone reader counts as false.
    return WriteOut(Out, Line) || !ReaderGoneError(errno);
}

// The timer keeps running after the first call, so OnGone is called again every second while the
// pipe stays closed and must bear that. Out must stay open as long as the watch lives, and the
// timer fires only while an event loop runs.
TReaderWatch::TReaderWatch(std::FILE* Out, std::function<void()> OnGone) {
    QObject::connect(&FTimer, &QTimer::timeout, [Out, OnGone = std::move(OnGone)] {
        pollfd out{.fd = fileno(Out), .events = POLLOUT, .revents = 0};
        // A timeout of 0 returns at once. The write end of a pipe reports POLLERR when its last
        // reader has closed, without anything being written.
        if (poll(&out, 1, 0) == 1 && (out.revents & POLLERR) != 0)
            OnGone();
    });
    FTimer.start(std::chrono::seconds(1));
}

void IgnoreClosedPipes() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

void SayRefusal(std::FILE* Err, const QString& Line) {
    std::fputs(("haldrix: " + Line + QLatin1Char('\n')).toLocal8Bit().constData(), Err);
}

bool WriteWhole(std::FILE* Out, std::FILE* Err, const QString& Text) {
    if (WriteOut(Out, Text.toLocal8Bit()))
        return true;
    SayRefusal(Err, QStringLiteral("cannot write its output: %1")
                        .arg(QString::fromLocal8Bit(std::strerror(errno))));
    return false;
}

const TLoadKind* RunnableKind(const QString& Key, std::FILE* Err) {
    const TLoadKind* kind = FindLoadKind(Key.toStdString());
    // An unknown key and an unsupported kind both end as a reason, and an empty reason means the
    // kind can run. So the pointer returned below is not null.
    const QString why = kind == nullptr ? QStringLiteral("this processor has no kind %1").arg(Key)
                                        : QString::fromStdString(KindSupport(*kind).Reason);
    if (why.isEmpty())
        return kind;
    SayRefusal(Err,
               QStringLiteral("--kind %1 cannot run here: %2").arg(Key, ReasonAfterColon(why)));
    return nullptr;
}

// 3909 s give 1 hour, 65 % 60 = 5 minutes and 9 seconds: "1:05:09". Under an hour the minutes lead
// and are not padded, so 247 s give "4:07".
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
        // Extends the range while the next core is exactly one higher: in 1,3,5,6,7,8 the third
        // range starts at 5 and ends at 8, "5-8". The list should be ascending without duplicates,
        // as 3,2 or 2,2 would stay separate numbers.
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

QString PrintableText(const QString& Text) {
    QString printable;
    // Goes by whole code points, so that a character beyond 16 bits is judged as one and not as
    // two surrogates.
    for (const char32_t c : Text.toUcs4()) {
        // Doubling the backslash keeps a backslash and an n in the text apart from the escape of a
        // real line break.
        if (c == U'\\')
            printable += QStringLiteral("\\\\");
        else if (c == U'\n')
            printable += QStringLiteral("\\n");
        else if (c == U'\t')
            printable += QStringLiteral("\\t");
        else if (c == U'\r')
            printable += QStringLiteral("\\r");
        else if (c < 0x100 && !QChar::isPrint(c))
            printable += QString::asprintf("\\x%02x", unsigned(c));
        else if (!QChar::isPrint(c))
            printable += QString::asprintf("\\u{%x}", unsigned(c));
        else
            printable += QString::fromUcs4(&c, 1);
    }
    return printable;
}

QString FailuresText(const QList<int>& WrongResults, const QList<int>& MachineChecks,
                     const TUnblamedErrors& Unblamed) {
    QStringList failures;
    if (!WrongResults.isEmpty())
        failures << QStringLiteral("wrong results on %1").arg(CoresText(WrongResults));
    if (!MachineChecks.isEmpty())
        failures << QStringLiteral("machine checks on %1").arg(CoresText(MachineChecks));
    // Decided before the unblamed errors are added, so that a run with memory errors alone still
    // says first that no core computed wrongly. Machine checks alone suppress the phrase.
    if (failures.isEmpty())
        failures << QStringLiteral("no wrong results");
    // A count of 0 adds nothing, and 1 takes the singular.
    const auto counted = [&](long long Count, const char* One, const char* Many) {
        if (Count > 0)
            failures << QStringLiteral("%1 %2").arg(Count).arg(
                QLatin1String(Count == 1 ? One : Many));
    };
    counted(Unblamed.UncorrectedMemory, "uncorrected memory error", "uncorrected memory errors");
    counted(Unblamed.Background, "wrong result on a background core",
            "wrong results on background cores");
    return failures.join("; ");
}
