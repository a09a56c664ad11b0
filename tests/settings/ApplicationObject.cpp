// SPDX-License-Identifier: GPL-3.0-or-later
#include "ApplicationObject.h"

#include "support/TheAppData.h"

#include <gtest/gtest.h>

namespace {

// The settings file of these tests is the application's own, in the test's throw-away home.
class ApplicationObject : public ::testing::Environment {
public:
    void SetUp() override { AppData = new TestAppData("Haldrix", QString()); }
    void TearDown() override { ReleaseAppData(); }
};

[[maybe_unused]] ::testing::Environment* const Installed =
    ::testing::AddGlobalTestEnvironment(new ApplicationObject);

} // namespace

TfrmLog& TheLogWindow() {
    return *static_cast<TestAppData*>(AppData)->LogWindow();
}
