// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/Mounts.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Checks how a mount table is parsed and how a path is matched to its mount. Fixed tables keep the
// parsing and matching rules independent of the machine, while the last two tests ask the running
// system for little more than its root and a readable folder.
TEST(Mounts, ParseReadsTheKernelsTableWithItsEscapes) {
    // The kernel writes special characters as octal escapes: \040 is a space, \011 a tab and \134
    // a backslash. The line with too few fields and the empty one are dropped, so five lines give
    // three entries.
    const std::vector<TMount> table = Mounts::Parse("/dev/sda1 / ext4 rw,relatime 0 0\n"
                                                    "server:/x /mnt/my\\040share nfs4 rw 0 0\n"
                                                    "tab\\011dev /a\\134b tmpfs rw 0 0\n"
                                                    "short line\n"
                                                    "\n");
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].Device, "/dev/sda1");
    EXPECT_EQ(table[0].MountPoint, "/");
    EXPECT_EQ(table[0].FileSystem, "ext4");
    EXPECT_EQ(table[1].MountPoint, "/mnt/my share");
    EXPECT_EQ(table[1].FileSystem, "nfs4");
    EXPECT_EQ(table[2].Device, "tab\tdev");
    EXPECT_EQ(table[2].MountPoint, "/a\\b");
}

TEST(Mounts, MountOfIsTheLongestMountPointAboveThePath) {
    const std::vector<TMount> table = Mounts::Parse("root / ext4 rw 0 0\n"
                                                    "home /home xfs rw 0 0\n"
                                                    "old /media/usb vfat rw 0 0\n"
                                                    "new /media/usb exfat rw 0 0\n"
                                                    "deep /home/u/net cifs rw 0 0\n");
    // A mount point matches only up to a whole path component: /homework is not below /home, nor
    // /home/u/network below /home/u/net. Of two mounts on the same point the later one wins, as it
    // covers the earlier.
    const struct {
        const char* path;
        const char* device;
    } cases[] = {
        {"/", "root"},
        {"/etc/passwd", "root"},
        {"/home", "home"},
        {"/home/u/x", "home"},
        {"/homework", "root"},
        {"/home/u/net", "deep"},
        {"/home/u/net/a", "deep"},
        {"/home/u/network", "home"},
        {"/media/usb/f", "new"},
    };
    for (const auto& c : cases) {
        const std::optional<TMount> mount = Mounts::MountOf(c.path, table);
        ASSERT_TRUE(mount) << c.path;
        EXPECT_EQ(mount->Device, c.device) << c.path;
    }
    EXPECT_FALSE(Mounts::MountOf("/x", {}));
    // A path that is not absolute lies under no mount point, not even the root's.
    EXPECT_FALSE(Mounts::MountOf("relative", table));
}

TEST(Mounts, TheRunningSystemHasARoot) {
    const std::vector<TMount> table = Mounts::Read();
    const std::optional<TMount> root = Mounts::MountOf("/", table);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->MountPoint, "/");
    EXPECT_FALSE(Mounts::DeviceRemovable("/dev/no-such-device"));
    EXPECT_FALSE(Mounts::DeviceRemovable("overlay"));
}

TEST(Mounts, FileSystemReadableNeedsAnExistingPath) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    EXPECT_TRUE(Mounts::FileSystemReadable("/"));
    EXPECT_TRUE(Mounts::FileSystemReadable(temp.path()));
    EXPECT_FALSE(Mounts::FileSystemReadable(temp.path() + "/missing"));
    EXPECT_FALSE(Mounts::FileSystemReadable(""));
}

} // namespace
