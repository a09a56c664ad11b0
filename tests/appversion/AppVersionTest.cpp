#include "app/AppData.h"

#include <gtest/gtest.h>

namespace {

// This test program carries the program's own version record.
TEST(AppVersion, MembersReadTheExecutablesRecord) {
    const TAppData app(QStringLiteral("Haldrix"), QString());
    const QString release = QString("2.3.%1").arg(HALDRIX_VERSION_RELEASE);
    EXPECT_EQ(TAppData::GetVersionInfo(false), release);
    EXPECT_EQ(TAppData::GetVersionInfo(true), release + QString(".%1").arg(HALDRIX_VERSION_BUILD));
    EXPECT_EQ(app.GetVersionInfoV(), " v" + release);
    EXPECT_EQ(app.GetVersionInfoMajor(), 2);
    EXPECT_EQ(app.GetVersionInfoMinor(), 3);
    EXPECT_EQ(app.GetVersionInfo_(), "2.3.0.0");
}

} // namespace
