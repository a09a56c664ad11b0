// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/WriteAll.h"

#include <cerrno>
#include <unistd.h>

// Advances through the buffer by what each write accepts, so empty input succeeds without any
// write.
bool WriteAll(int Fd, const QByteArray& Bytes) {
    for (qsizetype done = 0; done < Bytes.size();) {
        const ssize_t written = ::write(Fd, Bytes.constData() + done, size_t(Bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        // Zero counts as failure too, since retrying it could loop forever.
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}
