// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/os/Mounts.h"

#include <QChar>
#include <QString>
#include <QtGlobal>

enum : int {
    DRIVE_UNKNOWN = 0,
    DRIVE_NO_ROOT_DIR = 1,
    DRIVE_REMOVABLE = 2,
    DRIVE_FIXED = 3,
    DRIVE_REMOTE = 4,
    DRIVE_CDROM = 5,
    DRIVE_RAMDISK = 6,
};

// The kind of file system that holds `Path` (or, for a path still to be made, its nearest
// existing parent); DRIVE_NO_ROOT_DIR for an empty path.
int GetDriveTypeOf(const QString& Path);
int DriveTypeOfMount(const TMount& Mount);
// A is 1, C is 3, in either case.
quint8 DriveLetterToNumber(QChar Ch);
// Linux has one tree: drive 0 is the current folder's file system, any other the root's.
bool DiskInDrive(int DriveNo);
// Network file systems always count as ready; others when their size can be read.
bool DriveIsReady(const QString& Path);
