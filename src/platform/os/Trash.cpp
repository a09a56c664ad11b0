// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/Trash.h"

#include "platform/os/ExactPath.h"
#include "platform/os/ItemPath.h"
#include "platform/os/Mounts.h"
#include "platform/os/WriteAll.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Trash {
namespace {

const QString InfoSuffix = QStringLiteral(".trashinfo");
// A longer "extension" is part of the name: numbering goes at its end.
constexpr qsizetype LongestSuffix = 32;

QString Why(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

// A folder of ours that is no link, made private when missing.
int UsePrivateFolder(const QString& path) {
    struct stat status;
    if (lstat(Native(path).constData(), &status) != 0) {
        if (errno != ENOENT)
            return errno;
        if (mkdir(Native(path).constData(), 0700) != 0 && errno != EEXIST)
            return errno;
        if (lstat(Native(path).constData(), &status) != 0)
            return errno;
    }
    if (!S_ISDIR(status.st_mode))
        return ENOTDIR;
    return status.st_uid == getuid() ? 0 : EPERM;
}

QString Join(const QString& folder, const QString& name) {
    return folder.endsWith(QChar('/')) ? folder + name : folder + QChar('/') + name;
}

QString AbsoluteItemPath(const QString& path) {
    const QString item = ItemPath(path);
    return QDir::isAbsolutePath(item) ? item : Join(QDir::currentPath(), item);
}

// Where the item really is: its folder resolved ("..", ".", links), its own name kept, so that
// a link is recorded as itself. Empty when the folder cannot be resolved.
QString RealPlace(const QString& item) {
    const QString folder = QFileInfo(QFileInfo(item).path()).canonicalFilePath();
    return folder.isEmpty() ? QString() : Join(folder, QFileInfo(item).fileName());
}

// The name in the trash: the item's own, else numbered before its extension, always short
// enough for the file system to hold its record too.
QString CandidateName(const QString& name, int attempt) {
    const qsizetype dot = name.lastIndexOf(QChar('.'));
    const bool hasSuffix = dot > 0 && name.size() - dot <= LongestSuffix;
    QString stem = hasSuffix ? name.left(dot) : name;
    const QString tail = (attempt == 1 ? QString() : QStringLiteral(".%1").arg(attempt)) +
                         (hasSuffix ? name.mid(dot) : QString());
    while (!stem.isEmpty() && Native(stem + tail + InfoSuffix).size() > NAME_MAX)
        stem.chop(stem.size() > 1 && stem.back().isLowSurrogate() ? 2 : 1);
    return stem + tail;
}

// Moves `from` to the free name `to`, failing with EEXIST rather than replacing anything.
int MoveWithoutReplacing(const QByteArray& from, const QByteArray& to) {
    if (renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // Without the flag, a new empty folder or a hard link claims the name first.
    struct stat status;
    if (lstat(from.constData(), &status) != 0)
        return errno;
    if (S_ISDIR(status.st_mode)) {
        if (mkdir(to.constData(), 0700) != 0)
            return errno;
        if (rename(from.constData(), to.constData()) == 0)
            return 0;
        const int error = errno;
        rmdir(to.constData());
        return error;
    }
    if (link(from.constData(), to.constData()) != 0)
        return errno;
    if (unlink(from.constData()) == 0)
        return 0;
    const int error = errno;
    unlink(to.constData());
    return error;
}

QByteArray InfoRecord(const QString& recordedPath) {
    return "[Trash Info]\nPath=" + QUrl::toPercentEncoding(recordedPath, "/") + "\nDeletionDate=" +
           QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toUtf8() +
           "\n";
}

// Creating the record with O_EXCL claims its name against other programs trashing at once.
int MoveInto(const QString& trash, const QString& item, const QString& recordedPath) {
    const QString files = trash + QStringLiteral("files/");
    const QString info = trash + QStringLiteral("info/");
    for (const QString& folder : {files, info})
        if (const int error = UsePrivateFolder(folder); error != 0)
            return error;
    const QString itemName = QFileInfo(item).fileName();
    for (int attempt = 1;; ++attempt) {
        const QString name = CandidateName(itemName, attempt);
        const QByteArray record = Native(info + name + InfoSuffix);
        const int fd = open(record.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return errno;
        const bool written = WriteAll(fd, InfoRecord(recordedPath));
        if (close(fd) != 0 || !written) {
            const int error = errno != 0 ? errno : EIO;
            unlink(record.constData());
            return error;
        }
        const int error = MoveWithoutReplacing(Native(item), Native(files + name));
        if (error == 0)
            return 0;
        unlink(record.constData());
        if (error != EEXIST && error != ENOTEMPTY)
            return error;
    }
}

// The device of the nearest folder above `path` that exists.
dev_t DeviceAbove(QString path) {
    struct stat status {};
    while (stat(Native(path).constData(), &status) != 0 && path.size() > 1)
        path = QFileInfo(path).path();
    return status.st_dev;
}

// The item is moved by the path it was given, which names it exactly; the record holds its real
// place.
int MoveToHomeTrash(const QString& item, const QString& located) {
    const QString trash = Folder();
    errno = 0;
    if (!QDir().mkpath(QFileInfo(QDir::cleanPath(trash)).path()))
        return errno != 0 ? errno : ENOTDIR;
    if (const int error = UsePrivateFolder(trash); error != 0)
        return error;
    return MoveInto(trash, item, located);
}

int MoveToTopDirTrash(const QString& item, const QString& located) {
    const std::optional<TMount> mount = Mounts::MountOf(located, Mounts::Read());
    if (!mount)
        return ENODEV;
    if (mount->MountPoint == located)
        return EBUSY;
    const QString trash = TopDirFolder(mount->MountPoint);
    if (trash.isEmpty())
        return EACCES;
    // A top folder's trash names its items from that top, so the disk can move elsewhere.
    return MoveInto(trash, item, located.mid(Join(mount->MountPoint, QString()).size()));
}

} // namespace

QString Folder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Trash/");
}

QString TopDirFolder(const QString& TopDir) {
    const QString uid = QString::number(getuid());
    const QString shared = Join(TopDir, QStringLiteral(".Trash"));
    struct stat status;
    if (lstat(Native(shared).constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
        (status.st_mode & S_ISVTX) != 0 && UsePrivateFolder(Join(shared, uid)) == 0)
        return Join(shared, uid) + QChar('/');
    const QString own = Join(TopDir, QStringLiteral(".Trash-") + uid);
    return UsePrivateFolder(own) == 0 ? own + QChar('/') : QString();
}

bool MoveToTrash(const QString& Path, QString* Reason) {
    const auto fail = [Reason](int error) {
        if (Reason)
            *Reason = Why(error);
        return false;
    };
    if (Path.isEmpty())
        return fail(ENOENT);
    if (!PathIsExact(Path))
        return fail(EILSEQ);
    const QString item = AbsoluteItemPath(Path);
    const QString name = QFileInfo(item).fileName();
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return fail(EINVAL);
    struct stat status;
    if (lstat(Native(item).constData(), &status) != 0)
        return fail(errno);
    const QString located = RealPlace(item);
    if (located.isEmpty())
        return fail(ENOENT);
    int error = EXDEV;
    if (status.st_dev == DeviceAbove(Folder()))
        error = MoveToHomeTrash(item, located);
    if (error == EXDEV)
        error = MoveToTopDirTrash(item, located);
    return error == 0 || fail(error);
}

} // namespace Trash
