// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/Deletion.h"

#include "platform/os/ExactPath.h"
#include "platform/os/ItemPath.h"

#include <QFile>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using TDirectory = std::unique_ptr<DIR, int (*)(DIR*)>;

// Declared ahead because it and EmptyFolder call each other down the tree. Both return 0 or an
// errno.
int DeleteEntry(int folder, const char* name);

// Every step goes through the folder's own descriptor, so a link swapped in meanwhile is
// removed as a link and never entered.
int EmptyFolder(int folder, const char* name) {
    // If the name has become a link or a file since it was examined, the open fails and nothing
    // behind it is listed.
    const int fd = openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // From here the listing owns the descriptor and closedir closes it; only when fdopendir fails
    // is it still to be closed by hand, with errno saved first because close may change it.
    TDirectory listing(fdopendir(fd), closedir);
    if (!listing) {
        const int error = errno;
        close(fd);
        return error;
    }
    int firstError = 0;
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // is cleared before every call.
    errno = 0;
    while (const dirent* entry = readdir(listing.get())) {
        const QByteArray child(entry->d_name);
        if (child == "." || child == "..")
            continue;
        // A failure does not stop the loop: the other entries are still deleted, and the first
        // error is the one reported.
        const int error = DeleteEntry(dirfd(listing.get()), child.constData());
        if (firstError == 0)
            firstError = error;
        errno = 0;
    }
    return firstError != 0 ? firstError : errno;
}

int DeleteEntry(int folder, const char* name) {
    struct stat status;
    if (fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (S_ISDIR(status.st_mode)) {
        // Going on to remove a folder that still has content would replace the real cause with a
        // "not empty" error.
        if (const int error = EmptyFolder(folder, name); error != 0)
            return error;
        return unlinkat(folder, name, AT_REMOVEDIR) == 0 ? 0 : errno;
    }
    return unlinkat(folder, name, 0) == 0 ? 0 : errno;
}

} // namespace

int DeleteItem(const QString& Path) {
    if (!PathIsExact(Path))
        return EILSEQ;
    const QByteArray path = QFile::encodeName(ItemPath(Path));
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray name = path.mid(slash + 1);
    if (name.isEmpty() || name == "." || name == "..")
        return EINVAL;
    // "a" is looked up in ".", "/a" in "/" and "/x/a" in "/x".
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? "/" : path.left(slash);
    // Links on the way to the parent folder are followed; only the last name is treated as the
    // item itself.
    const int fd = open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int error = DeleteEntry(fd, name.constData());
    close(fd);
    return error;
}
