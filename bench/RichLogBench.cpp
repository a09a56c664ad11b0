// SPDX-License-Identifier: GPL-3.0-or-later
// Adds 100 000 messages to a rich log that shows them, beside as many lines appended to a bare
// QPlainTextEdit, both shown on the offscreen screen. The two take turns of 100 lines each, and
// each turn ends with the event loop running, so that both see the same machine; times are the
// GUI thread's processor time. Prints the time per line of each, their ratio, whether the time
// per line grows as the log grows (first 10 000 lines against the last 10 000), and the resident
// memory that 100 000 lines take, each measured in a fresh process of its own.
#include "log/RichLog.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <cstdio>
#include <ctime>
#include <functional>

namespace {

constexpr int Lines = 100000;
constexpr int Slice = 10000;
constexpr int LinesPerTurn = 100;

double ThreadMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

long ResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

QString Message(int i) {
    return QStringLiteral("Worker %1 on core %2: temperature reading taken").arg(i).arg(i % 16);
}

// One of the two views under test, with its running totals.
struct Contestant {
    QWidget* view;
    std::function<void(int)> add;
    double totalUs = 0;
    double sliceUs = 0;
    double firstSliceUs = 0;
    double lastSliceUs = 0;

    void Turn(int from) {
        const double start = ThreadMicroseconds();
        for (int i = from; i < from + LinesPerTurn; ++i)
            add(i);
        QCoreApplication::processEvents();
        const double spent = ThreadMicroseconds() - start;
        totalUs += spent;
        sliceUs += spent;
        if ((from + LinesPerTurn) % Slice == 0) {
            if (from + LinesPerTurn == Slice)
                firstSliceUs = sliceUs;
            lastSliceUs = sliceUs;
            sliceUs = 0;
        }
    }
};

void AddInTurns(std::vector<Contestant*> contestants) {
    for (Contestant* c : contestants) {
        c->view->resize(700, 400);
        c->view->show();
    }
    QCoreApplication::processEvents();
    for (int from = 0; from < Lines; from += LinesPerTurn)
        for (Contestant* c : contestants)
            c->Turn(from);
}

void AddRichLines(TRichLog& Log, int i) {
    switch (i % 3) {
    case 0:
        Log.AddInfo(Message(i));
        break;
    case 1:
        Log.AddWarn(Message(i));
        break;
    default:
        Log.AddVerb(Message(i));
    }
}

// The resident memory that 100 000 lines take in this process, for one view.
long MemoryOf(const QString& Which) {
    QPlainTextEdit bare;
    TRichLog log(nullptr);
    log.SetVerbosity(lvVerbose);
    Contestant contestant{&bare, [&bare](int i) {
                              bare.appendPlainText(Message(i));
                          }};
    if (Which == QLatin1String("rich"))
        contestant = {&log, [&log](int i) {
                          AddRichLines(log, i);
                      }};
    contestant.view->show();
    QCoreApplication::processEvents();
    const long before = ResidentKiB();
    AddInTurns({&contestant});
    return ResidentKiB() - before;
}

long MemoryInFreshProcess(const QString& Which) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("memory"), Which});
    child.waitForFinished(-1);
    return child.readAllStandardOutput().trimmed().toLong();
}

void Print(const char* name, const Contestant& c, long residentKiB) {
    std::printf("%-32s %9.2f %11.2f %11.2f %11.2f %13ld\n", name, c.totalUs / Lines,
                c.firstSliceUs / Slice, c.lastSliceUs / Slice, c.lastSliceUs / c.firstSliceUs,
                residentKiB);
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "memory") {
        std::printf("%ld\n", MemoryOf(QString::fromLatin1(argv[2])));
        return 0;
    }

    QPlainTextEdit bare;
    TRichLog log(nullptr);
    log.SetVerbosity(lvVerbose);
    Contestant plain{&bare, [&bare](int i) {
                         bare.appendPlainText(Message(i));
                     }};
    Contestant rich{&log, [&log](int i) {
                        AddRichLines(log, i);
                    }};
    AddInTurns({&plain, &rich});

    std::printf("%d lines in turns of %d, GUI thread processor time\n", Lines, LinesPerTurn);
    std::printf("%-32s %9s %11s %11s %11s %13s\n", "", "us/line", "first 10k", "last 10k",
                "last/first", "RSS KiB/100k");
    Print("QPlainTextEdit::appendPlainText", plain, MemoryInFreshProcess(QStringLiteral("bare")));
    Print("TRichLog", rich, MemoryInFreshProcess(QStringLiteral("rich")));
    std::printf("ratio TRichLog / bare: %.2f (target <= 2; last/first target <= 1.5)\n",
                rich.totalUs / plain.totalUs);
    return 0;
}
