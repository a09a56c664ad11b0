// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLine.h"
#include "app/DesktopIdentity.h"
#include "app/FileVersionInfo.h"
#include "cli/RunCommandLine.h"

#include <QApplication>
#include <QIcon>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// The path comes from the build as a string literal, so these tests run the program that was built
// and not one found on the search path.
const QString Program = QStringLiteral(HALDRIX_EXECUTABLE);

struct TRun {
    // Stays -1 when the program did not start, ran out of time or crashed, so it cannot be taken
    // for the 0 the tests expect.
    int status = -1;
    // Standard output alone. What the program prints on its error output is not in here.
    QString output;
};

// Runs the real program where no display can be reached: an answer that needed a window would
// make it fail instead of printing.
TRun RunProgram(const QStringList& Arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Asking for xcb by name keeps Qt from choosing a platform that needs no display, which would
    // let a window start unnoticed.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process.setProcessEnvironment(environment);
    process.start(Program, Arguments);
    // Also false when the program could not be started, not only after the ten seconds.
    if (!process.waitForFinished(10000)) {
        process.kill();
        // Waits for the killed process to end before the QProcess object is destroyed. Output
        // printed before the time ran out is dropped.
        process.waitForFinished();
        return {};
    }
    // An exit code has a meaning only after a normal exit, so a crash is reported as -1.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput())};
}

TEST(CommandLine, VersionPrintsTheExecutablesOwnVersionRecordAndItsLicence) {
    // The expected text is built from the version record in the executable, so a new version
    // number needs no change here.
    TVSFixedFileInfo info{};
    ASSERT_TRUE(GetFixedFileInfo(Program, info));
    // Each 32-bit half holds two numbers of 16 bits, the first in the upper bits. A
    // dwFileVersionMS of 0x00010002 gives "1.2" for the first two places.
    const QString expected = QStringLiteral("Haldrix %1.%2.%3.%4")
                                 .arg(info.dwFileVersionMS >> 16)
                                 .arg(info.dwFileVersionMS & 0xFFFF)
                                 .arg(info.dwFileVersionLS >> 16)
                                 .arg(info.dwFileVersionLS & 0xFFFF);
    for (const char* option : {"--version", "-v"}) {
        const TRun run = RunProgram({QString::fromLatin1(option)});
        EXPECT_EQ(run.status, 0) << option;
        // Splitting at newlines lets the licence be checked as one whole line and the version as
        // exactly the first line, with nothing printed ahead of it.
        const QStringList lines = run.output.split(QLatin1Char('\n'));
        EXPECT_EQ(lines.value(0), expected) << option;
        EXPECT_TRUE(
            lines.contains(QStringLiteral("License GPL-3.0-or-later: GNU GPL version 3 or "
                                          "later <https://www.gnu.org/licenses/gpl-3.0.html>")))
            << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(QStringLiteral("There is NO WARRANTY")))
            << run.output.toStdString();
        EXPECT_TRUE(run.output.endsWith(QLatin1Char('\n'))) << option;
    }
}

TEST(CommandLine, HelpNamesBothOptionsAndStartsNoWindow) {
    for (const char* option : {"--help", "-h"}) {
        // The unknown option comes first on purpose: a request for help has to win over the usage
        // error it would otherwise cause, and still end with 0.
        const TRun run = RunProgram({QStringLiteral("--unknown"), QString::fromLatin1(option)});
        EXPECT_EQ(run.status, 0) << option;
        EXPECT_TRUE(run.output.contains(QStringLiteral("--version"))) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(QStringLiteral("--help"))) << run.output.toStdString();
    }
}

TEST(CommandLine, HelpListsEveryModeEveryOptionAndWhatItAllows) {
    const TRun run = RunProgram({QStringLiteral("--help")});
    ASSERT_EQ(run.status, 0);
    // Fixed fragments of the help: modes, options with their argument names, ranges, list and
    // duration forms and exit codes. Rewording the help means changing them here too.
    for (const char* text : {"haldrix --cycle",
                             "haldrix --load LIST",
                             "--kind K",
                             "--seconds N",
                             "--rounds N",
                             "--cores LIST",
                             "--stop-on-error",
                             "--report FILE",
                             "--drill-error CORE",
                             "--for DURATION",
                             "1 to 86400",
                             "1 to 1000",
                             "1,3,5-8",
                             "90, 90s, 10m, 1h30m or 1.5h",
                             "Ctrl+C",
                             "0 every tested core passed",
                             "1 a wrong result",
                             "2 bad usage",
                             "3 the run could not start",
                             "haldrix --summarize DIR",
                             "--metrics FILE",
                             "--budget DURATION",
                             "--format text|json",
                             "--format text|csv",
                             "--seed HEX"})
        EXPECT_TRUE(run.output.contains(QString::fromLatin1(text))) << text;
    // Matched as whole words, because a plain search for "int" would already succeed inside a word
    // such as "print".
    for (const char* kind :
         {"spin", "int", "sse2", "neon", "avx2", "avx512", "fft", "zstd", "crypto"})
        EXPECT_TRUE(run.output.contains(
            QRegularExpression(QStringLiteral("\\b%1\\b").arg(QString::fromLatin1(kind)))))
            << kind;
}

TEST(CommandLine, HelpOpensWithTheUsageOfEveryMode) {
    const TRun run = RunProgram({QStringLiteral("--help")});
    ASSERT_EQ(run.status, 0);
    // The synopsis comes from the same function the program is expected to print, so the order and
    // the line breaks around it are what this checks.
    EXPECT_TRUE(run.output.startsWith(QStringLiteral("Usage: haldrix [options]\n") +
                                      RunCommandLineSynopsis() + QLatin1Char('\n')))
        << run.output.toStdString();
}

// An option that the help names but the command line does not know would send a user astray.
TEST(CommandLine, EveryRunOptionTheHelpNamesIsKnown) {
    // Taken from the function directly, without starting the program, so the options are gathered
    // from the text as it stands.
    const QString help = RunCommandLineHelp();
    const QStringList kinds = {QStringLiteral("spin")};
    QStringList named;
    // Matches two dashes and then lower-case letters or dashes, so "--drill-error CORE" yields
    // "--drill-error" without its argument.
    QRegularExpressionMatchIterator options =
        QRegularExpression(QStringLiteral("--[a-z-]+")).globalMatch(help);
    while (options.hasNext())
        named << options.next().captured();
    named.removeDuplicates();
    // If the pattern found nothing, the loop below would pass without checking anything. The lower
    // bound rules that out.
    EXPECT_GE(named.size(), 10);
    for (const QString& option : named) {
        // Each option is tried behind both modes and without a value. A complaint about the
        // missing value or about the wrong mode is acceptable, only "not an option" counts as a
        // failure.
        for (const QStringList& mode : {QStringList{"--cycle"}, QStringList{"--load", "1"}}) {
            const auto parsed =
                ParseRunCommandLine(QStringList{"haldrix"} + mode + QStringList{option}, 1, kinds);
            // Null when the parse gave something other than a usage error, which is fine here.
            const auto* error = std::get_if<TUsageError>(&parsed);
            // The streamed text is evaluated only when the check fails, and it fails only with a
            // non-null error, so the dereference there does not meet a null pointer.
            EXPECT_FALSE(error != nullptr && error->Message.contains("not an option"))
                << option.toStdString() << ": " << error->Message.toStdString();
        }
    }
}

TEST(CommandLine, WithoutADisplayOneLineNamesBothModes) {
    const QString line = NoDisplayLine();
    // Checked without a trailing newline, so whoever prints the line has to add one.
    EXPECT_FALSE(line.contains(QLatin1Char('\n')));
    EXPECT_TRUE(line.contains(QStringLiteral("--cycle")));
    EXPECT_TRUE(line.contains(QStringLiteral("--load")));
}

TEST(DesktopIdentity, WindowsCarryTheDesktopEntryAndAnIconInEverySize) {
    // Changes application-wide Qt settings and does not put them back, so later tests in the same
    // process see them.
    ApplyDesktopIdentity();
    EXPECT_EQ(QGuiApplication::desktopFileName(), DesktopAppId);
    ApplyWindowIcon();
    const QIcon icon = QApplication::windowIcon();
    ASSERT_FALSE(icon.isNull());
    // QIcon does not enlarge a bitmap: asked for 256 with nothing above 48 it returns 48. An equal
    // width therefore shows that an image at least that large is present.
    for (int size : {16, 32, 48, 256})
        EXPECT_EQ(icon.pixmap(size, size).width(), size) << size;
}

} // namespace
