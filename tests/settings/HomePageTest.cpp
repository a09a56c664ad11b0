// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/window/HomePage.h"
#include "app/AppData.h"
#include "platform/os/IniFile.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Checks that the home page address is read from the main window's section of the application's
// ini file, falls back to an https address without that key, and leaves no file behind.
TEST(HomePage, IsASettingOfTheMainWindowWithADefault) {
    ASSERT_NE(AppData, nullptr);
    QFile::remove(AppData->IniFile());
    const QString fallback = HomePageAddress();
    EXPECT_TRUE(fallback.startsWith("https://")) << fallback.toStdString();

    TIniFile(AppData->IniFile()).WriteString("FrmMain", "HomePage", "https://tools.example/");
    EXPECT_EQ(HomePageAddress(), "https://tools.example/");
    QFile::remove(AppData->IniFile());
}

} // namespace
