// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/VarnPathEdit.h"
#include "common/SystemFolders.h"
#include "platform/ui/Button.h"
#include "platform/ui/ButtonedEdit.h"
#include "platform/ui/DirectoryListBox.h"
#include "platform/ui/FileListBox.h"
#include "platform/ui/FileOpenDialog.h"
#include "platform/ui/Form.h"
#include "platform/ui/OpenDialog.h"
#include "support/DialogRecorder.h"
#include "support/LoadingForm.h"
#include "support/MessageBoxRecorder.h"
#include "support/ShellRecorder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <climits>
#include <gtest/gtest.h>

namespace {

// Drives a path box, made of an edit field and the Apply, Create and explore buttons, through its
// setters and through simulated typing and clicks. Outside loading, a change of text updates the
// tint and the buttons, which the tests read back from child controls found by name. Green stands
// for a path that exists as the chosen kind, file or folder, and red for one that does not.
// Recorder objects catch message boxes, shell calls and file dialogs, so they must be alive before
// the action that raises them.
const QColor LightGreen(0xCC, 0xFF, 0xCC);
const QColor LightRed(0xFF, 0xD0, 0xD0);

class VarnPathEdit : public ::testing::Test {
protected:
    VarnPathEdit() {
        EXPECT_TRUE(QDir().mkpath(Root.filePath("logs")));
        QFile file(Root.filePath("logs/today.log"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The content lets a later test tell a file left alone from one that was made anew.
        file.write("kept");
        Form.show();
    }

    // findChild returns null when no child has the name, so the object names are part of what
    // these tests depend on.
    TButtonedEdit* Edit() const { return Box.findChild<TButtonedEdit*>("PathEdit"); }
    TButton* Button(const char* Name) const { return Box.findChild<TButton*>(Name); }
    QColor Tint() const { return Edit()->palette().color(QPalette::Base); }
    // Goes through the keyboard, so the box sees each intermediate text, where SetText would
    // deliver the whole at once.
    void Type(const QString& Text) {
        Edit()->clear();
        QTest::keyClicks(Edit(), Text);
    }

    QTemporaryDir Root;
    TForm Form;
    // Declared last, so it is destroyed before the form it was given, and the form before the
    // temporary folder is removed.
    TVarnPathEdit Box{&Form, &Form};
};

TEST_F(VarnPathEdit, StartsAsAFolderBoxWithCreateAndExplore) {
    EXPECT_EQ(Box.Width(), 350);
    EXPECT_GE(Box.Height(), 41);
    EXPECT_EQ(Box.InputType(), itFolder);
    EXPECT_TRUE(Box.ShowCreateBtn());
    EXPECT_TRUE(Box.ShowOpenSrc());
    EXPECT_FALSE(Box.ShowApplyBtn());
    EXPECT_EQ(Box.FileFilter, "");
    EXPECT_EQ(Box.OpenDlgTitle, "");
    ASSERT_NE(Edit(), nullptr);
    EXPECT_EQ(Edit()->Text(), "");
    // With the empty starting path Create is visible but disabled, while the explore button is
    // enabled and answers with a message when there is nothing to show.
    const struct {
        const char* name;
        const char* caption;
        bool visible;
        bool enabled;
        int width;
    } buttons[] = {
        {"ButtonApply", "Apply", false, false, 48},
        {"ButtonExplore", "^", true, true, 28},
        {"ButtonCreate", "Create", true, false, 48},
    };
    for (const auto& b : buttons) {
        TButton* button = Button(b.name);
        ASSERT_NE(button, nullptr) << b.name;
        EXPECT_EQ(button->Caption(), b.caption);
        EXPECT_EQ(button->Visible(), b.visible) << b.name;
        EXPECT_EQ(button->isEnabled(), b.enabled) << b.name;
        EXPECT_EQ(button->Width(), b.width) << b.name;
        EXPECT_EQ(button->Owner(), &Box);
    }
    EXPECT_EQ(Button("ButtonApply")->Hint(), "Apply changes");
    EXPECT_EQ(Button("ButtonCreate")->Hint(), "Create folder");
    EXPECT_EQ(Button("ButtonExplore")->Hint(), "Locate this folder in the file manager");
    EXPECT_EQ(Edit()->RightButtonHint(), "Browse for a folder");
    EXPECT_LT(Edit()->geometry().right(), Button("ButtonCreate")->x());
    EXPECT_LT(Button("ButtonCreate")->x(), Button("ButtonExplore")->x()) << "Create, then ^";
}

TEST_F(VarnPathEdit, TintAndButtonsFollowThePath) {
    const QString logs = Root.filePath("logs");
    const QString file = Root.filePath("logs/today.log");
    // The slash and PATH_MAX - 1 letters make PATH_MAX characters. With a PATH_MAX of 4096, the
    // file rows below accept 4094 characters and refuse 4095.
    const QString tooLong = "/" + QString(PATH_MAX - 1, u'a');
    const struct {
        TInputType type;
        QString text;
        // Existing means existing as the chosen kind: today.log is missing for a folder box, and
        // logs is missing for a file box.
        bool exists;
        // Create depends on the form of the path alone, so it stays enabled for a path that
        // already exists.
        bool create;
        // A folder must exist before it can be applied, whereas a file needs only an acceptable
        // path.
        bool apply;
        QString problem; // of PathIsValid
    } cases[] = {
        {itFolder, logs, true, true, true, ""},
        {itFolder, logs + "/new", false, true, false, "Folder does not exist: " + logs + "/new"},
        {itFolder, logs + "/what?", false, false, false, "Invalid characters in path!"},
        {itFolder, logs + "/a|b", false, false, false, "Invalid characters in path!"},
        {itFolder, file, false, true, false, "Folder does not exist: " + file},
        {itFolder, logs + "/Grüße ✓", false, true, false,
         "Folder does not exist: " + logs + "/Grüße ✓"},
        {itFolder, "", false, false, false, "The path is empty!"},
        {itFolder, tooLong, false, false, false, "Path is too long: \r\n" + tooLong},
        {itFile, file, true, true, true, ""},
        {itFile, logs + "/later.log", false, true, true, ""},
        {itFile, logs + "/what?.log", false, false, false, "The path has invalid characters!"},
        {itFile, logs + "/*.log", false, false, false, "The path has invalid characters!"},
        {itFile, logs, false, true, true, ""},
        {itFile, "", false, false, false, "The path is empty!"},
        {itFile, tooLong.left(PATH_MAX - 2), false, true, true, ""},
        {itFile, tooLong.left(PATH_MAX - 1), false, false, false,
         "Path is too long: \r\n" + tooLong.left(PATH_MAX - 1)},
    };
    Box.SetShowApplyBtn(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.left(80).toStdString());
        Box.SetInputType(c.type);
        // The extra letter guarantees that the next call really changes the text, so the state is
        // worked out for this row and not left over from an earlier one.
        Edit()->SetText(c.text + "x");
        Edit()->SetText(c.text);
        EXPECT_EQ(Tint(), c.exists ? LightGreen : LightRed);
        EXPECT_EQ(Edit()->palette().color(QPalette::Text), QColor(Qt::black)) << "readable";
        EXPECT_EQ(Button("ButtonCreate")->isEnabled(), c.create);
        EXPECT_EQ(Button("ButtonApply")->isEnabled(), c.apply);
        EXPECT_TRUE(Button("ButtonApply")->Visible());
        // A missing folder is a problem but a missing file is not: later.log gives an empty text
        // although the tint is red.
        EXPECT_EQ(Box.PathIsValid(), c.problem);
        // An empty result means no complaint, and Create has to be enabled in just those cases.
        EXPECT_EQ(Box.PathHasValidChars().isEmpty(), c.create);
    }
}

TEST_F(VarnPathEdit, FolderPathIsTrimmedAndEndsWithTheDelimiter) {
    // Only folders are trimmed and closed with a slash; a file path comes back with its blanks.
    // Text made of blanks alone gives an empty path and not a lone slash, which would be the root
    // folder.
    const struct {
        TInputType type;
        QString text;
        QString path;
    } cases[] = {
        {itFolder, "/tmp/x", "/tmp/x/"},
        {itFolder, " \t/tmp/x/ \n", "/tmp/x/"},
        {itFolder, " \t ", ""},
        {itFolder, "", ""},
        {itFile, " /tmp/x.txt ", " /tmp/x.txt "},
    };
    for (const auto& c : cases) {
        Box.SetInputType(c.type);
        Edit()->SetText(c.text);
        EXPECT_EQ(Box.Path(), c.path) << c.text.toStdString();
    }
    Box.SetInputType(itFolder);
    // SetPath adds the slash to the visible text as well, again for folders only and not for an
    // empty path.
    Box.SetPath("/var/log");
    EXPECT_EQ(Edit()->Text(), "/var/log/");
    Box.SetPath("");
    EXPECT_EQ(Edit()->Text(), "");
    Box.SetInputType(itFile);
    Box.SetPath("/var/log");
    EXPECT_EQ(Edit()->Text(), "/var/log");
}

// A path is taken from the home folder (a leading ~) or from the root, never from the program's
// current folder, whatever that happens to be.
TEST_F(VarnPathEdit, APathWithoutARootIsRefusedAndATildeIsTheHomeFolder) {
    const QString home = QDir::homePath();
    QTemporaryDir current;
    // Switches the current folder for the length of the test. Before is initialised ahead of the
    // constructor's body, so it holds the old folder, and as the object is declared after the
    // temporary folder it switches back before that folder is removed.
    const struct CurrentFolder {
        QString Before = QDir::currentPath();
        explicit CurrentFolder(const QString& Folder) { EXPECT_TRUE(QDir::setCurrent(Folder)); }
        ~CurrentFolder() { QDir::setCurrent(Before); }
    } inside(current.path());
    const QString relative = "A relative path was provided instead of a full path!\r\n";
    // Only a lone ~ or a leading ~/ stands for the home folder; ~user and ~tilde count as
    // relative. The file path with a leading blank is refused too, because file paths are not
    // trimmed and it therefore does not begin with a slash.
    const struct {
        TInputType type;
        QString text;
        QString path;    // empty when refused
        QString created; // under the home folder, when Enter made something
    } cases[] = {
        {itFolder, "relative-dir/sub", "", ""},
        {itFolder, "./dot", "", ""},
        {itFolder, "../up", "", ""},
        {itFolder, " spaced", "", ""},
        {itFolder, "~user/docs", "", ""},
        {itFolder, "~tilde", "", ""},
        {itFile, "notes.txt", "", ""},
        {itFile, " /tmp/spaced.txt", "", ""},
        {itFile, "~other/notes.txt", "", ""},
        {itFolder, "~/tilde-dir", home + "/tilde-dir/", "tilde-dir"},
        {itFolder, "~", home + "/", ""},
        {itFolder, " ~/ ", home + "/", ""},
        {itFolder, "~/", home + "/", ""},
        {itFile, "~/tilde-notes.txt", home + "/tilde-notes.txt", "tilde-notes.txt"},
    };
    MessageBoxRecorder boxes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        Box.SetInputType(c.type);
        Type(c.text);
        const bool refused = c.path.isEmpty();
        // The message quotes the text as typed, so the blank in front of spaced is still there.
        EXPECT_EQ(Box.PathHasValidChars(), refused ? relative + c.text : QString());
        EXPECT_EQ(Button("ButtonCreate")->isEnabled(), !refused);
        if (!refused) {
            EXPECT_EQ(Box.Path(), c.path);
        }
        // Enter is pressed for the refused paths too; that they create nothing is checked after
        // the loop.
        QTest::keyClick(Edit(), Qt::Key_Return);
        if (!c.created.isEmpty()) {
            EXPECT_TRUE(QFileInfo::exists(home + "/" + c.created));
            EXPECT_EQ(Tint(), LightGreen);
        }
    }
    // Enter on a refused path stays silent, as Create is disabled then.
    EXPECT_TRUE(boxes.Boxes.empty());
    EXPECT_TRUE(QFileInfo(home + "/tilde-dir").isDir());
    EXPECT_TRUE(QFileInfo(home + "/tilde-notes.txt").isFile());
    // A relative path would have ended up here. Hidden and system entries are listed too, so that
    // nothing created by mistake is overlooked.
    EXPECT_EQ(QDir(current.path())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList());

    Box.SetInputType(itFolder);
    Type("relative-dir/sub");
    // This call, unlike Enter, does tell the user why the path was refused.
    EXPECT_FALSE(Box.PathIsValidMsg());
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text, relative + "relative-dir/sub");
    // These two lie outside the test's own temporary folders and must be removed by hand, or a
    // later run would find them already there.
    QDir(home + "/tilde-dir").removeRecursively();
    QFile::remove(home + "/tilde-notes.txt");
}

TEST(VarnPathEditLoading, LoadingTakesThePathAsItIsAndLeavesTheTint) {
    LoadingForm form;
    auto* box = new TVarnPathEdit(&form, &form);
    auto* edit = box->findChild<TButtonedEdit*>("PathEdit");
    const QColor untouched = edit->palette().color(QPalette::Base);
    // During loading the text is stored without the closing slash and no tint is worked out.
    box->SetPath("/var/log");
    EXPECT_EQ(edit->Text(), "/var/log");
    EXPECT_EQ(edit->palette().color(QPalette::Base), untouched);
    form.FinishLoading();
    // The same path set again now gets its slash and its tint. The green expected below needs
    // /var/log to exist on the machine.
    box->SetPath("/var/log");
    EXPECT_EQ(edit->Text(), "/var/log/");
    EXPECT_EQ(edit->palette().color(QPalette::Base), LightGreen);
}

TEST_F(VarnPathEdit, EnterCreatesTheFolderBeforeTellingTheOwner) {
    QStringList events;
    Box.OnCreateFolder = [&](TComponent* Sender) {
        EXPECT_EQ(Sender, &Box);
        // The handler looks at the disk at the moment of the event, so a yes proves that the
        // folder was there before the owner was told. Neither new nor deep existed, so missing
        // parents are made as well.
        events << "created:" +
                      QString(QDir(Root.filePath("logs/new/deep")).exists() ? "yes" : "no");
    };
    Box.OnPressEnter = [&](TComponent* Sender) {
        EXPECT_EQ(Sender, &Box);
        events << "enter";
    };
    Type(Root.filePath("logs/new/deep"));
    EXPECT_EQ(Tint(), LightRed);
    QTest::keyClick(Edit(), Qt::Key_Return);
    EXPECT_EQ(events, (QStringList{"created:yes", "enter"}));
    EXPECT_EQ(Tint(), LightGreen);
    // Apply is hidden by default, but its enabled state is kept up to date all the same.
    EXPECT_TRUE(Button("ButtonApply")->isEnabled());

    events.clear();
    // Without the Create button Enter makes nothing and only passes the event on.
    Box.SetShowCreateBtn(false);
    Type(Root.filePath("logs/other"));
    QTest::keyClick(Edit(), Qt::Key_Return);
    EXPECT_EQ(events, QStringList{"enter"});
    EXPECT_FALSE(QDir(Root.filePath("logs/other")).exists());
}

TEST_F(VarnPathEdit, CreateMakesAMissingFileAndLeavesAnExistingOne) {
    Box.SetInputType(itFile);
    int created = 0;
    Box.OnCreateFolder = [&](TComponent*) {
        ++created;
    };
    // The folder new is missing too, so creating a file has to make its parent folder first.
    Box.SetPath(Root.filePath("new/empty.txt"));
    Button("ButtonCreate")->click();
    QFile fresh(Root.filePath("new/empty.txt"));
    EXPECT_TRUE(fresh.exists());
    EXPECT_EQ(fresh.size(), 0);
    EXPECT_EQ(Tint(), LightGreen);

    Box.SetPath(Root.filePath("logs/today.log"));
    Button("ButtonCreate")->click();
    QFile kept(Root.filePath("logs/today.log"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // Opening the existing file in a way that truncates it would lose this text.
    EXPECT_EQ(kept.readAll(), "kept");
    // The event came both times, also for the file that was already there.
    EXPECT_EQ(created, 2);
}

TEST_F(VarnPathEdit, CreateFailuresReachTheUserAsBoxes) {
    MessageBoxRecorder boxes;
    int created = 0;
    Box.OnCreateFolder = [&](TComponent*) {
        ++created;
    };
    QTest::keyClick(Edit(), Qt::Key_Return); // empty: Create is disabled, nothing happens
    EXPECT_TRUE(boxes.Boxes.empty());

    Box.SetInputType(itFile);
    Box.SetPath(Root.filePath("logs/today.log/inside.txt")); // a file where a folder must be
    Button("ButtonCreate")->click();
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_TRUE(boxes.Boxes[0].Title.endsWith("Error"));
    EXPECT_EQ(created, 1) << "the owner still hears of the attempt";

    // The same obstacle for a folder takes another path through the code, with a message of its
    // own.
    Box.SetInputType(itFolder);
    Box.SetPath(Root.filePath("logs/today.log/inside"));
    Button("ButtonCreate")->click();
    ASSERT_EQ(boxes.Boxes.size(), 2u);
    EXPECT_TRUE(boxes.Boxes[1].Text.startsWith("Cannot create folder: "))
        << boxes.Boxes[1].Text.toStdString();
    // The failed attempts must not have replaced the file by a folder.
    EXPECT_FALSE(QFileInfo(Root.filePath("logs/today.log")).isDir());
}

TEST_F(VarnPathEdit, ExploreShowsThePlaceInTheFileManager) {
    MessageBoxRecorder boxes;
    ShellRecorder shell;
    // The path is still empty, so a message appears and nothing is opened.
    Button("ButtonExplore")->click();
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text, "No file/folder selected!");

    Box.SetPath(Root.filePath("logs"));
    Button("ButtonExplore")->click();
    ASSERT_EQ(shell.Opens.size(), 1u);
    // A folder is opened itself, with its closing slash; a file, further down, is shown as an item
    // instead.
    EXPECT_EQ(shell.Opens[0].File, Root.filePath("logs") + "/");

    Box.SetInputType(itFile);
    EXPECT_EQ(Button("ButtonExplore")->Hint(), "Locate this file in the file manager");
    Box.SetPath(Root.filePath("logs/today.log"));
    Button("ButtonExplore")->click();
    EXPECT_EQ(shell.ShownItems, std::vector<QString>{Root.filePath("logs/today.log")});
    // Still the one box from the empty path: neither of the later clicks raised another.
    EXPECT_EQ(boxes.Boxes.size(), 1u);
}

TEST_F(VarnPathEdit, CaptionFollowsTheKindOnlyWhenItNamesIt) {
    // The caption changes only when it is exactly the name of the other kind. Folder becomes File,
    // but Log folder and an empty caption stay as the user of the box set them.
    const struct {
        QString caption;
        TInputType type;
        QString shown;
    } cases[] = {
        {"Folder", itFile, "File"},
        {"File", itFolder, "Folder"},
        {"Folder", itFolder, "Folder"},
        {"Log folder", itFile, "Log folder"},
        {"", itFile, ""},
    };
    for (const auto& c : cases) {
        Box.SetCaption(c.caption);
        Box.SetInputType(c.type);
        EXPECT_EQ(Box.Caption(), c.shown) << c.caption.toStdString();
    }
    // The hint follows the kind regardless of the caption: the last case left the box on files
    // with an empty caption.
    EXPECT_EQ(Edit()->RightButtonHint(), "Browse for a file");
}

TEST_F(VarnPathEdit, ListsFollowThePath) {
    TDirectoryListBox dirs(&Form, &Form);
    TFileListBox files(&Form, &Form);
    int dirChanges = 0;
    dirs.OnChange = [&](TComponent*) {
        ++dirChanges;
    };
    dirs.SetDirectory(QDir::rootPath());
    // Drops what the set-up call may have counted, so that only later changes are seen.
    dirChanges = 0;
    Box.SetDirectory(&dirs);
    Box.SetFileListBox(&files);

    Box.SetPath(Root.filePath("logs"));
    EXPECT_EQ(dirs.Directory(), QDir::rootPath()) << "no OnPathChanged: the list stays";
    // The file list follows the path even without an OnPathChanged handler, which the folder list
    // needs.
    EXPECT_EQ(files.Directory(), Root.filePath("logs"));
    EXPECT_EQ(files.Items(), QStringList{"today.log"});

    int pathChanges = 0;
    Box.OnPathChanged = [&](TComponent*) {
        ++pathChanges;
    };
    Box.SetPath(Root.path());
    EXPECT_EQ(dirs.Directory(), QDir(Root.path()).absolutePath());
    // The box moves the folder list without raising its OnChange; otherwise an owner that copies
    // the list's folder back into the box could set off a loop.
    EXPECT_EQ(dirChanges, 0) << "the list does not report back";
    EXPECT_EQ(pathChanges, 1);
    dirs.SetDirectory(Root.filePath("logs"));
    EXPECT_EQ(dirChanges, 1) << "its own event is back";

    Box.SetPath(Root.filePath("missing"));
    // A missing folder leaves the folder list where it was, while the file list falls back to the
    // documents folder.
    EXPECT_EQ(dirs.Directory(), Root.filePath("logs"));
    // cleanPath removes a closing slash, so that the comparison does not depend on one.
    EXPECT_EQ(files.Directory(), QDir::cleanPath(GetMyDocuments()));
    // The event also comes for a path that does not exist.
    EXPECT_EQ(pathChanges, 2);
}

TEST_F(VarnPathEdit, BrowsingSetsTheChosenPath) {
    DialogRecorder dialogs;
    // Plays the user: it checks how the dialog was set up and then fills in a choice. The kind of
    // the box decides which of the two dialog types arrives.
    dialogs.Choose = [&](TComponent* Dialog) {
        if (auto* folder = dynamic_cast<TFileOpenDialog*>(Dialog)) {
            EXPECT_EQ(folder->Title, "Where do logs go?");
            EXPECT_EQ(folder->DefaultFolder, Root.filePath("logs") + "/");
            EXPECT_EQ(folder->Options, OptionBit(fdoPickFolders) | OptionBit(fdoForceFileSystem) |
                                           OptionBit(fdoPathMustExist) |
                                           OptionBit(fdoDefaultNoMiniMode));
            folder->FileName = Root.path();
        } else if (auto* file = dynamic_cast<TOpenDialog*>(Dialog)) {
            EXPECT_EQ(file->Filter, "Logs|*.log");
            // The dialog starts in the folder of the current file, although old.log itself does
            // not exist.
            EXPECT_EQ(file->InitialDir, Root.filePath("logs") + "/");
            file->FileName = Root.filePath("logs/today.log");
        }
    };
    auto browse = [this] {
        // The browse button is a child of the edit field and is therefore looked up there, not in
        // the box.
        Edit()->findChild<QToolButton*>("RightButton")->click();
    };
    Box.OpenDlgTitle = "Where do logs go?";
    Box.FileFilter = "Logs|*.log";
    Box.SetPath(Root.filePath("logs"));
    browse();
    // The dialog returned the folder without a closing slash; the box adds it as for a path set in
    // code.
    EXPECT_EQ(Box.Path(), Root.path() + "/");

    Box.SetInputType(itFile);
    Box.SetPath(Root.filePath("logs/old.log"));
    browse();
    EXPECT_EQ(Box.Path(), Root.filePath("logs/today.log"));

    // The dialog now counts as cancelled, so the path set before it has to survive.
    dialogs.Answer = false;
    Box.SetPath(Root.filePath("logs/old.log"));
    browse();
    EXPECT_EQ(Box.Path(), Root.filePath("logs/old.log"));
    // The cancelled dialog was shown too, which makes three.
    EXPECT_EQ(dialogs.Dialogs.size(), 3u);
}

TEST_F(VarnPathEdit, ApplyDisablesItselfAndReportsWithItselfAsSender) {
    Box.SetShowApplyBtn(true);
    // An existing folder is needed here, because Apply would stay disabled for a missing one and
    // the click would have no effect.
    Box.SetPath(Root.filePath("logs"));
    TButton* apply = Button("ButtonApply");
    ASSERT_TRUE(apply->Visible());
    ASSERT_TRUE(apply->isEnabled());
    TComponent* sender = nullptr;
    Box.OnApplyButton = [&](TComponent* Sender) {
        sender = Sender;
    };
    QTest::mouseClick(apply, Qt::LeftButton);
    // The sender is the button, whereas OnCreateFolder and OnPressEnter pass the box.
    EXPECT_EQ(sender, apply);
    EXPECT_FALSE(apply->isEnabled());
}

TEST_F(VarnPathEdit, EnablingReachesTheEditBoxAndCreateOnly) {
    // A missing folder enables Create and leaves Apply disabled, so an Apply switched on by
    // SetEnabled(true) would be noticed.
    Box.SetPath(Root.filePath("missing"));
    ASSERT_FALSE(Button("ButtonApply")->isEnabled());
    Box.SetEnabled(false);
    EXPECT_FALSE(Edit()->isEnabled());
    EXPECT_FALSE(Button("ButtonCreate")->isEnabled());
    Box.SetEnabled(true);
    EXPECT_TRUE(Edit()->isEnabled());
    EXPECT_TRUE(Button("ButtonCreate")->isEnabled());
    EXPECT_TRUE(Button("ButtonExplore")->isEnabled());
    EXPECT_FALSE(Button("ButtonApply")->isEnabled()) << "left as it was";
}

TEST_F(VarnPathEdit, PathIsValidMsgShowsTheProblem) {
    MessageBoxRecorder boxes;
    Box.SetPath(Root.filePath("logs"));
    EXPECT_TRUE(Box.PathIsValidMsg());
    EXPECT_TRUE(boxes.Boxes.empty());
    Box.SetPath(Root.filePath("gone"));
    EXPECT_FALSE(Box.PathIsValidMsg());
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    // The slash at the end comes from SetPath, which had already added it to the text that the
    // message quotes.
    EXPECT_EQ(boxes.Boxes[0].Text, "Folder does not exist: " + Root.filePath("gone") + "/");
}

} // namespace
