// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/Shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// Readable failures: gtest would show a QString as raw bytes.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

using namespace std::chrono_literals;

// A folder name that a shell would split, expand and run pieces of.
const QString HostileName = QStringLiteral("a b;c 'q' \"d\" $(touch pwned) `touch pwned` & | >x");

// Runs the real stand-in against fake programs and a fake xdg-open, which write the argument
// vector they received (NUL-separated), their working folder and their process id.
class ShellOpenTest : public ::testing::Test {
protected:
    // The fake folder goes in front of PATH, so its xdg-open is found before an installed one. The
    // rest of PATH stays, because the recorder scripts need mv.
    void SetUp() override {
        ASSERT_TRUE(FTemp.isValid());
        ASSERT_TRUE(QDir().mkpath(FakeBin()));
        FPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(FakeBin()) + ":" + FPath);
    }
    // Looks after each test for the file that the hostile names and parameters try to touch. PATH
    // belongs to the whole process, so it is put back for the tests that follow.
    void TearDown() override {
        qputenv("PATH", FPath);
        EXPECT_FALSE(QFile::exists(Dir("pwned"))) << "a shell interpreted an argument";
        EXPECT_FALSE(QFile::exists(QDir::current().filePath("pwned")));
    }

    QString Dir(const QString& name) const { return FTemp.filePath(name); }
    QString FakeBin() const { return Dir("bin"); }

    // The script records under `record` and then exits with `status`.
    QString WriteRecorder(const QString& path, const QString& record, int status = 0) {
        // The arguments go to a .tmp file that is renamed last, so once .args exists, .pwd and
        // .pid are complete as well. The record path stands inside single quotes in the script,
        // and so must not hold a quote.
        return WriteFile(path,
                         QStringLiteral("#!/bin/sh\n"
                                        "printf '%s\\0' \"$0\" \"$@\" > '%1.tmp'\n"
                                        "pwd -P > '%1.pwd'\n"
                                        "echo $$ > '%1.pid'\n"
                                        "mv '%1.tmp' '%1.args'\n"
                                        "exit %2\n")
                             .arg(record)
                             .arg(status),
                         0755);
    }
    // Replaces the earlier fake, so a test can change the exit status between calls. An old record
    // stays in place: a test that reads it more than once removes opener.args in between, or it
    // would get the first call's arguments again.
    void FakeOpener(int status) { WriteRecorder(FakeBin() + "/xdg-open", Dir("opener"), status); }

    // chmod gives the exact mode, which the umask could otherwise cut down. The file is closed
    // before its path is returned, since Linux refuses to execute a file that is open for writing.
    static QString WriteFile(const QString& path, const QString& text, mode_t mode) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(text.toUtf8());
        file.close();
        EXPECT_EQ(chmod(QFile::encodeName(path).constData(), mode), 0);
        return path;
    }

    // Waits until the recorder has finished writing; empty if it never ran.
    static QStringList ReceivedArguments(const QString& record) {
        if (!WaitFor([&] { return QFile::exists(record + ".args"); }))
            return {};
        QFile file(record + ".args");
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QStringList arguments;
        // Each argument ends in a NUL, so "tool\0one\0" splits into "tool", "one" and an empty
        // piece. An argument that is itself empty would still show as an entry of its own.
        for (const QByteArray& argument : file.readAll().split('\0'))
            arguments << QFile::decodeName(argument);
        arguments.removeLast(); // after the final terminator
        return arguments;
    }
    static QString ReadLine(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed()
                                              : QString();
    }
    // Polls every 10 ms for up to 20 seconds. The condition is tested before the deadline, so one
    // that comes true during the last sleep still counts.
    template <typename Condition> static bool WaitFor(Condition done) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

private:
    QTemporaryDir FTemp;
    QByteArray FPath;
};

TEST_F(ShellOpenTest, ProgramGetsItsParametersAsSeparateArgumentsInItsWorkingFolder) {
    ASSERT_TRUE(QDir().mkpath(Dir(HostileName)));
    ASSERT_TRUE(QDir().mkpath(Dir("work " + HostileName)));
    const QString program = WriteRecorder(Dir(HostileName + "/tool"), Dir("run"));
    // The quotes group words and then vanish, as on a command line, but $HOME and the lone
    // semicolon must arrive as typed, because no shell takes part.
    const QString params =
        QStringLiteral(R"(one "two words" "a;b $(touch pwned) `touch pwned` | x" $HOME ;)");

    // As with ShellExecute on Windows, a result above 32 means success and a lower one is an error
    // code.
    EXPECT_GT(ShellOpen(program, params, Dir("work " + HostileName), SW_SHOWNORMAL), 32);

    const QStringList expected{program, "one", "two words", "a;b $(touch pwned) `touch pwned` | x",
                               "$HOME", ";"};
    EXPECT_EQ(ReceivedArguments(Dir("run")), expected);
    // pwd -P prints the path with its links resolved, so the expected one is made canonical too;
    // the temporary folder may lie behind a link.
    EXPECT_EQ(ReadLine(Dir("run.pwd")), QFileInfo(Dir("work " + HostileName)).canonicalFilePath());
}

TEST_F(ShellOpenTest, ProgramWithoutParametersGetsNoArgumentAndKeepsOurFolderWithoutWorkDir) {
    const QString program = WriteRecorder(Dir("tool"), Dir("run"));
    EXPECT_GT(ShellOpen(program, std::nullopt, "", SW_SHOWNORMAL), 32);
    EXPECT_EQ(ReceivedArguments(Dir("run")), QStringList{program});
    EXPECT_EQ(ReadLine(Dir("run.pwd")), QDir::current().canonicalPath());
}

TEST_F(ShellOpenTest, FailedStartsGiveTheShellsResultCodes) {
    WriteFile(Dir("plain"), "", 0644);
    // A script whose interpreter fails is itself present and executable, so the code has to come
    // from the interpreter: a missing one gives 2, one without execute permission 5, one that is
    // no program 11.
    WriteFile(Dir("no interpreter"), "#!" + Dir("missing/sh") + "\n", 0755);
    WriteFile(Dir("interpreter"), "", 0644);
    WriteFile(Dir("denied interpreter"), "#!" + Dir("interpreter") + "\n", 0755);
    WriteFile(Dir("garbage"), "\x01\x02 not a program\n", 0755);
    WriteFile(Dir("garbage interpreter"), "#!" + Dir("garbage") + "\n", 0755);
    WriteRecorder(Dir("tool"), Dir("ran"));
    ASSERT_TRUE(QFile::link(Dir("tool"), Dir("tool link")));
    ASSERT_TRUE(QFile::link(Dir("missing"), Dir("dangling")));
    ASSERT_TRUE(QFile::link(Dir("loop"), Dir("loop")));
    // The opener would report success if it were asked, so the error codes below also show that
    // these cases do not fall through to it.
    FakeOpener(0);
    // The codes are ShellExecute's: 2 file not found, 3 path not found, 5 access denied, 11 bad
    // program format. A file used as a folder, as in plain/child, is a bad path; so are a link to
    // itself and a name of 256 characters, one above the usual limit. Garbage with a missing
    // working folder gives 3, so the folder counts before the content.
    const struct {
        QString file;
        QString workDir;
        int code;
    } cases[] = {
        {Dir("missing"), "", 2},
        {"", "", 2},
        {Dir("plain/child"), "", 3},
        {Dir("no interpreter"), "", 2},
        {Dir("denied interpreter"), "", 5},
        {Dir("garbage interpreter"), "", 11},
        {Dir("garbage"), Dir("missing/"), 3},
        {Dir("tool link/"), "", 3},
        {Dir("dangling"), "", 2},
        {Dir("dangling/"), "", 2},
        {Dir("loop"), "", 3},
        {Dir(QString(256, QChar('n'))), "", 3},
        {Dir(QString(300, QChar('n'))) + "/tool", "", 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShellOpen(c.file, std::nullopt, c.workDir, SW_SHOWNORMAL), c.code)
            << c.file.toStdString() << " in " << c.workDir.toStdString();
    EXPECT_FALSE(QFile::exists(Dir("opener.args"))) << "xdg-open was asked";
    EXPECT_FALSE(QFile::exists(Dir("ran.args"))) << "a program ran";
}

TEST_F(ShellOpenTest, EverythingButAProgramGoesToXdgOpenAsOneArgument) {
    ASSERT_TRUE(QDir().mkpath(Dir(HostileName)));
    const QString document = WriteFile(Dir(HostileName + "/notes.txt"), "text", 0644);
    const QString cases[] = {
        document,
        Dir(HostileName) + "/",
        "https://example.invalid/?q=\"a b\";$(touch pwned)&x=`touch pwned`",
        "--help",
    };
    // A document called --help would be read as an option by xdg-open, so it gets ./ in front; the
    // others arrive unchanged.
    const QString received[] = {cases[0], cases[1], cases[2], "./--help"};
    for (int i = 0; i < 4; ++i) {
        FakeOpener(0);
        EXPECT_GT(ShellOpen(cases[i], "ignored parameters", Dir(HostileName), SW_SHOWNORMAL), 32);
        EXPECT_EQ(ReceivedArguments(Dir("opener")),
                  QStringList({FakeBin() + "/xdg-open", received[i]}));
        QFile::remove(Dir("opener.args"));
    }
}

TEST_F(ShellOpenTest, XdgOpenExitStatusBecomesTheResultCode) {
    const struct {
        int status;
        // Status 3, a missing tool, becomes 31, no association; a status that xdg-open does not
        // define, such as 9, counts like 4, a failed action.
        int code;
    } cases[] = {{1, 1}, {2, 2}, {3, 31}, {4, 4}, {9, 4}};
    for (const auto& c : cases) {
        FakeOpener(c.status);
        EXPECT_EQ(ShellOpen("https://example.invalid/", std::nullopt, "", SW_SHOW), c.code)
            << "exit status " << c.status;
    }
}

TEST_F(ShellOpenTest, WithoutXdgOpenNothingIsAssociated) {
    qputenv("PATH", QFile::encodeName(FakeBin()));
    EXPECT_EQ(ShellOpen("https://example.invalid/", std::nullopt, "", SW_SHOW), 31);
}

TEST_F(ShellOpenTest, XdgOpenStillRunningAfterAFewSecondsCountsAsAccepted) {
    // The script would end in status 4 after 5 seconds, so a success shows that ShellOpen stopped
    // waiting before that. Its output goes to /dev/null, so the sleeping script does not hold the
    // test's output open.
    WriteFile(FakeBin() + "/xdg-open", "#!/bin/sh\nexec >/dev/null 2>&1\nsleep 5\nexit 4\n", 0755);
    EXPECT_GT(ShellOpen("https://example.invalid/", std::nullopt, "", SW_SHOW), 32);
}

TEST_F(ShellOpenTest, FinishedProgramsLeaveNoZombie) {
    const QString program = WriteRecorder(Dir("tool"), Dir("run"));
    FakeOpener(0);
    ASSERT_GT(ShellOpen(program, std::nullopt, "", SW_SHOWNORMAL), 32);
    ASSERT_GT(ShellOpen("https://example.invalid/", std::nullopt, "", SW_SHOW), 32);
    for (const QString& record : {Dir("run"), Dir("opener")}) {
        ASSERT_FALSE(ReceivedArguments(record).isEmpty());
        // A finished child keeps its /proc entry until it is reaped, so the entry's going away is
        // the proof. The pid is ready to read because the recorder writes it before .args appears.
        const QString process = "/proc/" + ReadLine(record + ".pid");
        EXPECT_TRUE(WaitFor([&] { return !QFileInfo::exists(process); }))
            << process.toStdString() << " was never reaped";
    }
}

// A bare name of ours, set apart from whatever the machine has installed.
const QString BareProgram = QStringLiteral("haldrix-test-monitor");

TEST_F(ShellOpenTest, OnlyProgramsRunAndEverythingElseIsOpened) {
    // To run, a file needs three things: execute permission, a name that is not a document's, and
    // content that can be started. notes.txt holds a working script with mode 0755 and is still
    // opened; the garbage file fails on its content, the non-executable tool on its mode.
    const struct {
        const char* name;
        bool isScript;
        QByteArray content;
        mode_t mode;
        bool runs;
    } cases[] = {
        {"tool", true, {}, 0755, true},
        {"tool.sh", true, {}, 0755, true},
        {"run.py", true, {}, 0755, true},
        {"App.AppImage", true, {}, 0755, true},
        {"notes.txt", true, {}, 0755, false},
        {"page.html", true, {}, 0755, false},
        {"tool not executable", true, {}, 0644, false},
        {"manual.pdf", false, "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", 0755, false},
        {"photo.jpg", false, "\xFF\xD8\xFF\xE0", 0755, false},
        {"garbage", false, "\x01\x02 not a program\n", 0755, false},
        {"empty", false, "", 0755, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Dir(c.name);
        if (c.isScript)
            WriteRecorder(path, Dir("ran"));
        else
            WriteFile(path, QString::fromLatin1(c.content), 0755);
        ASSERT_EQ(chmod(QFile::encodeName(path).constData(), c.mode), 0);
        FakeOpener(0);
        EXPECT_GT(ShellOpen(path, std::nullopt, "", SW_SHOWNORMAL), 32);
        if (c.runs) {
            EXPECT_EQ(ReceivedArguments(Dir("ran")), QStringList{path});
            EXPECT_FALSE(QFile::exists(Dir("opener.args")));
        } else {
            EXPECT_EQ(ReceivedArguments(Dir("opener")),
                      QStringList({FakeBin() + "/xdg-open", path}));
            EXPECT_FALSE(QFile::exists(Dir("ran.args"))) << "a document was run";
        }
        QFile::remove(Dir("ran.args"));
        QFile::remove(Dir("opener.args"));
    }
}

TEST_F(ShellOpenTest, AnElfImageRunsUnlessItsNameMakesItADocument) {
    // touch creates the file it is given as a parameter, so the .mark file shows that the copied
    // program ran and got its parameter.
    const QString touch = QStandardPaths::findExecutable("touch");
    if (touch.isEmpty())
        GTEST_SKIP() << "no touch program to copy";
    for (const char* name : {"make-mark", "make-mark.pdf"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(QFile::copy(touch, Dir(name)));
        ASSERT_EQ(chmod(QFile::encodeName(Dir(name)).constData(), 0755), 0);
        FakeOpener(0);
        EXPECT_GT(ShellOpen(Dir(name), Dir(QString(name) + ".mark"), "", SW_SHOWNORMAL), 32);
    }
    EXPECT_TRUE(WaitFor([&] { return QFile::exists(Dir("make-mark.mark")); }));
    EXPECT_EQ(ReceivedArguments(Dir("opener")),
              QStringList({FakeBin() + "/xdg-open", Dir("make-mark.pdf")}));
    EXPECT_FALSE(QFile::exists(Dir("make-mark.pdf.mark")));
}

TEST_F(ShellOpenTest, ARelativePathIsMadeAbsoluteFromOurCurrentFolder) {
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir().mkpath(Dir("docs")));
    ASSERT_TRUE(QDir::setCurrent(Dir("")));
    WriteFile(Dir("docs/a b.pdf"), "%PDF-1.4\n", 0644);
    WriteFile(Dir("notes.txt"), "text", 0644);
    WriteRecorder(Dir("local-tool"), Dir("ran"));
    // The working folder takes no part in finding the document: "docs/a b.pdf" with the working
    // folder "docs/" means docs/a b.pdf, not docs/docs/a b.pdf.
    const struct {
        QString given;
        QString workDir;
        QString document;
    } cases[] = {
        {"docs/a b.pdf", "docs/", Dir("docs/a b.pdf")},
        {"./docs/../notes.txt", "", Dir("notes.txt")},
        {"notes.txt", "", Dir("notes.txt")},
        // A bare name runs only from PATH, as in the shell; here it is a file to open.
        {"local-tool", "", Dir("local-tool")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        FakeOpener(0);
        EXPECT_GT(ShellOpen(c.given, std::nullopt, c.workDir, SW_SHOWNORMAL), 32);
        const QStringList received = ReceivedArguments(Dir("opener"));
        ASSERT_EQ(received.size(), 2);
        EXPECT_TRUE(QDir::isAbsolutePath(received[1])) << received[1].toStdString();
        EXPECT_EQ(QFileInfo(received[1]).canonicalFilePath(),
                  QFileInfo(c.document).canonicalFilePath());
        QFile::remove(Dir("opener.args"));
    }
    EXPECT_FALSE(QFile::exists(Dir("ran.args")));
    // Put back before the fixture deletes the temporary folder, or the process would be left in a
    // folder that no longer exists.
    QDir::setCurrent(before);
}

TEST_F(ShellOpenTest, ABareNameIsLookedUpOnPathBeforeAnythingIsOpened) {
    WriteRecorder(FakeBin() + "/" + BareProgram, Dir("ran"));
    FakeOpener(0);
    EXPECT_GT(ShellOpen(BareProgram, R"(--tab "a b" ;)", "", SW_SHOWNORMAL), 32);
    // The program sees its full path in the PATH folder as $0, not the bare name it was called by.
    EXPECT_EQ(ReceivedArguments(Dir("ran")),
              QStringList({FakeBin() + "/" + BareProgram, "--tab", "a b", ";"}));
    EXPECT_FALSE(QFile::exists(Dir("opener.args")));

    // Not on PATH and not a file here: only the opener can tell what it is.
    for (const QString& name : {QString("haldrix-no-such-program"), QString("$(touch pwned)"),
                                QString("a;b|c&d `touch pwned`")}) {
        FakeOpener(0);
        EXPECT_GT(ShellOpen(name, std::nullopt, "", SW_SHOWNORMAL), 32);
        EXPECT_EQ(ReceivedArguments(Dir("opener")), QStringList({FakeBin() + "/xdg-open", name}));
        QFile::remove(Dir("opener.args"));
    }
}

TEST_F(ShellOpenTest, ANameThatIsNotUtf8IsRefusedRatherThanTakenForAnother) {
    // A QString cannot hold the lone byte 0xFF, so the raw name shows as "tool" plus U+FFFD. A
    // second, runnable file really has that name. What is shown could mean either file, so the
    // answer is 2 and neither is started.
    const QString shown = Dir(QStringLiteral("tool\uFFFD"));
    const QByteArray raw = QFile::encodeName(Dir("tool")) + "\xFF";
    WriteRecorder(shown, Dir("literal"));
    QFile::copy(shown, Dir("copy"));
    // QFile cannot write the raw name, so the copy gets a plain one first and rename gives it the
    // bytes.
    ASSERT_EQ(rename(QFile::encodeName(Dir("copy")).constData(), raw.constData()), 0);
    FakeOpener(0);
    EXPECT_EQ(ShellOpen(shown, std::nullopt, "", SW_SHOWNORMAL), 2);
    EXPECT_EQ(ShellOpen(shown + "/", std::nullopt, "", SW_SHOWNORMAL), 2);
    // An absent record proves little right after the call; the pause gives a program started by
    // mistake time to leave one.
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(QFile::exists(Dir("literal.args")));
    EXPECT_FALSE(QFile::exists(Dir("opener.args")));
    unlink(raw.constData());
}

TEST_F(ShellOpenTest, HostileNamesArriveWholeWhetherRunOrOpened) {
    const QStringList names = {"a b",
                               "it's \"quoted\"",
                               "$(touch pwned)",
                               "`touch pwned`",
                               "a;b",
                               "a|b",
                               "a&b",
                               "line\nbreak",
                               "-x",
                               "--help",
                               "100% sure",
                               "%s%u",
                               QString(200, QChar('n'))};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        // The name is only the path of the script; the text inside mentions just the record "ran",
        // so quotes and percent signs in a name cannot break the script.
        WriteRecorder(Dir(name), Dir("ran"));
        EXPECT_GT(ShellOpen(Dir(name), std::nullopt, Dir(""), SW_SHOWNORMAL), 32);
        EXPECT_EQ(ReceivedArguments(Dir("ran")), QStringList{Dir(name)});
        QFile::remove(Dir("ran.args"));

        WriteFile(Dir(name + ".txt"), "text", 0755);
        FakeOpener(0);
        EXPECT_GT(ShellOpen(Dir(name + ".txt"), "x", Dir(""), SW_SHOWNORMAL), 32);
        EXPECT_EQ(ReceivedArguments(Dir("opener")),
                  QStringList({FakeBin() + "/xdg-open", Dir(name + ".txt")}));
        QFile::remove(Dir("opener.args"));
    }
}

} // namespace
