// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

constexpr int Requests[] = {SIGTERM, SIGINT, SIGHUP};

sigset_t& Held() {
    static sigset_t held = [] {
        sigset_t empty;
        sigemptyset(&empty);
        return empty;
    }();
    return held;
}

// From now on a held signal ends the process as it does by default. One already pending is
// delivered on unblocking, so a second signal that came with the first ends it too.
void LetSignalsEndTheProcess() {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (const int number : Requests)
        if (sigismember(&Held(), number) == 1)
            sigaction(number, &fallback, nullptr);
    // Every other thread keeps them blocked, so the kernel delivers them to this one.
    pthread_sigmask(SIG_UNBLOCK, &Held(), nullptr);
}

} // namespace

namespace TerminationSignals {

void Hold() {
    for (const int number : Requests) {
        struct sigaction current {};
        if (sigaction(number, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            sigaddset(&Held(), number);
    }
    pthread_sigmask(SIG_BLOCK, &Held(), nullptr);
}

void Watch(std::function<void(int Signal)> OnFirst) {
    const int fd = signalfd(-1, &Held(), SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd < 0) {
        // Unwatched, a held signal would never end the program: it ends it at once instead.
        LetSignalsEndTheProcess();
        return;
    }
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QObject::destroyed, [fd] { close(fd); });
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [notifier, fd, OnFirst = std::move(OnFirst)] {
                         signalfd_siginfo info{};
                         if (read(fd, &info, sizeof info) != ssize_t(sizeof info))
                             return;
                         notifier->setEnabled(false);
                         LetSignalsEndTheProcess();
                         OnFirst(int(info.ssi_signo));
                         notifier->deleteLater();
                     });
}

} // namespace TerminationSignals
