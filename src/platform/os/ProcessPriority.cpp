// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/ProcessPriority.h"

#include <QDir>
#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int HighestNice = -20;

// Linux keeps a nice value per thread, so the process is raised thread by thread.
void RaiseThread(id_t Thread) {
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, Thread);
    if (errno != 0)
        return;
    // The first value the kernel grants is the best allowed; which limit applies (the
    // resource limit or the capability) is its business.
    for (int nice = HighestNice; nice < current; ++nice)
        if (setpriority(PRIO_PROCESS, Thread, nice) == 0)
            return;
}

} // namespace

int RaiseToHighestOrdinaryPriority() {
    const QStringList threads =
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& thread : threads)
        RaiseThread(id_t(thread.toInt()));
    const id_t self = id_t(syscall(SYS_gettid));
    RaiseThread(self); // also when /proc is not there
    return getpriority(PRIO_PROCESS, self);
}
