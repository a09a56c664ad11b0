// SPDX-License-Identifier: GPL-3.0-or-later
// Plays the part of a program built on the application object: the main window that takes part
// in the single-instance hand-over, or a program that restarts, deletes or raises itself.
// It reports what happens as lines on its standard output, or in the file named by
// $HALDRIX_PEER_LOG when a process it starts has to report too.
#include "../RawInstanceClient.h"
#include "app/AppData.h"
#include "platform/os/Exceptions.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/InstanceServer.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <future>
#include <memory>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

void Say(const QString& Line) {
    std::printf("%s\n", qPrintable(Line));
    std::fflush(stdout);
}

void Log(const QString& Line) {
    QFile log(qEnvironmentVariable("HALDRIX_PEER_LOG"));
    if (log.open(QIODevice::Append))
        log.write(Line.toUtf8() + '\n');
}

QString Pid() {
    return QString::number(QCoreApplication::applicationPid());
}

// The test ends the program by closing its standard input.
int RunUntilInputCloses(QApplication& App) {
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &App, [&input] {
        char byte;
        if (read(0, &byte, 1) <= 0) {
            input.setEnabled(false);
            QCoreApplication::exit(0);
        }
    });
    return App.exec();
}

// Reports what a copy-data message brought and whether the window is shown.
void ReportCopyData(TWMCopyData& Message) {
    QString s;
    const bool taken = AppData->ExtractData(Message, s);
    const QByteArray units(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    Say(QStringLiteral("taken=%1 units=%2 digest=%3 visible=%4")
            .arg(int(taken))
            .arg(s.size())
            .arg(QString::fromLatin1(
                QCryptographicHash::hash(units, QCryptographicHash::Sha256).toHex()))
            .arg(int(Application::MainForm()->isVisible())));
}

// The main window of the hand-over: listens under the single-instance name and passes every
// copy-data message to ExtractData.
int Serve(QApplication& App) {
    TCreateParams params;
    AppData->SetSingleInstanceName(params);
    TInstanceServer server;
    server.OnCopyData = ReportCopyData;
    if (!server.Listen(params)) {
        Say(QStringLiteral("listen failed"));
        return 3;
    }
    Say(QStringLiteral("listening"));
    return RunUntilInputCloses(App);
}

// An instance started together with another: at the moment the test names, both try to serve;
// the first does, the other hands its command line to it. Waiting for one instant of the
// system-wide clock lines the two up far closer than their starts could.
int ServeOrHandOver(QApplication& App, const QStringList& Arguments) {
    Say(QStringLiteral("ready"));
    char line[32] = {};
    if (read(0, line, sizeof line - 1) <= 0)
        return 4;
    const long long instant = std::atoll(line);
    const timespec at{time_t(instant / 1000000000), long(instant % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
    TCreateParams params;
    AppData->SetSingleInstanceName(params);
    TInstanceServer server;
    server.OnCopyData = ReportCopyData;
    if (server.Listen(params)) {
        Say(QStringLiteral("listening"));
        return RunUntilInputCloses(App);
    }
    AppData->ResurectInstance(Arguments.value(3));
    Say(QStringLiteral("handed over"));
    return 0;
}

int RunToNormalEnd(QApplication& App, const QString& Name) {
    const int result = App.exec();
    Log(Name + QStringLiteral(" loop ended ") + Pid());
    return result;
}

int Restart(QApplication& App) {
    Log(QStringLiteral("restarting ") + Pid());
    AppData->Restart();
    Log(QStringLiteral("restart returned ") + Pid());
    return RunToNormalEnd(App, QStringLiteral("restart"));
}

int SelfDelete(QApplication& App) {
    try {
        AppData->SelfDelete();
    } catch (const Exception& e) {
        // One line, whatever the path holds.
        Say(QStringLiteral("error: ") + QString(e.Message()).replace('\n', QStringLiteral("<LF>")));
        return 0;
    }
    Say(QStringLiteral("self-delete returned"));
    return RunToNormalEnd(App, QStringLiteral("self-delete"));
}

// A second thread exists before the call, so the test sees that every thread is raised.
int Priority() {
    std::promise<void> raised;
    std::promise<int> otherNice;
    std::thread other([&] {
        raised.get_future().wait();
        otherNice.set_value(getpriority(PRIO_PROCESS, 0));
    });
    Say(QStringLiteral("before %1").arg(getpriority(PRIO_PROCESS, 0)));
    AppData->SetMaxPriority();
    raised.set_value();
    const int other_nice = otherNice.get_future().get();
    other.join();
    Say(QStringLiteral("after %1 %2").arg(getpriority(PRIO_PROCESS, 0)).arg(other_nice));
    return 0;
}

// Hidden, then shown, so the test can read the hint on the shown window.
int Hide(QApplication& App) {
    AppData->HideFromTaskbar();
    Application::MainForm()->show();
    Say(QStringLiteral("window %1").arg(Application::MainForm()->winId()));
    return RunUntilInputCloses(App);
}

int Send(const QStringList& Arguments) {
    Say(QStringLiteral("running=%1").arg(int(AppData->InstanceRunning())));
    AppData->ResurectInstance(Arguments.value(3));
    return 0;
}

int SendRawRecord(const QStringList& Arguments) {
    bool connected = false;
    const std::optional<qint32> answer =
        SendRaw(Arguments.value(2), QByteArray::fromHex(Arguments.value(3).toLatin1()),
                std::chrono::seconds(3), &connected);
    if (!connected)
        Say(QStringLiteral("not connected"));
    else
        Say(answer ? QStringLiteral("answer %1").arg(*answer) : QStringLiteral("no answer"));
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    // Run as another user, the raw client cannot read the test's display settings.
    if (argc > 1 && QByteArray(argv[1]) == "raw") {
        QCoreApplication core(argc, argv);
        return SendRawRecord(QCoreApplication::arguments());
    }
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const QString mode = arguments.value(1);
    AppData = new TAppData(QStringLiteral("HaldrixPeer"), arguments.value(2));
    auto window = std::make_unique<TForm>();
    window->OnDestroy = [](TComponent*) {
        Log(QStringLiteral("window destroyed ") + Pid());
    };
    Application::SetMainForm(window.get());
    Initializing = false;
    int result = 0;
    if (mode == QLatin1String("serve"))
        result = Serve(app);
    else if (mode == QLatin1String("serve-or-hand-over"))
        result = ServeOrHandOver(app, arguments);
    else if (mode == QLatin1String("send"))
        result = Send(arguments);
    else if (mode == QLatin1String("restart"))
        result = Restart(app);
    else if (mode == QLatin1String("self-delete"))
        result = SelfDelete(app);
    else if (mode == QLatin1String("priority"))
        result = Priority();
    else if (mode == QLatin1String("hide"))
        result = Hide(app);
    else
        Log(QStringLiteral("started %1 with %2 arguments").arg(Pid()).arg(arguments.size() - 1));
    window.reset();
    ReleaseAppData();
    Log(QStringLiteral("exit ") + Pid());
    return result;
}
