// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

// The mounted file systems as the kernel lists them for this process.
struct TMount {
    QString Device;
    QString MountPoint;
    QString FileSystem;
};

namespace Mounts {

// The /proc/self/mounts format: one mount a line, blanks in names written as octal escapes.
std::vector<TMount> Parse(const QByteArray& Table);
std::vector<TMount> Read();
// The mount that holds the absolute, link-free `Path`: the longest mount point above it, the
// last mounted on a shared mount point.
std::optional<TMount> MountOf(const QString& Path, const std::vector<TMount>& Table);
// What the kernel says of a block device such as /dev/sdb1 (its disk, for a partition).
bool DeviceRemovable(const QString& Device);
// Whether the file system holding the existing `Path` answers for its size.
bool FileSystemReadable(const QString& Path);

} // namespace Mounts
