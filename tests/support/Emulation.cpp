// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Emulation.h"

#include <QProcess>
#include <filesystem>
#include <system_error>

bool UnderUserModeEmulation() {
    // QEMU answers for /proc/self/exe, not for /proc/thread-self/exe: the kernel answers that.
    std::error_code shownError, knownError;
    const auto shown = std::filesystem::read_symlink("/proc/self/exe", shownError);
    const auto known = std::filesystem::read_symlink("/proc/thread-self/exe", knownError);
    return !shownError && !knownError && shown != known;
}

std::string WhyNoProgramStarts() {
    // Natively a failed start is the test's own failure, never a reason to skip.
    if (!UnderUserModeEmulation())
        return {};
    static const std::string why = [] {
        QProcess probe;
        probe.start(QStringLiteral("/bin/true"), {});
        if (probe.waitForStarted()) {
            probe.waitForFinished();
            return std::string();
        }
        return "the user-mode emulator cannot start a program (" +
               probe.errorString().toStdString() +
               "): QEMU before 8.0 refuses QProcess's clone with CLONE_PIDFD";
    }();
    return why;
}
