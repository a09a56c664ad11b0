// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/RegistryStrings.h"
#include "platform/os/Exceptions.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

class RegistryStrings : public ::testing::Test {
protected:
    // Values would otherwise survive in the store file from one test to the next, and the tests
    // that expect a default could find an older value.
    void SetUp() override { QFile::remove(TRegistry::StoreFileName()); }
};

TEST_F(RegistryStrings, AWrittenStringReadsBack) {
    const QString key = "Software\\Varnholt\\Haldrix";
    for (const bool lazy : {true, false}) {
        const QString value = lazy ? "/home/u/.config/Haldrix/" : "/opt/Haldrix/";
        EXPECT_TRUE(RegWriteString(HKEY_CURRENT_USER, key, "App data path", value, lazy));
        EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, key, "App data path"), value);
        // Key and value names are matched without regard to case, and a stored value wins over the
        // default.
        EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, key.toUpper(), "app data PATH", "dflt"), value);
    }
}

TEST_F(RegistryStrings, AMissingKeyOrValueReadsTheDefault) {
    RegWriteString(HKEY_CURRENT_USER, "Software\\Varnholt\\Haldrix", "Install path", "/opt/", true);
    // One part differs from the written entry in each row. The last row asks the parent key, which
    // must not pass on a value of its subkey.
    const struct {
        const char* key;
        const char* value;
    } cases[] = {
        {"Software\\Varnholt\\Never", "Install path"},
        {"Software\\Varnholt\\Haldrix", "App data path"},
        {"Software\\Varnholt", "Install path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, c.key, c.value), "");
        EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, c.key, c.value, "dflt"), "dflt");
    }
}

TEST_F(RegistryStrings, AnotherRootNeitherWritesNorReads) {
    RegWriteString(HKEY_CURRENT_USER, "Software\\Tool", "Name", "user", true);
    // A write to this root reports false instead of raising, and reading from it must give the
    // default rather than the user's value of the same name.
    EXPECT_FALSE(RegWriteString(HKEY_LOCAL_MACHINE, "Software\\Tool", "Name", "machine", true));
    EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, "Software\\Tool", "Name", "dflt"), "dflt");
    EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, "Software\\Tool", "Name"), "user");
}

TEST_F(RegistryStrings, AFailedWriteRaises) {
    // A line break in the value makes the write raise ERegistryException, and no part of the value
    // may remain: the read afterwards still gives the default.
    EXPECT_THROW(RegWriteString(HKEY_CURRENT_USER, "Software\\Tool", "Name", "a\nb", true),
                 ERegistryException);
    EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, "Software\\Tool", "Name", "dflt"), "dflt");
}

} // namespace
