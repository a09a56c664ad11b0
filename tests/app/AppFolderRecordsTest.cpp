// SPDX-License-Identifier: GPL-3.0-or-later
#include "TheAppData.h"
#include "platform/os/Registry.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

TEST(AppFolderRecords, WrittenFoldersReadBackByApplicationName) {
    const TAppData& app = TheAppData();
    // Guards the writes below. Should the store lie outside the config folder of the test, the
    // test stops here before it changes any records.
    ASSERT_TRUE(TRegistry::StoreFileName().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
    // The write methods take no name, they record under the application name in force, whereas the
    // read methods are told which name to look up.
    ScopedAppName name("Record Probe");
    EXPECT_EQ(app.ReadAppDataFolder("Record Probe"), "");
    EXPECT_EQ(app.ReadInstalationFolder("Record Probe"), "");

    // The two records are written one at a time, so that the check between them shows that writing
    // one does not fill in the other.
    app.WriteAppDataFolder();
    EXPECT_EQ(app.ReadAppDataFolder("Record Probe"), app.AppDataFolder(false));
    EXPECT_EQ(app.ReadInstalationFolder("Record Probe"), "") << "only the written value exists";
    app.WriteInstalationFolder();
    EXPECT_EQ(app.ReadInstalationFolder("Record Probe"), app.CurFolder());
    EXPECT_FALSE(QFileInfo::exists(app.AppDataFolder(false))) << "the record makes no folder";

    // Reads the store directly, because the read and write methods could agree with each other on
    // a wrong key or value name. This pins the names themselves.
    TRegistry registry(KEY_READ);
    ASSERT_TRUE(registry.OpenKey("Software\\Varnholt\\Record Probe", false));
    EXPECT_EQ(registry.ReadString("App data path"), app.AppDataFolder(false));
    EXPECT_EQ(registry.ReadString("Install path"), app.CurFolder());

    EXPECT_EQ(app.ReadAppDataFolder("record probe"), app.AppDataFolder(false)) << "case-blind keys";
    EXPECT_EQ(app.ReadAppDataFolder("Never Written"), "");
    EXPECT_EQ(app.ReadInstalationFolder("Never Written"), "");
    // "Record" is the beginning of "Record Probe", so a lookup that matched prefixes would find
    // the folder written above.
    EXPECT_EQ(app.ReadAppDataFolder("Record"), "");
}

TEST(AppFolderRecords, AnotherApplicationsRecordsAreReadWithoutTouchingOurs) {
    const TAppData& app = TheAppData();
    {
        // The block ends before the reads, so the other name is no longer in force when its
        // records are asked for.
        ScopedAppName other("Other Tool");
        app.WriteAppDataFolder();
        app.WriteInstalationFolder();
    }
    EXPECT_EQ(app.ReadAppDataFolder("Other Tool"),
              qEnvironmentVariable("XDG_CONFIG_HOME") + "/Other Tool/");
    EXPECT_EQ(app.ReadInstalationFolder("Other Tool"), app.CurFolder());
    // Holds as long as no earlier test in the same process has written a record for this name.
    EXPECT_EQ(app.ReadAppDataFolder("Haldrix"), "");
}

} // namespace
