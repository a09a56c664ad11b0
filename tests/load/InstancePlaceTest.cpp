// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/window/InstancePlace.h"
#include "platform/os/Shell.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

constexpr char OpenerVariable[] = "HALDRIX_OPENER_PLACE";

// Starts nothing: keeps what the child would have found in its environment.
class ChildEnvironment {
public:
    ChildEnvironment() {
        // The handler that was installed before comes back from this call and is kept, so that the
        // destructor can restore it for later tests.
        FPrevious = SetShellOpenHandler(
            [this](const QString& File, const std::optional<QString>&, const QString&, int) {
                Files << File;
                // Read during the call, because the variable is expected to be gone again once
                // StartInstanceBeside returns.
                Seen << qgetenv(OpenerVariable);
                return 42;
            });
    }
    ~ChildEnvironment() { SetShellOpenHandler(std::move(FPrevious)); }
    // The installed handler holds this object's address, and a copy would restore the previous
    // handler a second time.
    ChildEnvironment(const ChildEnvironment&) = delete;
    ChildEnvironment& operator=(const ChildEnvironment&) = delete;

    QStringList Files;
    QList<QByteArray> Seen;

private:
    ShellOpenHandler FPrevious;
};

} // namespace

TEST(InstancePlace, ANewWindowGoesOneStepDownAndRightOrBackWithinTheArea) {
    const QRect area(0, 0, 1280, 1000);
    const QSize size(300, 550);
    // The corner can go as far as 1280 - 300 = 980 and 1000 - 550 = 450. From {980, 200}, x would
    // become 1005 and so steps back to 955, while y still steps on to 225: each axis turns back by
    // itself.
    const struct {
        QPoint Opener;
        QPoint Expected;
    } cases[] = {
        {{100, 200}, {125, 225}},  {{980, 200}, {955, 225}}, // the right edge: back to the left
        {{100, 450}, {125, 425}},                            // the bottom edge
        {{980, 450}, {955, 425}},                            // the corner
        {{-40, -40}, {0, 0}},                                // an opener partly off the area
        {{1270, 990}, {980, 450}},                           // one far off
    };
    for (const auto& c : cases)
        EXPECT_EQ(BesideOpener(c.Opener, size, area, 25), c.Expected)
            << c.Opener.x() << ',' << c.Opener.y();
    EXPECT_EQ(BesideOpener({50, 60}, {2000, 2000}, area, 25), QPoint(0, 0))
        << "a window larger than the area keeps its top left corner on it";
}

// What the opener tells its child arrives, and this instance keeps no trace of it: a second
// window of the child, or a restart, opens where it would anyway.
TEST(InstancePlace, TheChildLandsBesideItsOpenerOnce) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget opener;
    opener.setGeometry(area.left() + 100, area.top() + 120, 200, 300);
    ChildEnvironment shell;
    ASSERT_TRUE(StartInstanceBeside(opener));
    ASSERT_EQ(shell.Seen.size(), 1);
    EXPECT_EQ(shell.Files, QStringList{QCoreApplication::applicationFilePath()});
    EXPECT_FALSE(qEnvironmentVariableIsSet(OpenerVariable));
    const QList<QByteArray> told = shell.Seen[0].split(',');
    ASSERT_EQ(told.size(), 3) << shell.Seen[0].toStdString();
    const int step = told[2].toInt();
    EXPECT_GT(step, 0);

    qputenv(OpenerVariable, shell.Seen[0]);
    QWidget child;
    child.setGeometry(area.left() + 500, area.top() + 500, 200, 300);
    PlaceBesideOpener(child);
    EXPECT_EQ(child.pos(), opener.frameGeometry().topLeft() + QPoint(step, step));
    EXPECT_FALSE(qEnvironmentVariableIsSet(OpenerVariable));
    QWidget second;
    second.move(area.left() + 500, area.top() + 500);
    PlaceBesideOpener(second);
    EXPECT_EQ(second.pos(), QPoint(area.left() + 500, area.top() + 500));
}

TEST(InstancePlace, AGarbledPlaceLeavesTheWindowWhereItWasRestored) {
    // Too few fields, no numbers, a negative step and one field too many.
    for (const char* garbled : {"", "1,2", "a,b,c", "1,2,-3", "1,2,3,4"}) {
        qputenv(OpenerVariable, garbled);
        QWidget window;
        window.move(300, 310);
        PlaceBesideOpener(window);
        EXPECT_EQ(window.pos(), QPoint(300, 310)) << garbled;
        EXPECT_FALSE(qEnvironmentVariableIsSet(OpenerVariable));
    }
}
