// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/Trash.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The program's current folder moved for one test, and put back after it.
class CurrentFolder {
public:
    // The old folder is already stored when this body runs, because member initialisers come
    // first.
    explicit CurrentFolder(const QString& folder) { EXPECT_TRUE(QDir::setCurrent(folder)); }
    ~CurrentFolder() { QDir::setCurrent(FBefore); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    QString FBefore = QDir::currentPath();
};

class TrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion in SetUp keeps the test body from running, so no test goes on without
        // its folder or with a trash outside the temporary path.
        ASSERT_TRUE(temp.isValid());
        // Only ever empty the throw-away home's trash.
        ASSERT_TRUE(Trash::Folder().startsWith(QDir::tempPath() + "/"));
        ASSERT_TRUE(QDir(Trash::Folder()).removeRecursively());
    }
    // Creates the parent folders as needed and returns the full path, ready to be handed to
    // MoveToTrash. The file is closed when the function returns, so its bytes are written by then.
    QString Make(const QString& name, const QByteArray& bytes) const {
        const QString path = temp.path() + "/" + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    static void MakeFolder(const QString& path, mode_t mode) {
        ASSERT_TRUE(QDir().mkpath(path));
        // The umask cuts the mode of a new folder, so chmod sets the exact bits afterwards, the
        // sticky bit included.
        ASSERT_EQ(chmod(QFile::encodeName(path).constData(), mode), 0);
    }
    // An absent record reads as "<missing>", which no real record equals; tests can so compare
    // against it instead of checking for the file first.
    static QByteArray Info(const QString& name) {
        QFile file(Trash::Folder() + "info/" + name + ".trashinfo");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir temp;
};

TEST_F(TrashTest, LivesInTheUsersDataFolder) {
    EXPECT_EQ(Trash::Folder(),
              QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/");
    EXPECT_TRUE(Trash::Folder().startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
}

TEST_F(TrashTest, RecordsWhereEachItemCameFrom) {
    // The name holds a blank, a percent sign and a letter outside ASCII, which the record must
    // escape while the stored file keeps them as they are.
    const QString path = Make("a b%ä.txt", "content");
    ASSERT_TRUE(Trash::MoveToTrash(path));
    EXPECT_FALSE(QFileInfo::exists(path));
    QFile trashed(Trash::Folder() + "files/a b%ä.txt");
    ASSERT_TRUE(trashed.open(QIODevice::ReadOnly));
    EXPECT_EQ(trashed.readAll(), "content");

    const QRegularExpression layout(
        "^\\[Trash Info\\]\nPath=(.*)\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n$");
    const QRegularExpressionMatch match = layout.match(QString::fromUtf8(Info("a b%ä.txt")));
    ASSERT_TRUE(match.hasMatch()) << Info("a b%ä.txt").toStdString();
    // Slashes stay unescaped and everything else is percent-encoded as UTF-8: the blank becomes
    // %20, the percent sign %25 and ä the two bytes %C3%A4.
    EXPECT_EQ(match.captured(1), QString(QUrl::toPercentEncoding(path, "/")));
    EXPECT_TRUE(match.captured(1).endsWith("/a%20b%25%C3%A4.txt"));
    // In Qt's permission flags the last two hex digits are the group's and the others' rights, so
    // the mask demands a folder open to its owner alone.
    EXPECT_EQ(QFile::permissions(Trash::Folder()) & 0x0077, 0);
}

// The record names the item's real place, whatever way the path took to it: a file manager
// shows it and a restore goes back there. A link is the item itself, so its own name stays.
TEST_F(TrashTest, RecordsTheRealPlaceOfTheItemNotThePathAsGiven) {
    // The temporary folder may itself be reached through a link, so the expected record is built
    // from its canonical path.
    const QString real = QFileInfo(temp.path()).canonicalFilePath();
    ASSERT_TRUE(QDir().mkpath(temp.path() + "/c/2"));
    ASSERT_TRUE(QFile::link(temp.path() + "/c/2", temp.path() + "/shortcut"));
    const struct {
        const char* name;
        const char* given; // from the folder c/2
        bool link;
    } cases[] = {
        {"same name.tar.gz", "../2/./same name.tar.gz", false},
        {"sub.txt", "./.././2//sub.txt", false},
        {"through.txt", "../../shortcut/through.txt", false},
        {"alias", "alias", true},
    };
    // The given paths are relative, so they only lead to the items while c/2 is the current
    // folder.
    const CurrentFolder inside(temp.path() + "/c/2");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const QString item = temp.path() + "/c/2/" + c.name;
        if (c.link)
            ASSERT_TRUE(QFile::link("../../elsewhere", item));
        else
            Make(QString("c/2/") + c.name, "x");
        EXPECT_TRUE(Trash::MoveToTrash(c.given));
        // exists() follows links and is false for a dangling one even if it is still there, hence
        // the second question.
        EXPECT_FALSE(QFileInfo(item).exists() || QFileInfo(item).isSymLink());
        EXPECT_EQ(Info(c.name).split('\n').value(1),
                  "Path=" + QUrl::toPercentEncoding(real + "/c/2/" + c.name, "/"));
        EXPECT_EQ(QFileInfo(Trash::Folder() + "files/" + c.name).isSymLink(), c.link);
    }
    // QDir::System is needed to list dangling links, which would otherwise be passed over.
    EXPECT_EQ(QDir(temp.path() + "/c/2")
                  .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System),
              QStringList());
}

// The number goes before the last suffix, so report.tar.gz becomes report.tar.2.gz, and to the end
// where there is no suffix. The leading dot of .hidden doesn't start one. Counting begins at 2, as
// the first item keeps its plain name.
TEST_F(TrashTest, SameNamesGetNumbered) {
    const struct {
        const char* name;
        const char* second;
        const char* third;
    } cases[] = {
        {"report.tar.gz", "report.tar.2.gz", "report.tar.3.gz"},
        {"readme", "readme.2", "readme.3"},
        {".hidden", ".hidden.2", ".hidden.3"},
    };
    for (const auto& c : cases) {
        // The content also names the source folder, so three items of one name come from round/1,
        // round/2 and round/3, and each record can be matched to its own file.
        for (const char* content : {"1", "2", "3"})
            ASSERT_TRUE(
                Trash::MoveToTrash(Make(QString("round/") + content + "/" + c.name, content)));
        for (const auto& [name, content] :
             {std::pair{c.name, "1"}, std::pair{c.second, "2"}, std::pair{c.third, "3"}}) {
            QFile file(Trash::Folder() + "files/" + name);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
            EXPECT_EQ(file.readAll(), content) << name;
            EXPECT_TRUE(Info(name).contains(
                QUrl::toPercentEncoding(temp.path() + "/round/" + content + "/" + c.name, "/")))
                << name;
        }
    }
}

TEST_F(TrashTest, LeavesWhatItCannotTakeInPlace) {
    // No path, a path to nothing, the root, and the parent of the test's folder written with "..":
    // each must be refused without a trace.
    for (const QString& path :
         {QString(), temp.path() + "/missing", QString("/"), temp.path() + "/.."}) {
        EXPECT_FALSE(Trash::MoveToTrash(path)) << path.toStdString();
    }
    // Also true if the folder was never made; what counts is that no record stays behind for an
    // item that wasn't moved.
    EXPECT_TRUE(QDir(Trash::Folder() + "info").isEmpty());
    EXPECT_TRUE(QFileInfo::exists(temp.path()));
}

// A free record name doesn't prove that the file name is free too. A plain rename would replace an
// existing file, and even an empty folder when a folder is moved onto it, so both kinds are tried.
TEST_F(TrashTest, NeverReplacesAnItemLeftInTheTrashWithoutItsRecord) {
    const struct {
        const char* kind;
        bool folder;
    } cases[] = {{"file over file", false}, {"folder over empty folder", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_TRUE(QDir().mkpath(Trash::Folder() + "files/old"));
        if (!c.folder) {
            // The orphan must be a file in this case, so the folder just made gives way to it;
            // remove() clears a file and rmdir() an empty folder.
            QFile::remove(Trash::Folder() + "files/old");
            QDir().rmdir(Trash::Folder() + "files/old");
            QFile orphan(Trash::Folder() + "files/old");
            ASSERT_TRUE(orphan.open(QIODevice::WriteOnly));
            orphan.write("left behind");
        }
        const QString item =
            c.folder ? QFileInfo(Make("folder/old/inside", "new")).path() : Make("old", "new");
        ASSERT_TRUE(Trash::MoveToTrash(item));
        EXPECT_FALSE(QFileInfo::exists(item));
        if (c.folder) {
            EXPECT_TRUE(QDir(Trash::Folder() + "files/old").isEmpty());
        } else {
            QFile orphan(Trash::Folder() + "files/old");
            ASSERT_TRUE(orphan.open(QIODevice::ReadOnly));
            EXPECT_EQ(orphan.readAll(), "left behind");
        }
        // The item has to step aside to "old.2" in files and info alike, while the orphan keeps
        // its name and still has no record.
        EXPECT_TRUE(
            QFileInfo::exists(Trash::Folder() + "files/old.2" + (c.folder ? "/inside" : "")));
        EXPECT_TRUE(Info("old.2").contains(QUrl::toPercentEncoding(item, "/")));
        EXPECT_EQ(Info("old"), "<missing>");
        // Clears the trash for the next case, which needs "old" and "old.2" to be free again.
        ASSERT_TRUE(QDir(Trash::Folder()).removeRecursively());
    }
}

// A file name may take 255 bytes and the record adds the ten of ".trashinfo": 251 letters fit as a
// file but would need 261 as a record. The stored name is cut, while the Path line keeps the full
// one.
TEST_F(TrashTest, ANameTooLongForItsRecordIsShortenedInTheTrashOnly) {
    for (const QString& name :
         {QString(251, QChar('n')), QString(120, QChar(u'\u00e4')) + ".txt"}) {
        const QString path = Make(name, "long");
        ASSERT_TRUE(Trash::MoveToTrash(path)) << name.size();
        EXPECT_FALSE(QFileInfo::exists(path));
        const QStringList infos = QDir(Trash::Folder() + "info").entryList(QDir::Files);
        // The stored name isn't known beforehand, so it is read from the only record there; that
        // works because each round empties the trash at its end.
        ASSERT_EQ(infos.size(), 1);
        EXPECT_LE(QFile::encodeName(infos[0]).size(), 255);
        // The limit counts bytes, and a cut in the middle of a two-byte letter would leave broken
        // UTF-8.
        EXPECT_TRUE(QFile::encodeName(infos[0]).isValidUtf8());
        QString stored = infos[0];
        stored.chop(QString(".trashinfo").size());
        // Compares the first 100 characters only, which leaves the shortening free to change the
        // end of the name.
        EXPECT_TRUE(name.startsWith(stored.left(100)));
        QFile trashed(Trash::Folder() + "files/" + stored);
        ASSERT_TRUE(trashed.open(QIODevice::ReadOnly));
        EXPECT_EQ(trashed.readAll(), "long");
        EXPECT_TRUE(Info(stored).contains(QUrl::toPercentEncoding(path, "/")));
        ASSERT_TRUE(QDir(Trash::Folder()).removeRecursively());
    }
}

// The shared .Trash counts only if it is a real folder with the sticky bit, and our place in it is
// no link; otherwise the answer is our own .Trash-uid folder beside it. If that is a link or a
// file, the result is empty and there is no trash to use.
TEST_F(TrashTest, ATopFolderUsesTheSharedTrashOnlyWhenItIsSafe) {
    const QString uid = QString::number(getuid());
    const QString top = temp.path() + "/top";
    const QString shared = top + "/.Trash";
    const struct {
        const char* layout;
        std::function<void()> make;
        QString expected;
    } cases[] = {
        {"no shared trash", [] {}, top + "/.Trash-" + uid + "/"},
        {"sticky shared trash", [&] { MakeFolder(shared, 01777); }, shared + "/" + uid + "/"},
        {"shared trash without the sticky bit", [&] { MakeFolder(shared, 0777); },
         top + "/.Trash-" + uid + "/"},
        {"shared trash is a link to a sticky folder",
         [&] {
             MakeFolder(temp.path() + "/elsewhere", 01777);
             QFile::link(temp.path() + "/elsewhere", shared);
         },
         top + "/.Trash-" + uid + "/"},
        {"our place in the shared trash is a link",
         [&] {
             MakeFolder(shared, 01777);
             QFile::link(temp.path(), shared + "/" + uid);
         },
         top + "/.Trash-" + uid + "/"},
        {"our own trash is a link", [&] { QFile::link(temp.path(), top + "/.Trash-" + uid); },
         QString()},
        {"our own trash is a file",
         [&] { QFile(top + "/.Trash-" + uid).open(QIODevice::WriteOnly); }, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        // Each layout starts from a bare top folder. The "elsewhere" folder lies outside it and
        // stays from one case to the next.
        ASSERT_TRUE(QDir(top).removeRecursively());
        MakeFolder(top, 0755);
        c.make();
        EXPECT_EQ(Trash::TopDirFolder(top), c.expected);
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(QFile::permissions(c.expected) & 0x0077, 0);
        }
        // Following the link would have made our folder in its target, even if the returned path
        // looked right.
        EXPECT_FALSE(QFileInfo::exists(temp.path() + "/elsewhere/" + uid)) << "made through a link";
    }
}

// A second file system the tests may write to; /dev/shm is one on most machines.
class OtherFileSystemTrash : public ::testing::Test {
protected:
    void SetUp() override {
        struct stat home {};
        struct stat other {};
        // Differing device numbers show two file systems. If the test is skipped here, "existed"
        // is still empty, so TearDown touches nothing.
        if (stat(QFile::encodeName(QDir::tempPath()).constData(), &home) != 0 ||
            stat("/dev/shm", &other) != 0 || home.st_dev == other.st_dev ||
            access("/dev/shm", W_OK) != 0)
            GTEST_SKIP() << "no second writable file system at /dev/shm";
        const QString uid = QString::number(getuid());
        // Both places the trash could take are noted before the test, so that TearDown can tell a
        // trash made by the test from one that was there already.
        for (const QString& trash : {"/dev/shm/.Trash/" + uid, "/dev/shm/.Trash-" + uid})
            existed[trash] = QFileInfo::exists(trash);
        item.emplace("/dev/shm/haldrix-trash-test-XXXXXX");
        ASSERT_TRUE(item->isValid());
    }
    void TearDown() override {
        // Other programs may share these trashes: take back only what this test put there.
        for (auto [trash, before] : existed.asKeyValueRange()) {
            for (const QString& name : trashedNames) {
                // The item may be a folder or a file, so both ways of removal are tried; the one
                // that doesn't fit does nothing.
                QDir(trash + "/files/" + name).removeRecursively();
                QFile::remove(trash + "/files/" + name);
                QFile::remove(trash + "/info/" + name + ".trashinfo");
            }
            if (!before) {
                // rmdir removes empty folders only, so whatever another program has put there
                // meanwhile is kept. The inner folders go first, or the outer one would never be
                // empty.
                QDir().rmdir(trash + "/files");
                QDir().rmdir(trash + "/info");
                QDir().rmdir(trash);
            }
        }
    }

    QMap<QString, bool> existed;
    std::optional<QTemporaryDir> item;
    // Bare names as stored in the trash. An empty one must never be added, since TearDown would
    // then remove the whole files folder.
    QStringList trashedNames;
};

TEST_F(OtherFileSystemTrash, TakesTheItemIntoTheTrashOfItsOwnFileSystem) {
    const QString folder = QFileInfo(item->path()).fileName();
    QFile file(item->filePath("a b.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("on another disk");
    file.close();
    // Noted before the move, so that TearDown also cleans up when an assertion below ends the test
    // early.
    trashedNames << folder;

    ASSERT_TRUE(Trash::MoveToTrash(item->path() + "/"));
    EXPECT_FALSE(QFileInfo::exists(item->path()));
    QString trash;
    // Which of the two trashes is used depends on how /dev/shm is set up, so the test looks for
    // the item in both.
    for (const QString& candidate : existed.keys())
        if (QFileInfo::exists(candidate + "/files/" + folder))
            trash = candidate;
    ASSERT_FALSE(trash.isEmpty()) << "not in a trash of /dev/shm";
    EXPECT_EQ(QFile::permissions(trash) & 0x0077, 0);
    QFile moved(trash + "/files/" + folder + "/a b.txt");
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), "on another disk");
    QFile info(trash + "/info/" + folder + ".trashinfo");
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    // Within its own file system's trash, the record names the item from that file system's top.
    EXPECT_TRUE(info.readAll().startsWith("[Trash Info]\nPath=" + folder.toUtf8() + "\n"));
    // The folder has left its old path, so there is nothing there for the QTemporaryDir to remove;
    // TearDown deletes it from the trash.
    item->setAutoRemove(false);
}

} // namespace
