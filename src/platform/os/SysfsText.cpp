// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/SysfsText.h"

#include <array>
#include <fcntl.h>
#include <unistd.h>

// Opens the attribute, takes what a single read returns and closes it; a failed open, a failed
// read and an empty file all give an empty string.
QString ReadSysfsText(const QString& Path) {
    const int fd = ::open(Path.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::array<char, 4096> buffer;
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    ::close(fd);
    return got > 0 ? QString::fromLatin1(buffer.data(), int(got)).trimmed() : QString();
}
