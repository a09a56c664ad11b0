// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ShellExecution.h"
#include "platform/ui/Application.h"
#include "support/MessageBoxRecorder.h"
#include "support/RawNames.h"
#include "support/ShellRecorder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

// gtest uses this for the elements of lists and optionals as well, so a failed comparison of box
// texts or parameters shows readable text.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

class ShellExecution : public ::testing::Test {
protected:
    void SetUp() override {
        Application::SetTitle("Haldrix");
        ASSERT_TRUE(Temp.isValid());
    }
    // Creates an empty file, whose folder must already exist. The check is an EXPECT because
    // ASSERT macros work only in functions that return void.
    QString MakeFile(const QString& name) {
        QFile file(Temp.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return file.fileName();
    }
    // Comparing the whole list checks the number of boxes and their texts in one step.
    QStringList BoxTexts() const {
        QStringList texts;
        for (const auto& box : boxes.Boxes)
            texts << box.Text;
        return texts;
    }

    QTemporaryDir Temp;
    MessageBoxRecorder boxes;
    ShellRecorder shell;
};

TEST_F(ShellExecution, RefusalIsExplainedByItsResultCode) {
    // Results up to 32 are refusals, as with the Windows call of this name. Known codes have their
    // own sentence, and the others fall back to "ShellExecute error" with the number. Code 2 alone
    // also names the file, joined directly to the sentence without a blank.
    const struct {
        int code;
        const char* message;
    } cases[] = {
        {0, "The operating system is out of memory or resources."},
        {2, "Exe file not found!/opt/my tools/run me"},
        {3, "Path not found!"},
        {5, "The operating system denied access! Do you have admin rights?"},
        {8, "Out of memory!"},
        {12, "Application was designed for a different operating system."},
        {13, "Application was designed for MS-DOS 4.0"},
        {15, "Attempt to load a real-mode program."},
        {16, "Attempt to load a second instance of an application with non-readonly data "
             "segments."},
        {19, "Attempt to load a compressed application file."},
        {20, "Dynamic-link library (DLL) file failure."},
        {26, "A sharing violation occurred!"},
        {27, "The file name association is incomplete or invalid!"},
        {28, "The DDE transaction could not be completed because the request timed out!"},
        {29, "The DDE transaction failed!"},
        {30, "The DDE transaction could not be completed because other DDE transactions were "
             "being processed!"},
        {31, "There is no application associated with the given file name extension!"},
        {32, "The specified DLL was not found!"},
        {1, "ShellExecute error 1"},
        {4, "ShellExecute error 4"},
        {6, "ShellExecute error 6"},
        {7, "ShellExecute error 7"},
        {9, "ShellExecute error 9"},
        {10, "ShellExecute error 10"},
        {11, "ShellExecute error 11"},
        {14, "ShellExecute error 14"},
        {17, "ShellExecute error 17"},
        {18, "ShellExecute error 18"},
        {21, "ShellExecute error 21"},
        {25, "ShellExecute error 25"},
    };
    for (const auto& c : cases) {
        boxes.Boxes.clear();
        // The code is what the recorded shell will answer to the next call; nothing is really
        // started.
        shell.OpenResult = c.code;
        EXPECT_FALSE(ExecuteShell("/opt/my tools/run me", "", true, SW_SHOWNORMAL)) << c.code;
        ASSERT_EQ(boxes.Boxes.size(), 1u) << c.code;
        EXPECT_EQ(boxes.Boxes[0].Text, c.message);
        EXPECT_EQ(boxes.Boxes[0].Title, "Haldrix - Error");
    }
}

TEST_F(ShellExecution, AcceptedRequestOrSilentRefusalShowsNothing) {
    // The border lies between 32 and 33: 33 is the first accepted result. With showErrors off, a
    // refusal is visible only in the return value, for known codes such as 2 and for unnamed ones
    // such as 7.
    const struct {
        int result;
        bool showErrors;
        bool accepted;
    } cases[] = {{33, true, true},
                 {42, true, true},
                 {2, false, false},
                 {7, false, false},
                 {32, false, false}};
    for (const auto& c : cases) {
        shell.OpenResult = c.result;
        EXPECT_EQ(ExecuteShell("/usr/bin/tool", "", c.showErrors, SW_SHOWNORMAL), c.accepted)
            << c.result;
    }
    EXPECT_TRUE(boxes.Boxes.empty());
}

TEST_F(ShellExecution, ShellGetsTheFileItsFolderAndParametersOnlyWhenThereAreAny) {
    ExecuteShell("/opt/my tools/run me", "", true, SW_SHOWNORMAL);
    ExecuteShell("/opt/my tools/run me", "-x \"a b\"", true, SW_SHOW);
    // The address contains slashes like a path, yet no working folder may be derived from it.
    ExecuteShell("https://example.invalid/a/b", "", true, SW_SHOWNORMAL);
    ExecuteShell("", "", false, SW_SHOWNORMAL);
    ASSERT_EQ(shell.Opens.size(), 4u);
    EXPECT_EQ(shell.Opens[0].File, "/opt/my tools/run me");
    // Missing parameters are passed as no value at all, which differs from an empty text;
    // std::nullopt compares unequal to an optional holding "".
    EXPECT_EQ(shell.Opens[0].Params, std::nullopt) << "an empty parameter text was passed";
    EXPECT_EQ(shell.Opens[0].WorkDir, "/opt/my tools/");
    EXPECT_EQ(shell.Opens[0].ShowCmd, SW_SHOWNORMAL);
    // The parameters arrive as one text with their quotes, neither split nor quoted again.
    EXPECT_EQ(shell.Opens[1].Params, std::optional<QString>("-x \"a b\""));
    EXPECT_EQ(shell.Opens[1].ShowCmd, SW_SHOW);
    EXPECT_EQ(shell.Opens[2].File, "https://example.invalid/a/b");
    EXPECT_EQ(shell.Opens[2].WorkDir, "") << "an address has no working folder";
    EXPECT_EQ(shell.Opens[3].WorkDir, "");
}

TEST_F(ShellExecution, ExecuteUrlEncodesQuotesAndAlwaysExplainsARefusal) {
    // Each double quote becomes %22 and the rest stays as it is, so the empty pair after "r="
    // turns into %22%22.
    ExecuteUrl(R"(https://example.invalid/?q=a"b"&r="")");
    shell.OpenResult = 2;
    // ExecuteUrl takes no argument to silence errors, so the refusal with code 2 opens a box, and
    // that box shows the encoded address.
    ExecuteUrl("a\"b");
    ASSERT_EQ(shell.Opens.size(), 2u);
    EXPECT_EQ(shell.Opens[0].File, "https://example.invalid/?q=a%22b%22&r=%22%22");
    EXPECT_EQ(shell.Opens[0].Params, std::nullopt);
    EXPECT_EQ(shell.Opens[0].ShowCmd, SW_SHOWNORMAL);
    EXPECT_EQ(shell.Opens[1].File, "a%22b");
    EXPECT_EQ(BoxTexts(), QStringList{"Exe file not found!a%22b"});
}

TEST_F(ShellExecution, ExploreFolderOpensOnlyAnExistingFolderAndIgnoresARefusal) {
    // The folder is checked before the shell is asked. A missing one gives a box and no request.
    ExploreFolder(Temp.filePath("missing") + "/");
    EXPECT_TRUE(shell.Opens.empty()) << "the shell was asked for a missing folder";
    EXPECT_EQ(boxes.Boxes.size(), 1u) << "the folder check did not report";

    boxes.Boxes.clear();
    // Once the folder exists, a refusal by the shell is not reported: the request is recorded, but
    // no box appears.
    shell.OpenResult = 2;
    const QString folder = Temp.path() + "/";
    ExploreFolder(folder);
    ASSERT_EQ(shell.Opens.size(), 1u);
    EXPECT_EQ(shell.Opens[0].File, folder);
    EXPECT_EQ(shell.Opens[0].Params, std::nullopt);
    EXPECT_EQ(shell.Opens[0].WorkDir, "");
    EXPECT_EQ(shell.Opens[0].ShowCmd, SW_SHOW);
    EXPECT_TRUE(boxes.Boxes.empty());
}

TEST_F(ShellExecution, SelectFileInExplorerOnAMissingPathFailsSilently) {
    // Unlike ExploreFolder, this function reports a missing path only by returning false, and an
    // empty path is treated the same way.
    EXPECT_FALSE(SelectFileInExplorer(Temp.filePath("missing.txt")));
    EXPECT_FALSE(SelectFileInExplorer(""));
    EXPECT_TRUE(shell.ShownItems.empty());
    EXPECT_TRUE(shell.Opens.empty());
    EXPECT_TRUE(boxes.Boxes.empty());
}

TEST_F(ShellExecution, SelectFileInExplorerFallsBackToTheFolderWhenTheFileManagerDeclines) {
    const QString file = MakeFile("report 1.txt");
    // The first row would be refused by the shell, but the file manager accepts, so the shell is
    // not asked. In the other two the file manager declines, the folder is opened once instead,
    // and the result of that request decides: 42 gives true, 2 gives false.
    const struct {
        bool fileManagerAccepts;
        int openResult;
        bool shown;
        size_t folderOpens;
    } cases[] = {{true, 2, true, 0}, {false, 42, true, 1}, {false, 2, false, 1}};
    for (const auto& c : cases) {
        shell.Opens.clear();
        shell.ShownItems.clear();
        shell.ShowItemAccepted = c.fileManagerAccepts;
        shell.OpenResult = c.openResult;
        EXPECT_EQ(SelectFileInExplorer(file), c.shown);
        // The file manager is asked first in all three rows, including those where it declines.
        EXPECT_EQ(shell.ShownItems, std::vector<QString>{file});
        ASSERT_EQ(shell.Opens.size(), c.folderOpens);
        if (c.folderOpens > 0) {
            // QDir compares the folders themselves, so a closing delimiter in the recorded text
            // does not matter.
            EXPECT_EQ(QDir(shell.Opens[0].File), QDir(Temp.path()));
        }
    }
    EXPECT_TRUE(boxes.Boxes.empty());
}

// Names that a shell would split, expand or run, or that an option parser would take.
const QStringList HostileNames = {
    "a b", "it's \"quoted\"", "$(touch pwned)", "`touch pwned`", "a;b", "a|b", "a&b", "line\nbreak",
    "-rf", "--help",          "100% %s %u",     "*?[",
};

TEST_F(ShellExecution, HostileTextsReachTheShellWholeAndRefusalsNameThemWhole) {
    for (const QString& name : HostileNames) {
        SCOPED_TRACE(name.toStdString());
        // The name serves as folder and as file, so the working folder is tested with it too.
        // Nothing is created on disk, as ExecuteShell hands the path on without needing the file.
        const QString file = Temp.filePath(name + "/" + name);
        const QString params = name + " \"" + name + "\"";
        shell.Opens.clear();
        boxes.Boxes.clear();
        // An accepted and a refused call follow each other with the same texts. Both must reach
        // the shell unchanged, and only the second may leave a box.
        shell.OpenResult = 42;
        EXPECT_TRUE(ExecuteShell(file, params, true, SW_SHOWNORMAL));
        shell.OpenResult = 2;
        EXPECT_FALSE(ExecuteShell(file, params, true, SW_SHOWNORMAL));
        ASSERT_EQ(shell.Opens.size(), 2u);
        for (const auto& open : shell.Opens) {
            EXPECT_EQ(open.File, file);
            EXPECT_EQ(open.Params, std::optional<QString>(params));
            EXPECT_EQ(open.WorkDir, Temp.filePath(name) + "/");
        }
        EXPECT_EQ(BoxTexts(), QStringList{"Exe file not found!" + file});
    }
}

TEST_F(ShellExecution, HostileFoldersAndFilesAreShownWhole) {
    for (const QString& name : HostileNames) {
        SCOPED_TRACE(name.toStdString());
        // In contrast to ExecuteShell, the two functions tested here look for the item on disk, so
        // folder and file have to be made.
        ASSERT_TRUE(QDir().mkpath(Temp.filePath(name)));
        const QString file = MakeFile(name + "/" + name + ".txt");
        shell.Opens.clear();
        shell.ShownItems.clear();
        ExploreFolder(Temp.filePath(name) + "/");
        EXPECT_TRUE(SelectFileInExplorer(file));
        // The single request comes from ExploreFolder; the file went to the file manager, which
        // accepted it.
        ASSERT_EQ(shell.Opens.size(), 1u);
        EXPECT_EQ(shell.Opens[0].File, Temp.filePath(name) + "/");
        EXPECT_EQ(shell.ShownItems, std::vector<QString>{file});
    }
    EXPECT_TRUE(boxes.Boxes.empty());
}

TEST_F(ShellExecution, LinksAreShownAsTheItemsTheyAre) {
    ASSERT_TRUE(QDir().mkpath(Temp.filePath("target")));
    ASSERT_TRUE(QFile::link(Temp.filePath("target"), Temp.filePath("dirlink")));
    ASSERT_TRUE(QFile::link(Temp.filePath("missing"), Temp.filePath("dangling")));
    // A link to itself exists as an item but can never be resolved.
    ASSERT_TRUE(QFile::link(Temp.filePath("loop"), Temp.filePath("loop")));

    // A folder text ends with a delimiter; the item selected is still the link in its folder.
    EXPECT_TRUE(SelectFileInExplorer(Temp.filePath("dirlink") + "/"));
    EXPECT_EQ(shell.ShownItems, std::vector<QString>{Temp.filePath("dirlink")});
    // With the file manager declining, the fallback must open the folder that holds the link, not
    // "target" and not the link itself.
    shell.ShowItemAccepted = false;
    shell.ShownItems.clear();
    EXPECT_TRUE(SelectFileInExplorer(Temp.filePath("dirlink") + "/"));
    ASSERT_EQ(shell.Opens.size(), 1u);
    EXPECT_EQ(QDir(shell.Opens[0].File), QDir(Temp.path())) << "not the folder holding the link";

    shell.Opens.clear();
    ExploreFolder(Temp.filePath("dirlink") + "/");
    ASSERT_EQ(shell.Opens.size(), 1u);
    // ExploreFolder passes the link's own path on instead of replacing it with the target's.
    EXPECT_EQ(shell.Opens[0].File, Temp.filePath("dirlink") + "/");

    shell.Opens.clear();
    shell.ShownItems.clear();
    // Both links exist but lead nowhere. Selecting them fails without a box, so the one box
    // counted per round comes from ExploreFolder.
    for (const char* broken : {"dangling", "loop"}) {
        boxes.Boxes.clear();
        EXPECT_FALSE(SelectFileInExplorer(Temp.filePath(broken))) << broken;
        ExploreFolder(Temp.filePath(broken) + "/");
        EXPECT_EQ(boxes.Boxes.size(), 1u) << broken;
    }
    EXPECT_TRUE(shell.Opens.empty());
    EXPECT_TRUE(shell.ShownItems.empty());
}

TEST_F(ShellExecution, SelectingANameThatIsNotUtf8IsRefusedRatherThanShowingAnother) {
    const QString shown = Temp.filePath(QStringLiteral("bad\uFFFD"));
    MakeFile(QStringLiteral("bad\uFFFD"));
    // The byte FF is not valid UTF-8 and Qt shows it as U+FFFD, so this file and the one just made
    // look the same as text. The request is refused silently, as the text could mean either.
    ASSERT_TRUE(WriteRawFile(QFile::encodeName(Temp.path()) + "/bad\xFF", "raw"));
    EXPECT_FALSE(SelectFileInExplorer(shown));
    EXPECT_TRUE(shell.ShownItems.empty());
    EXPECT_TRUE(shell.Opens.empty());
    EXPECT_TRUE(boxes.Boxes.empty());

    // After the raw file is removed, the text stands for one file only and the selection works.
    ASSERT_EQ(unlink((QFile::encodeName(Temp.path()) + "/bad\xFF").constData()), 0);
    EXPECT_TRUE(SelectFileInExplorer(shown));
    EXPECT_EQ(shell.ShownItems, std::vector<QString>{shown});
}

} // namespace
