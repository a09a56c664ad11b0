// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Drives.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Pins down how a mount's file system decides its drive type, how a path is resolved to the mount
// that holds it, and which results count as ready. The temporary folder may sit on a different
// file system on each machine, so its expected type is worked out from the live mount table
// instead of being fixed.
TEST(Drives, DriveTypeOfMountByFileSystem) {
    const struct {
        const char* device;
        const char* fileSystem;
        int expected;
    } cases[] = {
        {"server:/export", "nfs", DRIVE_REMOTE},
        {"server:/export", "nfs4", DRIVE_REMOTE},
        {"//server/share", "cifs", DRIVE_REMOTE},
        {"user@host:", "fuse.sshfs", DRIVE_REMOTE},
        {"tmpfs", "tmpfs", DRIVE_RAMDISK},
        {"none", "ramfs", DRIVE_RAMDISK},
        {"/dev/sr0", "iso9660", DRIVE_CDROM},
        {"/dev/sr0", "udf", DRIVE_CDROM},
        {"/dev/no-such-disk1", "ext4", DRIVE_FIXED},
        {"/dev/no-such-disk2", "vfat", DRIVE_FIXED},
        {"overlay", "overlay", DRIVE_FIXED},
        {"rpool/home", "zfs", DRIVE_FIXED},
        {"proc", "proc", DRIVE_UNKNOWN},
        {"sysfs", "sysfs", DRIVE_UNKNOWN},
        {"cgroup", "cgroup", DRIVE_UNKNOWN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DriveTypeOfMount({c.device, "/m", c.fileSystem}), c.expected) << c.fileSystem;
}

TEST(Drives, GetDriveTypeOfLooksAtTheMountHoldingThePath) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    // The path is made canonical first because a temporary folder reached through a symbolic link
    // would otherwise be matched to the mount of the link.
    const std::optional<TMount> mount =
        Mounts::MountOf(QDir(temp.path()).canonicalPath(), Mounts::Read());
    ASSERT_TRUE(mount);
    const int expected = DriveTypeOfMount(*mount);
    EXPECT_EQ(GetDriveTypeOf(temp.path()), expected);
    EXPECT_EQ(GetDriveTypeOf(temp.path() + "/"), expected);
    // A path that does not exist yet takes the type of the mount that would hold it.
    EXPECT_EQ(GetDriveTypeOf(temp.path() + "/not/made/yet"), expected);
    EXPECT_EQ(GetDriveTypeOf(""), DRIVE_NO_ROOT_DIR);
    EXPECT_EQ(GetDriveTypeOf("/proc/self"), DRIVE_UNKNOWN);
}

// The result behaves like the low byte of the character minus 64, wrapped to a byte: '/' is 47, so
// -17 becomes 239, and 0x141 keeps only 0x41, the code of 'A', giving 1.
TEST(Drives, DriveLetterToNumber) {
    const struct {
        QChar letter;
        int expected;
    } cases[] = {
        {'A', 1},  {'a', 1}, {'C', 3},   {'c', 3},          {'Z', 26},
        {'z', 26}, {'@', 0}, {'/', 239}, {QChar(0x141), 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DriveLetterToNumber(c.letter), c.expected) << int(c.letter.unicode());
}

TEST(Drives, ReadinessOfDisksAndPaths) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    EXPECT_TRUE(DiskInDrive(0));
    EXPECT_TRUE(DiskInDrive(3));
    // On a file system of unknown type both sides turn false, so the test holds there too.
    const bool tempKnown = GetDriveTypeOf(temp.path()) >= DRIVE_REMOVABLE;
    EXPECT_EQ(DriveIsReady(temp.path()), tempKnown);
    EXPECT_EQ(DriveIsReady(temp.path() + "/not/made/yet"), tempKnown);
    EXPECT_FALSE(DriveIsReady(""));
    EXPECT_FALSE(DriveIsReady("/proc/self"));
}

} // namespace
