// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/WholeFile.h"
#include "platform/os/Exceptions.h"
#include "platform/os/WriteAll.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString LeftoverMark = QStringLiteral(".saving-");
constexpr int LeftoverSuffixLength = 6;
// As many as the kernel follows in one path.
constexpr int MaxLinks = 40;

QString Reason(int Error) {
    return QString::fromLocal8Bit(std::strerror(Error));
}

// Hidden beside the file: ".Haldrix.ini.saving-" and six letters or digits.
QString LeftoverPrefix(const QString& target) {
    return u'.' + QFileInfo(target).fileName() + LeftoverMark;
}

QString NewLeftoverName(const QString& target) {
    static constexpr char Letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString name = QFileInfo(target).absolutePath() + u'/' + LeftoverPrefix(target);
    for (int i = 0; i < LeftoverSuffixLength; ++i)
        name += QLatin1Char(Letters[QRandomGenerator::global()->bounded(int(sizeof Letters - 1))]);
    return name;
}

bool IsLeftoverOf(const QString& name, const QString& prefix) {
    if (!name.startsWith(prefix) || name.size() != prefix.size() + LeftoverSuffixLength)
        return false;
    const QStringView suffix = QStringView(name).mid(prefix.size());
    return std::all_of(suffix.begin(), suffix.end(),
                       [](QChar c) { return c.unicode() < 128 && c.isLetterOrNumber(); });
}

// A new file beside the target under a leftover name, opened for writing; -1 when none can be
// made.
int CreateNamed(const QString& target, mode_t mode, QByteArray& name) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = QFile::encodeName(NewLeftoverName(target));
        const int fd = open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Gives a file made without a name the leftover name that it is renamed from.
bool LinkUnnamed(int fd, const QString& target, QByteArray& name) {
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = QFile::encodeName(NewLeftoverName(target));
        if (linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

int SyncData(int Fd) {
    int result;
    do
        result = fdatasync(Fd);
    while (result != 0 && errno == EINTR);
    return result;
}

// The rename lives in the folder: without this, a power cut can bring back the old file.
// The new file is in place whatever this reports, so a failure here is not a failed write.
void SyncFolder(const QByteArray& folder) {
    const int fd = open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

QString KindOf(mode_t Mode) {
    if (S_ISDIR(Mode))
        return QStringLiteral("a folder");
    if (S_ISCHR(Mode) || S_ISBLK(Mode))
        return QStringLiteral("a device");
    if (S_ISFIFO(Mode))
        return QStringLiteral("a FIFO");
    if (S_ISSOCK(Mode))
        return QStringLiteral("a socket");
    return QStringLiteral("an unusual file");
}

// Why no file can be made in `Folder` and renamed there; empty when one can. With `Link`, the
// sentence tells of that link's target. The check is the effective user's, who does the writing.
QString FolderProblem(const QString& Folder, const QString& Link) {
    const QString its = Link.isEmpty() ? QStringLiteral("its folder ") : Link + ", whose folder ";
    const QString itsNamed = Link.isEmpty() ? its + Folder + u' ' : its;
    const QByteArray name = QFile::encodeName(Folder);
    struct stat status {};
    if (stat(name.constData(), &status) != 0)
        return errno == ENOENT ? itsNamed + QStringLiteral("does not exist")
                               : itsNamed + QStringLiteral("cannot be reached: ") + Reason(errno);
    if (!S_ISDIR(status.st_mode))
        return itsNamed + QStringLiteral("is not a folder");
    if (faccessat(AT_FDCWD, name.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return its + QStringLiteral("cannot be written: ") + Reason(errno);
    return {};
}

struct TTarget {
    // The file that is replaced: the one named, or the one its links lead to.
    QString Path;
    QString Problem;
};

// Links are followed by hand, each checked before the next, so that none is followed that has
// not been: the kernel would follow another user's link for the superuser, in a sticky folder
// too, unless fs.protected_symlinks is set. The replace itself renames over the last name and
// follows nothing.
TTarget Resolve(const QString& Path) {
    if (Path.isEmpty())
        return {{}, QStringLiteral("it has no name")};
    const uid_t user = geteuid();
    QString path = QFileInfo(Path).absoluteFilePath();
    int links = 0;
    struct stat status {};
    bool exists = false;
    for (;;) {
        if (lstat(QFile::encodeName(path).constData(), &status) != 0) {
            // A folder that is not there, or is not one, is told below.
            if (errno != ENOENT && errno != ENOTDIR)
                return {path, QStringLiteral("it cannot be reached: ") + Reason(errno)};
            break;
        }
        if (!S_ISLNK(status.st_mode)) {
            exists = true;
            break;
        }
        if (status.st_uid != user)
            return {path, links == 0
                              ? QStringLiteral("it is a symbolic link that belongs to another user")
                              : QStringLiteral("it leads through a symbolic link that belongs "
                                               "to another user")};
        if (++links > MaxLinks)
            return {path, QStringLiteral("it is a symbolic link that leads round in a loop")};
        const QString next = QFileInfo(path).symLinkTarget();
        if (next.isEmpty())
            return {path, QStringLiteral("it is a symbolic link that cannot be read")};
        path = next;
    }
    const QString link =
        links == 0 ? QString() : QStringLiteral("it is a symbolic link to %1").arg(path);
    if (const QString problem = FolderProblem(QFileInfo(path).absolutePath(), link);
        !problem.isEmpty())
        return {path, problem};
    if (exists && !S_ISREG(status.st_mode))
        return {path, link.isEmpty()
                          ? QStringLiteral("it is ") + KindOf(status.st_mode)
                          : QStringLiteral("it is a symbolic link to ") + KindOf(status.st_mode)};
    if (exists && !link.isEmpty() && status.st_uid != user)
        return {path, QStringLiteral("it is a symbolic link to a file of another user")};
    return {path, {}};
}

} // namespace

QString WholeFileTargetProblem(const QString& Path) {
    return Resolve(Path).Problem;
}

void WriteFileWhole(const QString& Path, const QByteArray& Bytes) {
    const TTarget target = Resolve(Path);
    if (!target.Problem.isEmpty())
        throw EFCreateError(Path, target.Problem.left(1).toUpper() + target.Problem.mid(1));
    if (!ReplaceFileWhole(target.Path, Bytes))
        throw EFCreateError(Path, Reason(errno));
}

// A temporary file beside the target, synced and renamed over it: a crash, a kill or a full
// disk leaves either the old file or the new one. The temporary has no name until its content is
// on the disk, where the file system allows, so that a failed or killed write leaves nothing
// behind (and its sync need not also write the folder). The new file keeps the old one's
// permissions. The first error is the one told: the cleanup after it must not hide it.
bool ReplaceFileWhole(const QString& Target, const QByteArray& Bytes) {
    const QByteArray targetName = QFile::encodeName(Target);
    const QByteArray folder = QFile::encodeName(QFileInfo(Target).absolutePath());
    struct stat old {};
    const bool exists = lstat(targetName.constData(), &old) == 0 && S_ISREG(old.st_mode);
    const mode_t mode = exists ? 0600 : 0666;
    QByteArray temporary;
    int fd = open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    const bool unnamed = fd >= 0;
    if (!unnamed)
        fd = CreateNamed(Target, mode, temporary);
    if (fd < 0)
        return false;
    if (exists)
        fchmod(fd, old.st_mode & 07777);
    errno = 0;
    bool written = WriteAll(fd, Bytes) && SyncData(fd) == 0 &&
                   (!unnamed || LinkUnnamed(fd, Target, temporary));
    // A write that wrote nothing and said nothing: the disk took no more.
    int error = written ? 0 : errno != 0 ? errno : EIO;
    if (close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && rename(temporary.constData(), targetName.constData()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        if (!temporary.isEmpty())
            unlink(temporary.constData());
        errno = error;
        return false;
    }
    SyncFolder(folder);
    return true;
}

// While no other writer is between creating and renaming its file, whatever is left belongs to a
// save that was killed midway.
void RemoveWholeFileLeftovers(const QString& Target) {
    const QString prefix = LeftoverPrefix(Target);
    QDirIterator entries(QFileInfo(Target).absolutePath(),
                         QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        if (IsLeftoverOf(entries.fileName(), prefix))
            QFile::remove(entries.filePath());
    }
}
