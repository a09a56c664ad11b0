// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/DisplayReach.h"

#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Laid out like argv, with the program name first.
const QStringList NoArguments = {"haldrix"};

// Starts from an empty environment, not from that of the test process, so a DISPLAY set on the
// developer's desktop cannot change an answer.
QProcessEnvironment Environment(std::initializer_list<std::pair<const char*, QString>> Values) {
    QProcessEnvironment environment;
    for (const auto& [name, value] : Values)
        environment.insert(QString::fromLatin1(name), value);
    return environment;
}

// A display number that no X server serves on this machine.
QString AbsentDisplay() {
    // Looks for both the socket and the lock file, since either marks a number as taken. If a lock
    // exists for 4000, the answer is ":4001". Nothing is reserved, so the number is free only at
    // the time of the check.
    for (int number = 4000;; ++number)
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)) &&
            !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
            return QStringLiteral(":%1").arg(number);
}

// An X server of its own on a free display, for the whole suite; Xvfb names the display it
// took once it accepts connections. Without -noreset it would reset after each check's
// connection and refuse the next one for a moment.
class DisplayReach : public ::testing::Test {
protected:
    // Started once for the suite, because starting a server for each test would be slow and its
    // display number could change between them.
    static void SetUpTestSuite() {
        Server = new QProcess;
        // With -displayfd 1 the server picks a free display and writes its number to standard
        // output, which QProcess captures. No number has to be guessed here.
        Server->start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-noreset", "-nolisten", "tcp",
                                               "-screen", "0", "320x240x24"});
        // Output may arrive in pieces, so this waits until a whole line is there. The wait returns
        // false after ten seconds without output or when the server ends, which also ends the
        // loop.
        while (Server->waitForReadyRead(10000) && !Server->canReadLine()) {
        }
        // A line of "5" becomes ":5". Without a line Display stays empty and SetUp reports it.
        if (Server->canReadLine())
            Display = QLatin1Char(':') + QString::fromLatin1(Server->readLine().trimmed());
    }

    static void TearDownTestSuite() {
        Server->terminate();
        // Asks politely first and kills only after five seconds. Both paths wait for the end, so
        // the QProcess is not deleted while its server still runs.
        if (!Server->waitForFinished(5000)) {
            Server->kill();
            Server->waitForFinished();
        }
        delete Server;
        Server = nullptr;
    }

    // A fatal failure in SetUp makes GoogleTest skip the test body, so a missing Xvfb is reported
    // as such and not as a string of wrong answers.
    void SetUp() override { ASSERT_FALSE(Display.isEmpty()) << "Xvfb did not start"; }

    // Static, because the suite-wide set-up and tear-down run without a test object.
    // TearDownTestSuite deletes it.
    static inline QProcess* Server = nullptr;
    static inline QString Display;
};

// The same variables are tried with a live and an absent display, with and without a named
// platform. A set DISPLAY is thus not enough, nor is a value that names no display at all.
TEST_F(DisplayReach, AnX11DisplayCountsOnlyWhenItsServerAnswers) {
    const QString absent = AbsentDisplay();
    EXPECT_TRUE(IsDisplayReachable(NoArguments, Environment({{"DISPLAY", Display}})));
    EXPECT_TRUE(IsDisplayReachable(
        NoArguments, Environment({{"DISPLAY", Display}, {"QT_QPA_PLATFORM", "xcb"}})));
    EXPECT_FALSE(IsDisplayReachable(NoArguments, Environment({{"DISPLAY", absent}})));
    EXPECT_FALSE(IsDisplayReachable(
        NoArguments, Environment({{"DISPLAY", absent}, {"QT_QPA_PLATFORM", "xcb"}})));
    EXPECT_FALSE(IsDisplayReachable(NoArguments, Environment({{"DISPLAY", "no display"}})));
    EXPECT_FALSE(IsDisplayReachable(NoArguments, QProcessEnvironment()));
}

TEST_F(DisplayReach, ThePlatformQtWouldPickDecides) {
    const QString absent = AbsentDisplay();
    // The platform decides what has to answer. Offscreen and minimal need no server, a platform
    // with options after a colon is judged by its name, and for "wayland;xcb" a live X server is
    // enough although no compositor runs.
    const struct {
        QStringList arguments;
        QProcessEnvironment environment;
        bool reachable;
    } cases[] = {
        {NoArguments, Environment({{"QT_QPA_PLATFORM", "offscreen"}}), true},
        {NoArguments, Environment({{"QT_QPA_PLATFORM", "minimal"}}), true},
        {NoArguments, Environment({{"QT_QPA_PLATFORM", "offscreen:configfile=/nowhere"}}), true},
        // A Wayland platform needs a compositor, even where an X server answers.
        {NoArguments, Environment({{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", Display}}), false},
        // Qt tries each of a list in turn.
        {NoArguments, Environment({{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", Display}}),
         true},
        {NoArguments, Environment({{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", absent}}),
         false},
        // The -platform argument wins over the variable.
        {{"haldrix", "-platform", "offscreen"}, Environment({{"DISPLAY", absent}}), true},
        {{"haldrix", "--platform", "offscreen"}, Environment({{"QT_QPA_PLATFORM", "xcb"}}), true},
        {{"haldrix", "-platform", "xcb"},
         Environment({{"QT_QPA_PLATFORM", "offscreen"}, {"DISPLAY", absent}}),
         false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsDisplayReachable(c.arguments, c.environment), c.reachable)
            << c.arguments.join(' ').toStdString() << " "
            << c.environment.toStringList().join(' ').toStdString();
}

// Uses local servers that merely accept connections in place of a compositor, so reaching the
// socket is what is tested and not the Wayland protocol.
TEST_F(DisplayReach, AWaylandDisplayCountsOnlyWhenItsSocketAccepts) {
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    QLocalServer compositor;
    ASSERT_TRUE(compositor.listen(runtime.filePath("wayland-test")));
    // Listens under the default name throughout. The case that sets only XDG_RUNTIME_DIR must
    // still give false, which shows that an available default socket is not enough unless Wayland
    // is asked for.
    QLocalServer defaultCompositor;
    ASSERT_TRUE(defaultCompositor.listen(runtime.filePath("wayland-0")));
    // An ordinary file under a socket's name: it exists but accepts no connection, so a check for
    // existence alone would give the wrong answer.
    QFile stale(runtime.filePath("wayland-stale"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    const QString path = runtime.path();
    // A relative name needs XDG_RUNTIME_DIR, an absolute path works without it. The name of 200
    // letters exceeds what a Unix socket address can hold, and must count as unreachable.
    const struct {
        QProcessEnvironment environment;
        bool reachable;
    } cases[] = {
        {Environment({{"XDG_RUNTIME_DIR", path}, {"WAYLAND_DISPLAY", "wayland-test"}}), true},
        {Environment({{"XDG_RUNTIME_DIR", path},
                      {"WAYLAND_DISPLAY", "wayland-test"},
                      {"QT_QPA_PLATFORM", "wayland"}}),
         true},
        {Environment({{"WAYLAND_DISPLAY", runtime.filePath("wayland-test")}}), true},
        // libwayland's own default name, where the platform is asked for by name.
        {Environment({{"XDG_RUNTIME_DIR", path}, {"QT_QPA_PLATFORM", "wayland"}}), true},
        // Without a choice, an unnamed compositor is not the one Qt would take.
        {Environment({{"XDG_RUNTIME_DIR", path}}), false},
        {Environment({{"WAYLAND_DISPLAY", "wayland-test"}}), false},
        {Environment({{"XDG_RUNTIME_DIR", path}, {"WAYLAND_DISPLAY", "wayland-stale"}}), false},
        {Environment({{"XDG_RUNTIME_DIR", path}, {"WAYLAND_DISPLAY", "wayland-gone"}}), false},
        {Environment(
             {{"XDG_RUNTIME_DIR", path}, {"WAYLAND_DISPLAY", QString(200, QLatin1Char('w'))}}),
         false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsDisplayReachable(NoArguments, c.environment), c.reachable)
            << c.environment.toStringList().join(' ').toStdString();

    // The first case's environment gave true while the server listened. After closing it must give
    // false, so the answer has to come from a new attempt and not from a remembered one.
    compositor.close();
    EXPECT_FALSE(IsDisplayReachable(
        NoArguments,
        Environment({{"XDG_RUNTIME_DIR", path}, {"WAYLAND_DISPLAY", "wayland-test"}})));
}

} // namespace
