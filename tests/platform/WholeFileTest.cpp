// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/WholeFile.h"
#include "RefusedSyscall.h"
#include "platform/os/Exceptions.h"
#include "support/FileBytes.h"
#include "support/FullDisk.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Checks that writing a file whole either replaces its target completely or fails and leaves the
// folder as it was. The refusal tests set up unusual targets, and ExpectRefused asks
// WholeFileTargetProblem and then WriteFileWhole for the same reason, with a Snapshot taken before
// and after. The others cover the user's own links, which stay while their targets are replaced,
// and a full disk, where the old bytes must survive. This constant is the user id that plays the
// other user when the tests run as superuser.
constexpr uid_t Nobody = 65534;

// Every entry under `Folder`, with its kind, owner, identity, link and bytes: a refused write
// changes none of them and leaves nothing beside them.
std::string Snapshot(const QString& Folder) {
    QStringList entries;
    QDirIterator walk(Folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        const QByteArray name = QFile::encodeName(path);
        struct stat status {};
        // lstat describes a link itself, where stat would describe its target and miss a link that
        // was swapped.
        if (lstat(name.constData(), &status) != 0) {
            entries << path + QStringLiteral(" gone");
            continue;
        }
        // The inode number gives away a file that was replaced by another with the same bytes and
        // mode.
        QString entry = QStringLiteral("%1 mode %2 uid %3 inode %4")
                            .arg(path.mid(Folder.size() + 1))
                            .arg(status.st_mode, 0, 8)
                            .arg(status.st_uid)
                            .arg(status.st_ino);
        if (S_ISLNK(status.st_mode)) {
            char target[4096];
            const ssize_t length = readlink(name.constData(), target, sizeof target);
            // readlink adds no closing zero and returns -1 on failure, so the length is passed on
            // and held at zero or above.
            entry +=
                QStringLiteral(" -> ") + QString::fromLocal8Bit(target, qMax<ssize_t>(length, 0));
        }
        // Only regular files are read: opening a FIFO to read would block until a writer came.
        if (S_ISREG(status.st_mode))
            entry += QStringLiteral(" holding ") + QString::fromLatin1(ReadFileBytes(path));
        entries << entry;
    }
    // The order of a folder walk isn't fixed, so the entries are sorted to make two snapshots
    // comparable.
    entries.sort();
    return entries.join(u'\n').toStdString();
}

// Turns a reason into the form the exception carries: "it is a folder" becomes "It is a folder".
// Empty text stays empty.
QString Sentence(const QString& Reason) {
    return Reason.left(1).toUpper() + Reason.mid(1);
}

class WholeFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Folder.isValid());
        WriteFileBytes(At("kept.json"), "kept");
        WriteFileBytes(At("plain"), "not a folder");
        ASSERT_TRUE(QDir().mkpath(At("sub")));
    }

    QString At(const QString& Name) const { return Folder.filePath(Name); }
    // The target is stored as given, so a relative one is resolved from the link's own folder, not
    // from the current one.
    void Link(const QString& Name, const QString& Target) const {
        ASSERT_EQ(
            symlink(QFile::encodeName(Target).constData(), QFile::encodeName(At(Name)).constData()),
            0)
            << Name.toStdString();
    }

    // Each path is refused for its reason, before a write and by it, and nothing changes.
    void ExpectRefused(const std::vector<std::pair<QString, QString>>& Cases) const {
        const std::string before = Snapshot(Folder.path());
        for (const auto& [path, reason] : Cases) {
            SCOPED_TRACE(path.toStdString());
            EXPECT_EQ(WholeFileTargetProblem(path).toStdString(), reason.toStdString());
            try {
                // Returning without an exception is a failure in itself, and an exception of
                // another type isn't caught here and fails the test too.
                WriteFileWhole(path, "new");
                ADD_FAILURE() << "written";
            } catch (const EFCreateError& e) {
                EXPECT_EQ(e.Message().toStdString(),
                          EFCreateError(path, Sentence(reason)).Message().toStdString());
            }
        }
        EXPECT_EQ(Snapshot(Folder.path()), before);
    }

    QTemporaryDir Folder;
};

TEST_F(WholeFile, RefusesWhatIsNoFileToReplaceAndLeavesItAsItWas) {
    ASSERT_EQ(mkfifo(QFile::encodeName(At("fifo")).constData(), 0600), 0);
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketName = QFile::encodeName(At("socket"));
    // Strictly less, so that room is left for the closing zero that qstrcpy writes.
    ASSERT_LT(size_t(socketName.size()), sizeof address.sun_path);
    qstrcpy(address.sun_path, socketName.constData());
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // The socket's entry in the folder is made by bind and outlives the descriptor, so closing it
    // leaves the case in place.
    close(listener);
    Link("to-fifo", "fifo");
    Link("to-sub", At("sub"));
    Link("loop", "loop");
    // Relative to the test's folder, which is why the expected message gives the full path of
    // missing/r.json.
    Link("to-nowhere", "missing/r.json");

    ExpectRefused({
        {At("missing/r.json"), "its folder " + At("missing") + " does not exist"},
        {At("plain/r.json"), "its folder " + At("plain") + " is not a folder"},
        {At("sub"), "it is a folder"},
        {At("fifo"), "it is a FIFO"},
        {At("socket"), "it is a socket"},
        {At("to-fifo"), "it is a symbolic link to a FIFO"},
        {At("to-sub"), "it is a symbolic link to a folder"},
        {At("loop"), "it is a symbolic link that leads round in a loop"},
        {At("to-nowhere"),
         "it is a symbolic link to " + At("missing/r.json") + ", whose folder does not exist"},
        {QString(), "it has no name"},
    });
    // Only looked at: a test never writes to a real device.
    EXPECT_EQ(WholeFileTargetProblem("/dev/null"), "it is a device");
}

// A folder open to all, like /tmp, where another user plants a link for the superuser's run.
TEST_F(WholeFile, RefusesALinkThatAnotherUserHasAHandIn) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give a link or a file to another user";
    ASSERT_EQ(chmod(QFile::encodeName(Folder.path()).constData(), 01777), 0);
    Link("planted", At("kept.json"));
    // lchown changes the link itself; chown would follow it and give away kept.json instead.
    ASSERT_EQ(lchown(QFile::encodeName(At("planted")).constData(), Nobody, Nobody), 0);
    // This link belongs to the superuser, but its next step is the planted one, so the whole chain
    // has to be checked and not just its first link.
    Link("via-planted", "planted");
    WriteFileBytes(At("theirs.json"), "theirs");
    ASSERT_EQ(chown(QFile::encodeName(At("theirs.json")).constData(), Nobody, Nobody), 0);
    Link("to-theirs", "theirs.json");

    ExpectRefused({
        {At("planted"), "it is a symbolic link that belongs to another user"},
        {At("via-planted"), "it leads through a symbolic link that belongs to another user"},
        {At("to-theirs"), "it is a symbolic link to a file of another user"},
    });
    // Named directly, a file of another user is accepted; only reaching it through a link is
    // refused.
    EXPECT_EQ(WholeFileTargetProblem(At("theirs.json")), "") << "a file is replaced, not written";
}

TEST_F(WholeFile, ReplacesWhatTheUsersOwnLinkLeadsToAndTheLinkStays) {
    // A mode unlike the common 0644 shows whether the new file takes over the old one's
    // permissions.
    ASSERT_EQ(chmod(QFile::encodeName(At("kept.json")).constData(), 0640), 0);
    Link("r.json", "kept.json");
    // The target doesn't exist yet but its folder does, so the write must create made.json and
    // keep the link.
    Link("sub/new.json", At("sub/made.json"));

    for (const QString& link : {At("r.json"), At("sub/new.json")}) {
        EXPECT_EQ(WholeFileTargetProblem(link), "") << link.toStdString();
        // The content names its link, so the two writes can't be mistaken for each other.
        WriteFileWhole(link, "new " + QFile::encodeName(link));
    }
    EXPECT_EQ(QFile::symLinkTarget(At("r.json")), At("kept.json"));
    EXPECT_EQ(ReadFileBytes(At("kept.json")), "new " + QFile::encodeName(At("r.json")));
    struct stat status {};
    ASSERT_EQ(stat(QFile::encodeName(At("kept.json")).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u) << "the old file's permissions";
    EXPECT_EQ(QFile::symLinkTarget(At("sub/new.json")), At("sub/made.json"));
    EXPECT_EQ(ReadFileBytes(At("sub/made.json")), "new " + QFile::encodeName(At("sub/new.json")));
    // The exact listing also proves that no temporary file was left beside the targets.
    EXPECT_EQ(QDir(Folder.path())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{"kept.json", "plain", "r.json", "sub"}));
    EXPECT_EQ(QDir(At("sub")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                        QDir::NoDotAndDotDot),
              (QStringList{"made.json", "new.json"}));
}

// With the temporary unnamed, and named where the file system makes no unnamed ones.
TEST(WholeFileOnAFullDisk, TheErrorReachesTheCallerAndTheOldFileStaysAlone) {
    TFullDisk disk;
    if (!disk.Why().empty())
        GTEST_SKIP() << disk.Why();
    const QString path = disk.FilePath("r.json");
    const QByteArray old = "{\"old\": true}\n";
    const QByteArray bigger(256 * 1024, 'n');
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        WriteFileBytes(path, old);
        const QString message = disk.Raised([&] {
            // Argument 2 of openat, counted from zero, holds the flags. O_TMPFILE includes the
            // O_DIRECTORY bit, which is masked out so that opening an ordinary folder isn't
            // refused as well. If the refusal can't be set up, the exception's message won't match
            // the one expected below, so the round fails instead of testing the unnamed way twice.
            if (named && !RefuseSyscall(SYS_openat, EOPNOTSUPP, 2, O_TMPFILE & ~O_DIRECTORY))
                throw Exception("O_TMPFILE stays");
            WriteFileWhole(path, bigger);
        });
        EXPECT_EQ(message.toStdString(),
                  EFCreateError(path, disk.Reason()).Message().toStdString());
        EXPECT_EQ(ReadFileBytes(path), old);
        // The old file must be alone again, which matters most in the named round, where a
        // temporary has an entry that could be left behind.
        EXPECT_EQ(
            QDir(QFileInfo(path).path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList("r.json"));
    }
}

} // namespace
