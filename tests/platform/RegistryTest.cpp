// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/Registry.h"
#include "platform/os/Exceptions.h"
#include "support/FileBytes.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Checks a registry whose keys and values live in one ini file, mostly by writing through one
// object and reading through another or from the file itself. The store file is removed before
// each test, so a test sees only the keys it wrote. Reading and writing values need an open key
// and an access mode that permits them, and failures there raise an exception, whereas a key that
// cannot be opened only gives false.
class Registry : public ::testing::Test {
protected:
    void SetUp() override { QFile::remove(TRegistry::StoreFileName()); }

    // A failed ASSERT_TRUE leaves only this helper, not the test that called it. The value must be
    // in the store when this returns, since the tests then look for it in the file or through
    // another object.
    static void Write(const QString& key, const QString& name, const QString& value) {
        TRegistry registry(KEY_WRITE);
        ASSERT_TRUE(registry.OpenKey(key, true));
        registry.WriteString(name, value);
    }
};

TEST_F(Registry, TheStoreIsAnIniFileUnderTheUsersConfigFolder) {
    EXPECT_EQ(TRegistry::StoreFileName(),
              QDir::homePath() + "/.config/varnholt-registry.ini"); // the test home's XDG folder
    Write("Software\\Varnholt\\Tool", "App data path", "/home/u/.config/Tool/");
    Write("Software\\Varnholt\\Tool", "Install path", "/opt/tool/");
    Write("Software\\Other", "Name", "x");
    // Sections and values stand in the order they were written, and the parent keys get no section
    // of their own.
    EXPECT_EQ(ReadFileBytes(TRegistry::StoreFileName()), "[Software\\Varnholt\\Tool]\n"
                                                         "App data path=/home/u/.config/Tool/\n"
                                                         "Install path=/opt/tool/\n"
                                                         "[Software\\Other]\n"
                                                         "Name=x\n");
}

TEST_F(Registry, ValuesComeBackUnderAnySpellingOfTheirKey) {
    Write("Software\\Varnholt\\Tool", "Install path", " /opt/my tool/ ");
    TRegistry registry(KEY_READ);
    // Letter case and surplus delimiters do not matter for finding a key. CurrentPath drops the
    // surplus delimiters but keeps the caller's letter case.
    const struct {
        const char* key;
        const char* path;
    } cases[] = {
        {"Software\\Varnholt\\Tool", "Software\\Varnholt\\Tool"},
        {"software\\VARNHOLT\\tool", "software\\VARNHOLT\\tool"},
        {"\\Software\\\\Varnholt\\Tool\\", "Software\\Varnholt\\Tool"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(registry.OpenKey(c.key, false));
        EXPECT_EQ(registry.CurrentPath(), c.path);
        EXPECT_TRUE(registry.ValueExists("INSTALL PATH"));
        EXPECT_EQ(registry.ReadString("Install path"), " /opt/my tool/ ");
        EXPECT_FALSE(registry.ValueExists("App data path"));
        EXPECT_EQ(registry.ReadString("App data path"), "");
        // The next path may have no leading delimiter, and would be looked up below this key if it
        // stayed open.
        registry.CloseKey();
    }
}

TEST_F(Registry, KeysOpenOnlyWhereTheyExistUnlessCreated) {
    Write("Software\\Varnholt\\Tool", "Name", "x");
    TRegistry registry(KEY_READ);
    // A key exists when it is stored or is a parent of a stored one, compared by whole components:
    // Software opens, but Too is not Tool. A path without any component opens nothing.
    const struct {
        const char* key;
        bool opens;
    } cases[] = {
        {"Software", true},
        {"Software\\Varnholt", true},
        {"Software\\Varnholt\\Tool", true},
        {"Software\\Varnholt\\Too", false},
        {"Software\\Varnholt\\Tool\\Sub", false},
        {"Elsewhere", false},
        {"", false},
        {"\\", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        registry.CloseKey();
        EXPECT_EQ(registry.OpenKey(c.key, false), c.opens);
    }
    EXPECT_TRUE(registry.OpenKey("Software\\Varnholt\\New", true));
}

TEST_F(Registry, APathWithoutALeadingDelimiterIsBelowTheOpenKey) {
    Write("Software\\Varnholt\\Tool", "Name", "x");
    TRegistry registry(KEY_READ);
    ASSERT_TRUE(registry.OpenKey("Software", false));
    ASSERT_TRUE(registry.OpenKey("Varnholt\\Tool", false));
    EXPECT_EQ(registry.ReadString("Name"), "x");
    EXPECT_FALSE(registry.OpenKey("Software", false)) << "Software\\Varnholt\\Tool\\Software";
    EXPECT_TRUE(registry.OpenKey("\\Software", false));
    // The leading delimiter only makes the path start at the root and is not part of the current
    // path.
    EXPECT_EQ(registry.CurrentPath(), "Software");
}

TEST_F(Registry, OnlyTheCurrentUsersRootHasKeys) {
    Write("Software\\Varnholt\\Tool", "Name", "x");
    TRegistry registry;
    // The key was written under the default root, so under this one it is not found, and asking to
    // create it fails too.
    registry.RootKey = HKEY_LOCAL_MACHINE;
    EXPECT_FALSE(registry.OpenKey("Software\\Varnholt\\Tool", false));
    EXPECT_FALSE(registry.OpenKey("Software\\Varnholt\\Tool", true));
}

TEST_F(Registry, AccessAndStoreFailuresRaise) {
    Write("Software\\Tool", "Name", "old");
    const auto expectRegistryError = [](const auto& action, const QString& message) {
        try {
            action();
            ADD_FAILURE() << "no exception";
        } catch (const ERegistryException& e) {
            EXPECT_EQ(e.Message(), message);
        }
    };

    TRegistry reader(KEY_READ);
    // No key is open yet, so even a reader cannot read.
    expectRegistryError([&] { reader.ReadString("Name"); }, "Failed to get data for 'Name'");
    ASSERT_TRUE(reader.OpenKey("Software\\Tool", false));
    expectRegistryError([&] { reader.WriteString("Name", "new"); },
                        "Failed to set data for 'Name'");

    TRegistry writer(KEY_WRITE);
    ASSERT_TRUE(writer.OpenKey("Software\\Tool", false));
    expectRegistryError([&] { writer.ReadString("Name"); }, "Failed to get data for 'Name'");
    // A line break would split the value over two lines of the ini file.
    expectRegistryError([&] { writer.WriteString("Line", "one\ntwo"); },
                        "Failed to set data for 'Line'");
    // The bracket would end the section header early. Opening the key still succeeds, and the
    // failure comes with the first write.
    ASSERT_TRUE(writer.OpenKey("\\Software\\Odd]Name", true));
    expectRegistryError([&] { writer.WriteString("Name", "x"); }, "Failed to set data for 'Name'");

    // The refused writes, and the opening of the odd key, have left the file as it was.
    EXPECT_EQ(ReadFileBytes(TRegistry::StoreFileName()), "[Software\\Tool]\nName=old\n");
}

} // namespace
