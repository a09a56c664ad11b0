// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FileWrites.h"

#include <QFile>
#include <sys/inotify.h>
#include <unistd.h>

// Watches one folder through inotify and counts the events that name the wanted file; Take empties
// the queue, so each call starts where the last one stopped.
FileWrites::FileWrites(const QString& Folder, const QString& FileName)
    : FFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), FName(FileName.toUtf8()) {
    if (FFd >= 0)
        FWatch = inotify_add_watch(FFd, QFile::encodeName(Folder).constData(),
                                   IN_MOVED_TO | IN_CLOSE_WRITE);
}

FileWrites::~FileWrites() {
    if (FFd >= 0)
        close(FFd);
}

int FileWrites::Take() {
    int writes = 0;
    alignas(inotify_event) char buffer[64 * 1024];
    // The descriptor is non-blocking, so read fails once the queue is empty, and that ends the
    // loop.
    for (ssize_t length; (length = read(FFd, buffer, sizeof buffer)) > 0;) {
        for (const char* at = buffer; at < buffer + length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if (event->len > 0 && FName == event->name)
                ++writes;
            // len counts the name with its NUL padding, so this step lands on the next event.
            at += sizeof(inotify_event) + event->len;
        }
    }
    return writes;
}
