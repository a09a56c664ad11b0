// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppData.h"
#include "app/VersionStamp.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Checks the version numbers that TAppData reports and the build step that stamps them. The
// release number counts days from this moment, the start of 2000 in UTC, and the build number
// counts steps of two seconds within the day. The first tests read the record inside this
// executable, while the last one runs the stamping script afresh through StampBuild and reads the
// header it writes. Both ways turn the numbers back into seconds to compare them with real times.
constexpr qint64 Year2000 = 946684800;

// This test program carries the program's own version record.
TEST(AppVersion, MembersReadTheExecutablesRecord) {
    const TAppData app(QStringLiteral("Haldrix"), QString());
    const QString release = QString("2.3.%1").arg(HALDRIX_VERSION_RELEASE);
    EXPECT_EQ(TAppData::GetVersionInfo(false), release);
    EXPECT_EQ(TAppData::GetVersionInfo(true), release + QString(".%1").arg(HALDRIX_VERSION_BUILD));
    EXPECT_EQ(app.GetVersionInfoV(), " v" + release);
    EXPECT_EQ(app.GetVersionInfoMajor(), 2);
    EXPECT_EQ(app.GetVersionInfoMinor(), 3);
    // This form has zeros where the others have the stamped release and build.
    EXPECT_EQ(app.GetVersionInfo_(), "2.3.0.0");
}

// The record is stamped as this program is built, moments before it is linked, however long
// ago the build tree was configured.
TEST(AppVersion, TheRecordHoldsTheTimeThisProgramWasBuilt) {
    if (HALDRIX_VERSION_REPRODUCIBLE)
        GTEST_SKIP() << "SOURCE_DATE_EPOCH chose the time";
    const QStringList numbers = TAppData::GetVersionInfo(true).split('.');
    ASSERT_EQ(numbers.size(), 4);
    // For example, release 9480 and build 20100 give 946684800 + 819072000 + 40200 = 1765797000.
    const qint64 stamped = Year2000 + numbers[2].toLongLong() * 86400 + numbers[3].toLongLong() * 2;
    const qint64 linked =
        QFileInfo(QCoreApplication::applicationFilePath()).lastModified().toSecsSinceEpoch();
    EXPECT_LE(stamped, linked);
    // The file's modification time serves as the time of linking; an hour leaves room for a slow
    // build between the stamp and the link.
    EXPECT_LT(linked - stamped, 3600) << "stamped long before the program was linked";
}

struct Stamp {
    // The number stays -1 when the header does not define it, which no real stamp can be.
    qint64 Release = -1;
    qint64 Build = -1;
    bool Reproducible = false;
};

// Runs the build's stamping step as the build does, with SOURCE_DATE_EPOCH set or not.
std::optional<Stamp> StampBuild(const std::optional<QString>& sourceDateEpoch) {
    QTemporaryDir folder;
    const QString header = folder.filePath("VersionStamp.h");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removed first, so that a value inherited from the surrounding build cannot slip into the run
    // that is meant to have none.
    environment.remove("SOURCE_DATE_EPOCH");
    if (sourceDateEpoch)
        environment.insert("SOURCE_DATE_EPOCH", *sourceDateEpoch);
    QProcess cmake;
    cmake.setProcessEnvironment(environment);
    cmake.start(CMAKE_PROGRAM, {"-DOUTPUT=" + header, "-P", VERSION_STAMP_SCRIPT});
    // A script that hangs, fails or does not start gives no stamp, and the caller's ASSERT_TRUE
    // ends the test.
    if (!cmake.waitForFinished(30000) || cmake.exitCode() != 0)
        return std::nullopt;
    QFile file(header);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = QString::fromUtf8(file.readAll());
    const auto number = [&](const QString& name) {
        // Matches only a define with single spaces, plain digits and a line end right after them.
        const auto match = QRegularExpression("#define " + name + " (\\d+)\n").match(text);
        return match.hasMatch() ? match.captured(1).toLongLong() : -1;
    };
    return Stamp{number("HALDRIX_VERSION_RELEASE"), number("HALDRIX_VERSION_BUILD"),
                 number("HALDRIX_VERSION_REPRODUCIBLE") == 1};
}

TEST(AppVersion, TheBuildStampsTheClockOrSourceDateEpoch) {
    const struct {
        const char* epoch;
        // The second row shows the rounding: 2147483647 is 1200798847 s after 2000, which is 13898
        // days and 11647 s, and half of that is 5823 with the odd second dropped.
        qint64 release, build;
    } cases[] = {
        {"1765797000", 9480, 20100}, // 2025-12-15 11:10:00 UTC
        {"2147483647", 13898, 5823},
        {"946684800", 0, 0},
        {"1000", 0, 0}, // before 2000: the first day
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.epoch);
        const std::optional<Stamp> stamp = StampBuild(QString(c.epoch));
        ASSERT_TRUE(stamp);
        EXPECT_EQ(stamp->Release, c.release);
        EXPECT_EQ(stamp->Build, c.build);
        EXPECT_TRUE(stamp->Reproducible);
    }

    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const std::optional<Stamp> stamp = StampBuild(std::nullopt);
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    ASSERT_TRUE(stamp);
    const qint64 stamped = Year2000 + stamp->Release * 86400 + stamp->Build * 2;
    // An odd second is rounded down to the even one before it, so the stamp may lie one second
    // before the script was started.
    EXPECT_GE(stamped, before - 1);
    EXPECT_LE(stamped, after);
    EXPECT_FALSE(stamp->Reproducible);
}

} // namespace
