#include "app/DesktopIdentity.h"
#include "app/FileVersionInfo.h"

#include <QApplication>
#include <QIcon>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

const QString Program = QStringLiteral(HALDRIX_EXECUTABLE);

struct TRun {
    int status = -1;
    QString output;
};

// Runs the real program where no display can be reached: an answer that needed a window would
// make it fail instead of printing.
TRun RunProgram(const QStringList& Arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process.setProcessEnvironment(environment);
    process.start(Program, Arguments);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput())};
}

TEST(CommandLine, VersionPrintsTheExecutablesOwnVersionRecord) {
    TVSFixedFileInfo info{};
    ASSERT_TRUE(GetFixedFileInfo(Program, info));
    const QString expected = QStringLiteral("Haldrix %1.%2.%3.%4\n")
                                 .arg(info.dwFileVersionMS >> 16)
                                 .arg(info.dwFileVersionMS & 0xFFFF)
                                 .arg(info.dwFileVersionLS >> 16)
                                 .arg(info.dwFileVersionLS & 0xFFFF);
    for (const char* option : {"--version", "-v"}) {
        const TRun run = RunProgram({QString::fromLatin1(option)});
        EXPECT_EQ(run.status, 0) << option;
        EXPECT_EQ(run.output, expected) << option;
    }
}

TEST(CommandLine, HelpNamesBothOptionsAndStartsNoWindow) {
    for (const char* option : {"--help", "-h"}) {
        const TRun run = RunProgram({QStringLiteral("--unknown"), QString::fromLatin1(option)});
        EXPECT_EQ(run.status, 0) << option;
        EXPECT_TRUE(run.output.contains(QStringLiteral("--version"))) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(QStringLiteral("--help"))) << run.output.toStdString();
    }
}

TEST(DesktopIdentity, WindowsCarryTheDesktopEntryAndAnIconInEverySize) {
    ApplyDesktopIdentity();
    EXPECT_EQ(QGuiApplication::desktopFileName(), DesktopAppId);
    const QIcon icon = QApplication::windowIcon();
    ASSERT_FALSE(icon.isNull());
    for (int size : {16, 32, 48, 256})
        EXPECT_EQ(icon.pixmap(size, size).width(), size) << size;
}

} // namespace
