// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FullDisk.h"
#include "platform/os/Exceptions.h"
#include "support/FileSizeLimit.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Fills a small tmpfs, or caps the file size where none could be mounted, then runs a write in a
// forked child and carries the message of its Exception back through a pipe. The constructor
// settles which way is used, and Raised, Reason and the destructor follow FMounted. The child's
// exit code tells a run that went through from one that ended in some other way.
const QString Filler = QStringLiteral("filler");

QByteArray ReadAll(int Fd) {
    QByteArray bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(Fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return bytes;
        bytes.append(buffer, got);
    }
}

} // namespace

TFullDisk::TFullDisk() {
    if (!FFolder.isValid()) {
        FWhy = "no temporary folder";
        return;
    }
    const QByteArray folder = QFile::encodeName(FFolder.path());
    // Without the right to mount, the file size limit stands in: it binds the superuser too.
    FMounted = mount("tmpfs", folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                     "size=64k,mode=0700") == 0;
}

TFullDisk::~TFullDisk() {
    // The QTemporaryDir member is destroyed after this body, so the mount is gone before the
    // folder is removed. MNT_DETACH works even while a file there is still open.
    if (FMounted)
        umount2(QFile::encodeName(FFolder.path()).constData(), MNT_DETACH);
}

QString TFullDisk::Reason() const {
    return QString::fromLocal8Bit(std::strerror(FMounted ? ENOSPC : EFBIG));
}

QString TFullDisk::Raised(const std::function<void()>& Write) {
    const QByteArray filler = QFile::encodeName(FilePath(Filler));
    if (FMounted) {
        const int fd = open(filler.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return QStringLiteral("(no filler: %1)").arg(std::strerror(errno));
        const QByteArray block(4096, 'f');
        // At 4096 bytes a block, the 64 KiB disk takes at most 16 blocks; the refused write ends
        // the loop.
        while (write(fd, block.constData(), size_t(block.size())) > 0) {
        }
        close(fd);
    }
    int message[2];
    if (pipe2(message, O_CLOEXEC) != 0)
        return QStringLiteral("(no pipe)");
    const pid_t child = fork();
    if (child == 0) {
        close(message[0]);
        // Short writes first, then refusals, as a disk that fills up midway gives.
        std::optional<FileSizeLimit> limit;
        // With 16 bytes allowed, a first write of 20 bytes stores 16 and the next one fails with
        // EFBIG.
        if (!FMounted)
            limit.emplace(16);
        try {
            Write();
        } catch (const Exception& e) {
            const QByteArray text = e.Message().toUtf8();
            // _exit runs no destructors, so the child does not unmount the disk that the parent
            // still uses. Code 3 marks a message that was not written whole.
            _exit(::write(message[1], text.constData(), size_t(text.size())) == text.size() ? 0
                                                                                            : 3);
        } catch (...) {
            _exit(2);
        }
        _exit(0);
    }
    // The parent's copy of the write end must be closed first, or ReadAll would never see the end
    // of the pipe.
    close(message[1]);
    const QByteArray text = ReadAll(message[0]);
    close(message[0]);
    int status = 0;
    // Waiting comes after reading, so a child whose message exceeds the pipe's buffer can still
    // finish. A failed fork leaves child at -1 and skips the wait.
    const bool ended = child > 0 && waitpid(child, &status, 0) == child;
    if (FMounted)
        unlink(filler.constData());
    // The number shown is the raw wait status: exit code 2 appears as 512.
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("(the child ended with status %1)").arg(status);
    return QString::fromUtf8(text);
}
