// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Drives.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Where a path that does not exist yet would be made.
QString NearestExisting(const QString& Path) {
    // Made absolute first, so that the climb below starts from a full path and has the root to end
    // at.
    QFileInfo info(QFileInfo(Path).absoluteFilePath());
    // A link whose target is gone counts as missing, so it is climbed past too. With only /mnt/a
    // present, /mnt/a/b/c.txt goes to /mnt/a/b and stops at /mnt/a.
    while (!info.exists() && !info.isRoot())
        info = QFileInfo(info.path());
    // With links resolved, the mount looked up is the one that holds the target, not the link.
    return info.canonicalFilePath();
}

bool OneOf(const QString& fileSystem, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (fileSystem == QLatin1String(name))
            return true;
    return false;
}

} // namespace

int DriveTypeOfMount(const TMount& Mount) {
    const QString& type = Mount.FileSystem;
    if (OneOf(type, {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "ceph", "glusterfs",
                     "9p", "fuse.sshfs", "fuse.rclone"}))
        return DRIVE_REMOTE;
    if (OneOf(type, {"tmpfs", "ramfs"}))
        return DRIVE_RAMDISK;
    // Tested before the device node: a disc mounted from /dev/sr0 would otherwise come out as
    // removable or fixed.
    if (OneOf(type, {"iso9660", "udf"}))
        return DRIVE_CDROM;
    if (Mount.Device.startsWith(QStringLiteral("/dev/")))
        return Mounts::DeviceRemovable(Mount.Device) ? DRIVE_REMOVABLE : DRIVE_FIXED;
    // Disk-backed file systems whose source is not a device node.
    if (OneOf(type, {"overlay", "zfs"}))
        return DRIVE_FIXED;
    return DRIVE_UNKNOWN;
}

int GetDriveTypeOf(const QString& Path) {
    if (Path.isEmpty())
        return DRIVE_NO_ROOT_DIR;
    const QString existing = NearestExisting(Path);
    if (existing.isEmpty())
        return DRIVE_NO_ROOT_DIR;
    const std::optional<TMount> mount = Mounts::MountOf(existing, Mounts::Read());
    return mount ? DriveTypeOfMount(*mount) : DRIVE_UNKNOWN;
}

quint8 DriveLetterToNumber(QChar Ch) {
    // Lower case moves up by 32 first: 'c' is 99, then 67, and less 64 gives 3.
    const char16_t code = Ch >= QChar('a') && Ch <= QChar('z') ? Ch.unicode() - 32 : Ch.unicode();
    return quint8(code - 64);
}

bool DiskInDrive(int DriveNo) {
    return Mounts::FileSystemReadable(DriveNo == 0 ? QDir::currentPath() : QDir::rootPath());
}

bool DriveIsReady(const QString& Path) {
    const int type = GetDriveTypeOf(Path);
    // Relies on the order of the constants: unknown (0) and no root (1) lie below DRIVE_REMOVABLE
    // (2).
    if (type < DRIVE_REMOVABLE)
        return false;
    if (type == DRIVE_REMOTE)
        return true;
    return Mounts::FileSystemReadable(NearestExisting(Path));
}
