// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/SystemFolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    // Passing nullopt removes the variable for the scope, which lets a test check what happens
    // when it is not set at all.
    ScopedEnv(const char* name, const std::optional<QString>& value) : FName(name) {
        // The old value must be read before the write below. Asking whether the variable is set
        // keeps "unset" apart from "set but empty", and the destructor needs that difference.
        if (qEnvironmentVariableIsSet(name))
            FOld = qEnvironmentVariable(name);
        if (value)
            qputenv(name, value->toUtf8());
        else
            qunsetenv(name);
    }
    ~ScopedEnv() {
        if (FOld)
            qputenv(FName, FOld->toUtf8());
        else
            qunsetenv(FName);
    }

private:
    // The pointer is kept without copying the text, so the name must outlive the scope. The tests
    // pass string literals, which do.
    const char* FName;
    // Empty when the variable did not exist before, in which case the destructor unsets it again.
    std::optional<QString> FOld;
};

class SystemFolders : public ::testing::Test {
protected:
    // A fatal failure here skips the test body. Without a valid directory temp.path() is empty,
    // and Path("config") would point to /config at the root.
    void SetUp() override { ASSERT_TRUE(temp.isValid()); }
    // Joins without tidying, so a trailing slash in the name survives and can stand for the
    // delimiter expected in a result.
    QString Path(const QString& name) const { return temp.path() + "/" + name; }
    QTemporaryDir temp;
};

TEST_F(SystemFolders, FixedFoldersEndWithTheDelimiter) {
    EXPECT_EQ(GetSpecialFolder(CSIDL_COMMON_APPDATA, false), "/var/lib/");
    EXPECT_EQ(GetSpecialFolder(CSIDL_SYSTEM, false), "/usr/bin/");
    EXPECT_EQ(GetSystemDir(), "/usr/bin/");
    // A number that maps to no folder gives an empty string, with or without the request to create
    // it.
    EXPECT_EQ(GetSpecialFolder(0x7fff, false), "");
    EXPECT_EQ(GetSpecialFolder(0x7fff, true), "");
}

TEST_F(SystemFolders, ApplicationDataFollowsXdgConfigHome) {
    {
        ScopedEnv config("XDG_CONFIG_HOME", Path("config"));
        EXPECT_EQ(GetSpecialFolder(CSIDL_APPDATA, false), Path("config/"));
        // With false the path is only worked out. The same call with true, just below, also makes
        // the directory.
        EXPECT_FALSE(QFileInfo::exists(Path("config")));
        EXPECT_EQ(GetSpecialFolder(CSIDL_APPDATA, true), Path("config/"));
        EXPECT_TRUE(QFileInfo(Path("config")).isDir());
    }
    {
        // With XDG_CONFIG_HOME unset the path comes from HOME, so HOME must point into the
        // temporary directory too.
        ScopedEnv home("HOME", temp.path());
        ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
        EXPECT_EQ(GetSpecialFolder(CSIDL_APPDATA, false), Path(".config/"));
    }
    // A plain file stands where a parent directory is needed, so file/config cannot be created and
    // the result is empty instead of an unusable path.
    QFile blocker(Path("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    ScopedEnv config("XDG_CONFIG_HOME", Path("file/config"));
    EXPECT_EQ(GetSpecialFolder(CSIDL_APPDATA, true), "");
}

TEST_F(SystemFolders, DocumentsFollowTheXdgUserDirs) {
    ScopedEnv home("HOME", temp.path());
    ScopedEnv config("XDG_CONFIG_HOME", Path("config"));
    // No user-dirs.dirs exists yet, so the answer is Documents under HOME.
    EXPECT_EQ(GetMyDocuments(), Path("Documents/"));
    ASSERT_TRUE(QDir().mkpath(Path("config")));
    QFile dirs(Path("config/user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    // Closing flushes the line to disk. Before that, the lookup below could still read an empty
    // file.
    dirs.close();
    EXPECT_EQ(GetMyDocuments(), Path("Papers/"));
    EXPECT_EQ(GetSpecialFolder(CSIDL_PERSONAL, false), Path("Papers/"));
    EXPECT_EQ(GetSpecialFolder(CSIDL_PERSONAL, true), Path("Papers/"));
    EXPECT_TRUE(QFileInfo(Path("Papers")).isDir());
}

TEST_F(SystemFolders, TempFolderFollowsTmpdir) {
    ScopedEnv tmp("TMPDIR", temp.path());
    EXPECT_EQ(GetTempFolder(), temp.path() + "/");
}

TEST_F(SystemFolders, TaskManagerIsTheDesktopsOwnElseTheFirstInstalled) {
    // The desktop's own program wins wherever it stands in the row. Otherwise a fixed order
    // decides: KDE with qps and lxtask gives lxtask. The desktop name may be one part of a
    // colon-separated list, and its case does not matter.
    const struct {
        const char* desktop;
        QStringList installed;
        const char* expected;
    } cases[] = {
        {"GNOME", {"qps", "gnome-system-monitor"}, "gnome-system-monitor"},
        {"ubuntu:GNOME", {"qps", "gnome-system-monitor"}, "gnome-system-monitor"},
        {"KDE", {"gnome-system-monitor", "plasma-systemmonitor"}, "plasma-systemmonitor"},
        {"XFCE", {"gnome-system-monitor", "xfce4-taskmanager"}, "xfce4-taskmanager"},
        {"xfce", {"gnome-system-monitor", "xfce4-taskmanager"}, "xfce4-taskmanager"},
        {"MATE", {"gnome-system-monitor", "mate-system-monitor"}, "mate-system-monitor"},
        {"LXDE", {"gnome-system-monitor", "lxtask"}, "lxtask"},
        {"LXQt", {"gnome-system-monitor", "qps"}, "qps"},
        {"X-Cinnamon", {"qps", "gnome-system-monitor"}, "gnome-system-monitor"},
        {"KDE", {"qps", "lxtask"}, "lxtask"},
        {"", {"qps", "mate-system-monitor"}, "mate-system-monitor"},
        {"Unknown", {"qps"}, "qps"},
    };
    int round = 0;
    for (const auto& c : cases) {
        // Each round gets a fresh directory (bin1, bin2 and so on), so programs from earlier rows
        // cannot be found.
        const QString bin = Path(QString("bin%1").arg(++round));
        ASSERT_TRUE(QDir().mkpath(bin));
        for (const QString& program : c.installed) {
            QFile file(bin + "/" + program);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
        }
        // PATH holds nothing but this directory, which keeps programs installed on the host out of
        // the result.
        ScopedEnv path("PATH", bin);
        ScopedEnv desktop("XDG_CURRENT_DESKTOP", QString(c.desktop));
        EXPECT_EQ(GetTaskManager(), bin + "/" + c.expected) << c.desktop;
    }
}

TEST_F(SystemFolders, TaskManagerWithoutAnyInstalledNamesTheUsualOne) {
    // The file has the right name and is on PATH but never gets the execute permission, so it does
    // not count as installed and the fixed path is returned.
    QFile notExecutable(Path("gnome-system-monitor"));
    ASSERT_TRUE(notExecutable.open(QIODevice::WriteOnly));
    ScopedEnv path("PATH", temp.path());
    ScopedEnv desktop("XDG_CURRENT_DESKTOP", QString("GNOME"));
    EXPECT_EQ(GetTaskManager(), "/usr/bin/gnome-system-monitor");
}

} // namespace
