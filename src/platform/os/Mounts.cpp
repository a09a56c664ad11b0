// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/Mounts.h"

#include <QFile>
#include <QFileInfo>
#include <sys/statvfs.h>

namespace Mounts {
namespace {

// Turns "\040" into (0 << 6) | (4 << 3) | 0 = 32, a blank. A backslash without three octal digits
// behind it stays as it is.
QString Unescape(const QByteArray& field) {
    QByteArray text;
    for (qsizetype i = 0; i < field.size(); ++i) {
        const auto isOctal = [&](qsizetype at) {
            return field[at] >= '0' && field[at] <= '7';
        };
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(i + 1) && isOctal(i + 2) &&
            isOctal(i + 3)) {
            text += char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                         (field[i + 3] - '0'));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return QFile::decodeName(text);
}

bool Holds(const QString& mountPoint, const QString& path) {
    if (mountPoint == QStringLiteral("/"))
        return path.startsWith(QChar('/'));
    // The slash check keeps "/mnt/a" from holding "/mnt/ab"; a longer path that starts with the
    // mount point has a character at that index.
    return path == mountPoint ||
           (path.startsWith(mountPoint) && path[mountPoint.size()] == QChar('/'));
}

QByteArray ReadSysFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

} // namespace

std::vector<TMount> Parse(const QByteArray& Table) {
    std::vector<TMount> mounts;
    for (const QByteArray& line : Table.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 3)
            mounts.push_back({Unescape(fields[0]), Unescape(fields[1]), Unescape(fields[2])});
    }
    return mounts;
}

std::vector<TMount> Read() {
    QFile table(QStringLiteral("/proc/self/mounts"));
    if (!table.open(QIODevice::ReadOnly))
        return {};
    return Parse(table.readAll());
}

std::optional<TMount> MountOf(const QString& Path, const std::vector<TMount>& Table) {
    std::optional<TMount> best;
    for (const TMount& mount : Table)
        if (Holds(mount.MountPoint, Path) &&
            (!best || mount.MountPoint.size() >= best->MountPoint.size()))
            best = mount;
    return best;
}

bool DeviceRemovable(const QString& Device) {
    if (!Device.startsWith(QStringLiteral("/dev/")))
        return false;
    // Links such as those under /dev/disk are followed to the real node; a missing device gives an
    // empty name.
    const QString name = QFileInfo(QFileInfo(Device).canonicalFilePath()).fileName();
    if (name.isEmpty())
        return false;
    const QString block = QFileInfo(QStringLiteral("/sys/class/block/") + name).canonicalFilePath();
    if (block.isEmpty())
        return false;
    // A partition's folder lies inside its disk's, and the removable flag belongs to the disk: for
    // sdb1 the parent sdb is read.
    const QString disk =
        QFileInfo::exists(block + QStringLiteral("/partition")) ? QFileInfo(block).path() : block;
    return ReadSysFile(disk + QStringLiteral("/removable")) == "1";
}

bool FileSystemReadable(const QString& Path) {
    struct statvfs info {};
    return !Path.isEmpty() && statvfs(QFile::encodeName(Path).constData(), &info) == 0;
}

} // namespace Mounts
