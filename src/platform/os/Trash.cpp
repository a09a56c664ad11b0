#include "platform/os/Trash.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace Trash {
namespace {

const QFileDevice::Permissions OwnerOnly =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

bool MakePrivateFolder(const QString& path) {
    if (QFileInfo(path).isDir())
        return true;
    return QDir().mkpath(path) && QFile::setPermissions(path, OwnerOnly);
}

// The item itself, not what a trailing delimiter would make of it.
QString ItemPath(const QString& path) {
    QString absolute = QFileInfo(path).absoluteFilePath();
    while (absolute.size() > 1 && absolute.endsWith(QChar('/')))
        absolute.chop(1);
    return absolute;
}

// Creating the info file with O_EXCL claims the name against other programs trashing at once.
int ClaimInfoFile(const QString& infoFolder, const QString& name, QString& claimed) {
    const QFileInfo item(name);
    const QString base = item.completeBaseName().isEmpty() ? name : item.completeBaseName();
    const QString suffix = item.completeBaseName().isEmpty() ? QString() : item.suffix();
    for (int attempt = 1;; ++attempt) {
        claimed = attempt == 1 ? name
                  : suffix.isEmpty()
                      ? QStringLiteral("%1.%2").arg(base).arg(attempt)
                      : QStringLiteral("%1.%2.%3").arg(base).arg(attempt).arg(suffix);
        const QByteArray infoPath = QFile::encodeName(infoFolder + claimed + ".trashinfo");
        const int fd = ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
}

bool WriteAll(int fd, const QByteArray& data) {
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t written = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

} // namespace

QString Folder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Trash/");
}

bool MoveToTrash(const QString& Path) {
    if (Path.isEmpty())
        return false;
    const QFileInfo item(ItemPath(Path));
    const QString itemName = item.fileName();
    if ((!item.exists() && !item.isSymLink()) || itemName.isEmpty() || itemName == "." ||
        itemName == "..")
        return false;
    const QString filesFolder = Folder() + QStringLiteral("files/");
    const QString infoFolder = Folder() + QStringLiteral("info/");
    if (!MakePrivateFolder(Folder()) || !MakePrivateFolder(filesFolder) ||
        !MakePrivateFolder(infoFolder))
        return false;

    QString name;
    const int fd = ClaimInfoFile(infoFolder, itemName, name);
    if (fd < 0)
        return false;
    const QByteArray info =
        "[Trash Info]\nPath=" + QUrl::toPercentEncoding(item.absoluteFilePath(), "/") +
        "\nDeletionDate=" +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toUtf8() +
        "\n";
    const bool written = WriteAll(fd, info);
    const bool closed = ::close(fd) == 0;
    const QString infoPath = infoFolder + name + QStringLiteral(".trashinfo");
    if (!written || !closed ||
        std::rename(QFile::encodeName(item.absoluteFilePath()).constData(),
                    QFile::encodeName(filesFolder + name).constData()) != 0) {
        QFile::remove(infoPath);
        return false;
    }
    return true;
}

} // namespace Trash
