// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/FolderLock.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

TFolderLock::TFolderLock(const QString& Folder, std::chrono::milliseconds Patience) {
    FFd = open(QFile::encodeName(Folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (FFd < 0)
        return;
    // Polled rather than waited for, so that a writer that hangs cannot hang this one too.
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    // Doubles after each try, 100, 200, 400 microseconds and so on, up to 10 milliseconds.
    auto pause = std::chrono::microseconds(100);
    for (;;) {
        if (flock(FFd, LOCK_EX | LOCK_NB) == 0) {
            FState = TState::Held;
            return;
        }
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK) {
            FState = TState::Unsupported;
            return;
        }
        // Checked after the attempt, so even zero patience tries the lock once.
        if (std::chrono::steady_clock::now() >= deadline)
            return;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(10000));
    }
}

TFolderLock::~TFolderLock() {
    if (FFd >= 0)
        close(FFd); // also releases the lock
}
