// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/DurableFile.h"
#include "platform/os/Exceptions.h"
#include "platform/os/WriteAll.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

QString Reason(int Error) {
    return QString::fromLocal8Bit(std::strerror(Error));
}

// fdatasync also stores the new file size, which is needed to read the appended bytes back. A call
// cut short by a signal is repeated.
int SyncData(int Fd) {
    int result;
    do
        result = fdatasync(Fd);
    while (result != 0 && errno == EINTR);
    return result;
}

// A new name lives in its folder: without this, a power cut can lose the file with its lines.
void SyncFolderOf(const QString& Path) {
    const QByteArray folder = QFile::encodeName(QFileInfo(Path).absolutePath());
    const int fd = open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// l_pid must be 0 for the open file description's commands.
struct flock WholeFile(short Type) {
    struct flock lock {};
    lock.l_type = Type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    lock.l_pid = 0;
    return lock;
}

} // namespace

TDurableFile::TDurableFile(QString Path, int Fd) : FPath(std::move(Path)), FFd(Fd) {}

std::optional<TDurableFile> TDurableFile::CreateNew(const QString& Path) {
    // O_EXCL makes the check and the creation one step, so of two processes creating the same path
    // only one succeeds.
    const int fd = open(QFile::encodeName(Path).constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST)
        return std::nullopt;
    if (fd < 0)
        throw EFCreateError(Path, Reason(errno));
    SyncFolderOf(Path);
    return TDurableFile(Path, fd);
}

TDurableFile TDurableFile::OpenExisting(const QString& Path) {
    const int fd = open(QFile::encodeName(Path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        throw EFCreateError(Path, Reason(errno));
    return TDurableFile(Path, fd);
}

// The source keeps -1, which its destructor takes as nothing to close.
TDurableFile::TDurableFile(TDurableFile&& Other) noexcept
    : FPath(std::move(Other.FPath)), FFd(std::exchange(Other.FFd, -1)) {}

TDurableFile& TDurableFile::operator=(TDurableFile&& Other) noexcept {
    // Without this check, moving an object onto itself would close its own descriptor.
    if (this != &Other) {
        if (FFd >= 0)
            close(FFd);
        FPath = std::move(Other.FPath);
        FFd = std::exchange(Other.FFd, -1);
    }
    return *this;
}

TDurableFile::~TDurableFile() {
    if (FFd >= 0)
        close(FFd);
}

// The lock is the open file description's, not the process's (F_OFD_SETLK): a second object of
// this process conflicts with it as another process would, and closing some other descriptor of
// the file does not drop it. A file system that keeps no locks answers neither way; the file is
// then written unguarded, as nothing better can be had.
bool TDurableFile::Lock() {
    struct flock lock = WholeFile(F_WRLCK);
    if (fcntl(FFd, F_OFD_SETLK, &lock) == 0)
        return true;
    return errno != EAGAIN && errno != EACCES;
}

bool TDurableFile::Locked(int Fd) {
    struct flock lock = WholeFile(F_WRLCK);
    return fcntl(Fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

qint64 TDurableFile::Size() const {
    struct stat status {};
    if (fstat(FFd, &status) != 0)
        Fail(errno);
    return status.st_size;
}

void TDurableFile::Fail(int Error) const {
    throw Exception(QStringLiteral("Unable to write to %1: %2").arg(FPath, Reason(Error)));
}

// The room beyond the end is allocated without growing the file (FALLOC_FL_KEEP_SIZE), so that a
// crash leaves no zeros for a reader. A file system without fallocate gets no room kept: its
// appends still leave nothing of themselves when they fail, but one may find the disk full.
void TDurableFile::Reserve(qint64 Bytes) {
    const qint64 end = Size();
    int result;
    do
        result = fallocate(FFd, FALLOC_FL_KEEP_SIZE, end, Bytes);
    while (result != 0 && errno == EINTR);
    if (result != 0 && errno != EOPNOTSUPP && errno != ENOSYS)
        Fail(errno);
}

void TDurableFile::Append(const QByteArray& Bytes, qint64 Spare) {
    if (Spare > 0)
        Reserve(Bytes.size() + Spare);
    const qint64 before = Size();
    errno = 0;
    if (WriteAll(FFd, Bytes) && SyncData(FFd) == 0)
        return;
    const int error = errno ? errno : EIO;
    // Some of the bytes, or all of them unsynced, make no append: the file ends where it did.
    if (ftruncate(FFd, before) == 0)
        SyncData(FFd);
    Fail(error);
}

void TDurableFile::Remove() {
    if (unlink(QFile::encodeName(FPath).constData()) == 0)
        SyncFolderOf(FPath);
}
