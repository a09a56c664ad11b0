// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/Application.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

namespace {

// Qt's X11 back end appends an application display name, once set, to every window title
// ("Haldrix - Error — Haldrix"): the title must never become one.
TEST(ApplicationTitle, IsKeptApartFromTheNameAppendedToWindowTitles) {
    Application::SetTitle("Haldrix");
    EXPECT_EQ(Application::Title(), "Haldrix");
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
}

} // namespace
