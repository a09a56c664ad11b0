// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/DurableFile.h"
#include "platform/os/Exceptions.h"
#include "platform/os/WriteAll.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace {

QString Reason(int Error) {
    return QString::fromLocal8Bit(std::strerror(Error));
}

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

} // namespace

TDurableFile::TDurableFile(QString Path, int Fd) : FPath(std::move(Path)), FFd(Fd) {}

std::optional<TDurableFile> TDurableFile::CreateNew(const QString& Path) {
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

TDurableFile::TDurableFile(TDurableFile&& Other) noexcept
    : FPath(std::move(Other.FPath)), FFd(std::exchange(Other.FFd, -1)) {}

TDurableFile& TDurableFile::operator=(TDurableFile&& Other) noexcept {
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

void TDurableFile::Append(const QByteArray& Bytes) {
    errno = 0;
    if (!WriteAll(FFd, Bytes) || SyncData(FFd) != 0)
        throw Exception(
            QStringLiteral("Unable to write to %1: %2").arg(FPath, Reason(errno ? errno : EIO)));
}
