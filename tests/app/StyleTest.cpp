// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/Application.h"
#include "platform/ui/Font.h"
#include "platform/ui/StyleManager.h"
#include "support/MessageBoxRecorder.h"

#include <QApplication>
#include <QFontDatabase>
#include <gtest/gtest.h>

namespace {

// Checks that a style is loaded by name, that an unknown name is refused with or without a message
// box, and that Windows font names are replaced by the desktop's font.
TEST(Style, TheProgramsStyleComesFromItsResources) {
    MessageBoxRecorder boxes;
    // The style sheet belongs to the whole application, so it is put back at the end for the tests
    // that follow.
    const QString before = qApp->styleSheet();
    EXPECT_TRUE(StyleManager::TrySetStyle("Amakrits"));
    EXPECT_TRUE(qApp->styleSheet().contains("QPushButton:hover"));
    EXPECT_TRUE(boxes.Boxes.empty());

    EXPECT_FALSE(StyleManager::TrySetStyle("Missing"));
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text, "Style 'Missing' not found.");
    EXPECT_EQ(boxes.Boxes[0].Title, Application::Title() + " - Error");
    // With false the refusal is silent: the count of boxes stays at 1.
    EXPECT_FALSE(StyleManager::TrySetStyle("Missing", false));
    EXPECT_EQ(boxes.Boxes.size(), 1u);
    qApp->setStyleSheet(before);
}

TEST(Style, WindowsFaceNamesRenderInTheDesktopFont) {
    UseDesktopFontForWindowsFaces();
    const QString desktop = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    // Compared in lower case, so only the family counts and not its spelling.
    for (const char* face : {"Segoe UI", "Tahoma", "MS Sans Serif"})
        EXPECT_EQ(QFont::substitute(face).toLower(), desktop.toLower()) << face;
}

} // namespace
