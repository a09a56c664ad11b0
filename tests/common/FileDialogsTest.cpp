// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/FileDialogs.h"
#include "app/TheAppData.h"
#include "platform/ui/OpenDialog.h"
#include "support/DialogRecorder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Drives the folder, open and save prompts with a recorder in place of the user. A test sets
// Recorder.Choose to inspect the dialog and perhaps put a name into it, and Recorder.Answer to
// confirm or cancel. It then checks the caller's string and the last used folder in TheAppData,
// which should change only after a confirmed file dialog. Both hooks stay set until replaced, so a
// second prompt in the same test must reset them.
class FileDialogs : public ::testing::Test {
protected:
    FileDialogs() {
        // The application data outlives a single fixture, so each test starts from a known marker;
        // finding "/before/" later proves that nothing was recorded.
        TheAppData().SetLastUsedFolder("/before/");
        // EXPECT is used because ASSERT returns from the function, which GoogleTest does not
        // support in a constructor.
        EXPECT_TRUE(QDir().mkpath(Root.filePath("docs")));
        QFile file(Root.filePath("docs/report.txt"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // What the user saw in the open or save dialog; the dialog itself is gone afterwards.
    struct Seen {
        QString InitialDir, FileName, Filter, Title, DefaultExt;
        TOpenOptions Options = 0;
        bool Save = false;
    };
    // Records the open or save dialog and answers it with `Chosen` when that is not empty.
    void Watch(Seen& Into, const QString& Chosen = {}) {
        // `Into` is held by reference and must outlive the prompt, while `Chosen` is copied
        // because a temporary argument is gone by the time the dialog runs.
        Recorder.Choose = [&Into, Chosen](TComponent* Dialog) {
            auto* dialog = dynamic_cast<TOpenDialog*>(Dialog);
            // A failed ASSERT leaves only this callback; the prompt and the test carry on.
            ASSERT_NE(dialog, nullptr);
            // The values are matched to the fields of Seen by position, so reordering its strings
            // would mix them up without a compile error. The last cast tells a save dialog from a
            // plain open dialog.
            Into = {dialog->InitialDir,
                    dialog->FileName,
                    dialog->Filter,
                    dialog->Title,
                    dialog->DefaultExt,
                    dialog->Options,
                    dynamic_cast<TSaveDialog*>(Dialog) != nullptr};
            if (!Chosen.isEmpty())
                dialog->FileName = Chosen;
        };
    }
    QString Docs() const { return Root.filePath("docs"); }

    QTemporaryDir Root;
    DialogRecorder Recorder;
};

TEST_F(FileDialogs, ConfirmedFolderEndsWithTheDelimiter) {
    const TFileDialogOptions options = OptionBit(fdoPickFolders) | OptionBit(fdoPathMustExist);
    // The folder prompt shows a TFileOpenDialog, which the cast in Watch would not accept, so it
    // needs its own callback.
    Recorder.Choose = [&](TComponent* Dialog) {
        auto* folderDialog = dynamic_cast<TFileOpenDialog*>(Dialog);
        ASSERT_NE(folderDialog, nullptr);
        EXPECT_EQ(folderDialog->DefaultFolder, Root.path());
        EXPECT_EQ(folderDialog->FileName, Root.path());
        EXPECT_EQ(folderDialog->Title, "Pick the log folder");
        EXPECT_EQ(folderDialog->Options, options);
        folderDialog->FileName = Docs();
    };
    QString folder = Root.path();
    EXPECT_TRUE(PromptToChooseFolder(folder, "Pick the log folder", options));
    // The dialog returned the folder without a final slash; the prompt adds it.
    EXPECT_EQ(folder, Docs() + "/");
    EXPECT_EQ(TheAppData().LastUsedFolder(), "/before/") << "only file dialogs record it";

    Recorder.Answer = false;
    // The earlier callback expects the title "Pick the log folder" and would fail on the empty
    // title passed next.
    Recorder.Choose = nullptr;
    folder = Root.path();
    EXPECT_FALSE(PromptToChooseFolder(folder, "", options));
    EXPECT_EQ(Recorder.Dialogs.size(), 2u);
    EXPECT_EQ(folder, Root.path()) << "cancelled: unchanged";
}

// An existing folder is used as it stands, without a slash. Anything else is taken as a file path
// and cut after its last delimiter, so gone.txt still starts in docs/ although no such file
// exists.
TEST_F(FileDialogs, LoadingStartsInTheFolderOrBesideTheFile) {
    const struct {
        QString fileName;
        QString initialDir;
    } cases[] = {
        {Docs(), Docs()},
        {Docs() + "/report.txt", Docs() + "/"},
        {Docs() + "/gone.txt", Docs() + "/"},
    };
    Recorder.Answer = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName.toStdString());
        Seen seen;
        Watch(seen);
        QString fileName = c.fileName;
        EXPECT_FALSE(PromptToLoadFile(fileName, "Text|*.txt", "Open a report"));
        EXPECT_EQ(seen.InitialDir, c.initialDir);
        EXPECT_EQ(seen.FileName, c.fileName);
        EXPECT_EQ(seen.Filter, "Text|*.txt");
        EXPECT_EQ(seen.Title, "Open a report");
        EXPECT_FALSE(seen.Save);
        EXPECT_EQ(fileName, c.fileName) << "cancelled: unchanged";
    }
    // Cancelled dialogs are recorded too, one for each case.
    EXPECT_EQ(Recorder.Dialogs.size(), 3u);
    EXPECT_EQ(TheAppData().LastUsedFolder(), "/before/") << "cancelled: unchanged";
}

TEST_F(FileDialogs, EmptyNameStartsInTheApplicationDataFolderWithAllFiles) {
    Recorder.Answer = false;
    Seen seen;
    Watch(seen);
    QString fileName;
    EXPECT_FALSE(PromptToLoadFile(fileName, "", ""));
    EXPECT_EQ(seen.InitialDir, TheAppData().AppDataFolder(false));
    EXPECT_EQ(seen.Filter, "All files (*.*)|*.*");
}

TEST_F(FileDialogs, ConfirmedOpenRecordsTheLastUsedFolder) {
    Seen seen;
    Watch(seen, Docs() + "/report.txt");
    QString fileName;
    EXPECT_TRUE(PromptFileDialog(fileName, false, "", "txt", "Open", Root.path()));
    EXPECT_EQ(fileName, Docs() + "/report.txt");
    // The folder comes from the chosen file, not from the initial folder, which was the parent of
    // docs.
    EXPECT_EQ(TheAppData().LastUsedFolder(), Docs() + "/");
    EXPECT_EQ(seen.InitialDir, Root.path());
    EXPECT_EQ(seen.DefaultExt, "txt");
    EXPECT_FALSE(seen.Save);
    // The whole set is compared, so an extra option fails as surely as a missing one.
    EXPECT_EQ(seen.Options, OptionBit(ofHideReadOnly) | OptionBit(ofEnableSizing) |
                                OptionBit(ofForceShowHidden) | OptionBit(ofFileMustExist));
}

TEST_F(FileDialogs, SaveDialogAsksBeforeOverwriting) {
    Seen seen;
    // The folder "new" is never created, which shows that saving accepts it and that the last used
    // folder is taken from the text of the path.
    Watch(seen, Root.filePath("new/cores.csv"));
    QString fileName = "old.csv";
    EXPECT_TRUE(PromptFileDialog(fileName, true, "CSV|*.csv", "csv", "Save", ""));
    EXPECT_TRUE(seen.Save);
    EXPECT_TRUE(seen.Options & OptionBit(ofOverwritePrompt));
    EXPECT_FALSE(seen.Options & OptionBit(ofFileMustExist));
    EXPECT_EQ(seen.FileName, "old.csv");
    EXPECT_EQ(fileName, Root.filePath("new/cores.csv"));
    EXPECT_EQ(TheAppData().LastUsedFolder(), Root.filePath("new") + "/");

    // Cancelling must keep both the name and the folder left by the confirmed save above.
    Recorder.Answer = false;
    Recorder.Choose = nullptr;
    EXPECT_FALSE(PromptFileDialog(fileName, true, "", "", "", ""));
    EXPECT_EQ(fileName, Root.filePath("new/cores.csv"));
    EXPECT_EQ(TheAppData().LastUsedFolder(), Root.filePath("new") + "/");
}

} // namespace
