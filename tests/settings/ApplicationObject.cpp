#include "ApplicationObject.h"

#include "app/AppData.h"

#include <gtest/gtest.h>

namespace {

class SettingsAppData : public TAppData {
public:
    using TAppData::TAppData;
    TfrmLog* LogWindow() const { return frmLog; }
};

// The settings file of these tests is the application's own, in the test's throw-away home.
class ApplicationObject : public ::testing::Environment {
public:
    void SetUp() override { AppData = new SettingsAppData("Haldrix", QString()); }
    void TearDown() override { ReleaseAppData(); }
};

[[maybe_unused]] ::testing::Environment* const Installed =
    ::testing::AddGlobalTestEnvironment(new ApplicationObject);

} // namespace

TfrmLog& TheLogWindow() {
    return *static_cast<SettingsAppData*>(AppData)->LogWindow();
}
