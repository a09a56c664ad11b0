// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/RawNames.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Goes through the POSIX calls with the path's bytes as given, so no name is converted on the way;
// only RawItemExists encodes a QString first.
bool WriteRawFile(const QByteArray& Path, const QByteArray& Content) {
    const int fd = ::open(Path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, Content.constData(), size_t(Content.size())) == Content.size();
    // close stands first in the test, so the descriptor is released after a short write too.
    return ::close(fd) == 0 && written;
}

QByteArray ReadRawFile(const QByteArray& Path) {
    const int fd = ::open(Path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<missing>";
    QByteArray content;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        content.append(buffer, got);
    ::close(fd);
    return content;
}

bool RawItemExists(const QString& Path) {
    struct stat status;
    // lstat looks at a link itself, not at its target.
    return ::lstat(QFile::encodeName(Path).constData(), &status) == 0;
}
