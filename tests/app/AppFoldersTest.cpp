// SPDX-License-Identifier: GPL-3.0-or-later
#include "TheAppData.h"
#include "platform/os/Exceptions.h"
#include "support/MessageBoxRecorder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

QString ConfigHome() {
    // Read from the environment on each call, so a change of the variable shows at once.
    return qEnvironmentVariable("XDG_CONFIG_HOME");
}

// Turns the outcome of a call into text, so that one startsWith check covers three outcomes. Both
// fallback texts begin with "<", which none of the expected messages does, so a missing exception
// or one of another type fails the check and shows in the result.
template <class Call> QString AssertionOf(Call call) {
    try {
        call();
    } catch (const EAssertionFailed& e) {
        return e.Message();
    } catch (const Exception& e) {
        return "<not an assertion> " + e.Message();
    }
    return "<no exception>";
}

TEST(AppFolders, SettingsFileLivesInTheApplicationsConfigFolder) {
    const TAppData& app = TheAppData();
    EXPECT_EQ(app.AppDataFolder(false), ConfigHome() + "/Haldrix/");
    EXPECT_EQ(app.IniFile(), ConfigHome() + "/Haldrix/Haldrix.ini");
}

// AppDataFolder(false) and IniFile() only compute paths, and the folder must still be missing
// after both. The second forced call covers a folder that already exists.
TEST(AppFolders, AppDataFolderIsMadeOnlyWhenForced) {
    const TAppData& app = TheAppData();
    ScopedAppName name("Folder Probe");
    const QString folder = ConfigHome() + "/Folder Probe/";
    EXPECT_EQ(app.AppDataFolder(false), folder);
    EXPECT_EQ(app.IniFile(), folder + "Folder Probe.ini");
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(app.AppDataFolder(true), folder);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(app.AppDataFolder(true), folder);
    // Leaves the config folder without the probe, so that the check for its absence holds when the
    // test runs again.
    EXPECT_TRUE(QDir(folder).removeRecursively());
}

TEST(AppFolders, AFolderThatCannotBeMadeIsStillNamed) {
    const TAppData& app = TheAppData();
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    // A regular file takes the place of the config folder. No folder can be made beneath a file,
    // whatever rights the user has, so the failure does not depend on permissions.
    QFile blocker(temp.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    // The variable belongs to the whole process. It is saved here and put back at the end, and the
    // check between is non-fatal, so a mismatch does not skip the restoring.
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", temp.filePath("file").toUtf8());
    EXPECT_EQ(app.AppDataFolder(true), temp.filePath("file/Haldrix/"));
    qputenv("XDG_CONFIG_HOME", oldConfig);
}

TEST(AppFolders, NamesThatAreNoValidFileNamesAssert) {
    const TAppData& app = TheAppData();
    // Covers separators, a step to the parent folder, wildcards, quotes and control characters.
    // The double backslash is one backslash in the name.
    const QStringList refused = {"A:B", "A|B", "A/B", "../B", "A\\B", "A*B",
                                 "A?B", "A<B", "A>B", "A\"B", "A\tB", "A\nB"};
    // Taken before the first refused call and compared at the end, hidden entries included, to
    // show that the refused names left nothing in the config folder.
    const QStringList before = QDir(ConfigHome()).entryList(QDir::AllEntries | QDir::Hidden);
    // Puts one name through the four ways to ask for a path. Both values of the flag are tried,
    // because a refusal must come before any folder is made.
    const auto check = [&](const QString& name, const QString& message) {
        ScopedAppName scoped(name);
        EXPECT_TRUE(AssertionOf([&] { app.AppDataFolder(false); }).startsWith(message))
            << qPrintable(name);
        EXPECT_TRUE(AssertionOf([&] { app.AppDataFolder(true); }).startsWith(message))
            << qPrintable(name);
        EXPECT_TRUE(AssertionOf([&] { app.AppDataFolderAllUsers(); }).startsWith(message))
            << qPrintable(name);
        EXPECT_TRUE(AssertionOf([&] { app.IniFile(); }).startsWith(message)) << qPrintable(name);
    };
    check("", "AppName is empty! (");
    // The message repeats the name, so "A:B" has to give "Invalid chars in AppName: A:B (" and the
    // tab and newline appear in it unchanged.
    for (const QString& name : refused)
        check(name, "Invalid chars in AppName: " + name + " (");
    EXPECT_EQ(QDir(ConfigHome()).entryList(QDir::AllEntries | QDir::Hidden), before);
}

// The all-users folder is the machine's own: the test uses a name of its own and removes what
// it made. Whether the folder can be made depends on the user the test runs as.
TEST(AppFolders, AllUsersFolderIsMadeWhereTheUserMay) {
    const TAppData& app = TheAppData();
    // A fresh UUID keeps test runs on the same machine apart, since they share /var/lib.
    const QString name = "HaldrixTest-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    ScopedAppName scoped(name);
    const QString folder = "/var/lib/" + name + "/";
    // Stops the test if the folder is already there, so the removal at the end cannot hit a folder
    // that something else made.
    ASSERT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(app.AppDataFolderAllUsers(), folder);
    // Compares two answers instead of expecting one. Where /var/lib is writable both sides are
    // true, for an ordinary user both are false, and either passes.
    EXPECT_EQ(QFileInfo(folder).isDir(), QFileInfo("/var/lib").isWritable());
    EXPECT_EQ(app.AppDataFolderAllUsers(), folder);
    // rmdir removes only an empty folder and merely returns false when there is none, so it fits
    // both outcomes above.
    QDir().rmdir(folder);
}

TEST(AppFolders, LastUsedFolderIsTheDocumentsFolderUntilOneIsChosen) {
    // Not const, because the test sets the folder. It ends with the Documents folder back in
    // force, since the object is shared with other tests of the process.
    TAppData& app = TheAppData();
    const QString documents = qEnvironmentVariable("HOME") + "/Documents/";
    EXPECT_EQ(app.LastUsedFolder(), documents);
    app.SetLastUsedFolder("/srv/data/");
    EXPECT_EQ(app.LastUsedFolder(), "/srv/data/");
    EXPECT_EQ(app.GetLastUsedFolder(), "/srv/data/");
    app.SetLastUsedFolder("");
    EXPECT_EQ(app.LastUsedFolder(), documents);
}

TEST(AppFolders, IdentityFollowsTheExecutable) {
    const TAppData& app = TheAppData();
    const QString folder = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath() + "/";
    EXPECT_EQ(app.CurFolder(), folder);
    EXPECT_EQ(app.SysDir(), folder + "system/");
    EXPECT_EQ(app.AppShortName(), "test_app");
}

// The marker files live beside the test program; the test makes them and removes them again.
class MarkersBesideTheExecutable {
public:
    // The folder ends in a slash because the names are appended to it directly.
    MarkersBesideTheExecutable()
        : Folder(QFileInfo(QCoreApplication::applicationFilePath()).absolutePath() + "/") {}
    // Also runs when an ASSERT leaves the test early, so a failed case does not leave markers for
    // the next run.
    ~MarkersBesideTheExecutable() { Clear(); }
    // exists() follows links and is false for a dangling one, so links are asked for separately.
    // Otherwise a leftover link from the end of the marker test would go unnoticed.
    bool NoneThere() const {
        for (const QString& name : Names)
            if (QFileInfo(Folder + name).exists() || QFileInfo(Folder + name).isSymLink())
                return false;
        return true;
    }
    // A folder is removed with its contents, anything else by QFile::remove, which takes away a
    // link and not its target. Names that are not there are passed over, so it can be called
    // repeatedly.
    void Clear() const {
        for (const QString& name : Names)
            if (QFileInfo(Folder + name).isDir())
                QDir(Folder + name).removeRecursively();
            else
                QFile::remove(Folder + name);
    }
    bool MakeFile(const QString& name) const {
        // For "system/readme" this makes the system folder first. For a name without a folder the
        // path is the program's own folder, which exists already.
        QDir().mkpath(QFileInfo(Folder + name).path());
        QFile file(Folder + name);
        return file.open(QIODevice::WriteOnly);
    }

    const QString Folder;
    // The top-level names Clear() and NoneThere() look at. A case that places a file under a new
    // top-level name needs that name here, or the file stays behind. Files below "system" are
    // covered by the folder.
    const QStringList Names = {"system", "betatester", "betatester.txt", "CMakeCache.txt"};
};

// One test, so that no two test processes share the marker files.
TEST(AppFolders, MarkerFilesBesideTheExecutable) {
    const TAppData& app = TheAppData();
    MarkersBesideTheExecutable markers;
    ASSERT_TRUE(markers.NoneThere()) << "left over in " << qPrintable(markers.Folder);
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    // The layouts separate the three answers. "system/betatester" alone turns on both the system
    // folder and beta mode, "betatester.txt" does not count in either place, and CMakeCache.txt
    // counts beside the program but not inside the system folder.
    const struct {
        QStringList files;
        bool systemFolder, betaTester, runningHome;
    } cases[] = {
        {{}, false, false, false},
        {{"system/readme"}, true, false, false},
        {{"betatester"}, false, true, false},
        {{"system/betatester"}, true, true, false},
        {{"betatester", "system/betatester"}, true, true, false},
        {{"system/betatester.txt", "betatester.txt"}, true, false, false},
        {{"CMakeCache.txt"}, false, false, true},
        {{"system/CMakeCache.txt"}, true, false, false},
    };
    for (const auto& c : cases) {
        const std::string layout = c.files.join(' ').toStdString();
        for (const QString& file : c.files)
            ASSERT_TRUE(markers.MakeFile(file)) << layout;
        // Made anew for each case, so the count starts at zero.
        MessageBoxRecorder boxes;
        EXPECT_EQ(app.CheckSysDir(), c.systemFolder) << layout;
        // One box for a missing folder, none otherwise. The check is fatal because the text of box
        // 0 is read next and would not exist in an empty list.
        ASSERT_EQ(boxes.Boxes.size(), c.systemFolder ? 0u : 1u) << layout;
        if (!c.systemFolder) {
            EXPECT_EQ(boxes.Boxes[0].Text,
                      "The program was not properly installed! The \"System\" folder is missing.");
        }
        EXPECT_EQ(app.BetaTesterMode(), c.betaTester) << layout;
        EXPECT_EQ(TAppData::RunningHome(), c.runningHome) << layout;
        // Without this the files of one case would still lie there for the next, and
        // {"betatester"} would be judged with a system folder present.
        markers.Clear();
    }
    // The link is made before its target exists, so RunningHome() has to look through the link.
    // The same link counts once the target is created below. At the end the temporary folder goes
    // first, and the markers object then removes the link left dangling.
    ASSERT_TRUE(QFile::link(elsewhere.filePath("gone"), markers.Folder + "CMakeCache.txt"));
    EXPECT_FALSE(TAppData::RunningHome()) << "a dangling link";
    QFile target(elsewhere.filePath("gone"));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    EXPECT_TRUE(TAppData::RunningHome()) << "a link to a file";
}

} // namespace
