// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/DirectoryListBox.h"
#include "platform/ui/FileFilter.h"
#include "platform/ui/FileListBox.h"
#include "platform/ui/FilterComboBox.h"
#include "platform/ui/Form.h"
#include "platform/ui/OpenDialog.h"
#include "support/DialogRecorder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A folder of files and subfolders of mixed case, with hidden ones that no list shows.
class FileControls : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running on a folder that was not
        // prepared.
        ASSERT_TRUE(FFolder.isValid());
        // A.TXT shows that *.txt ignores case, and notes, which has no dot, that *.* means all
        // files.
        for (const char* name : {"b.txt", "A.TXT", "c.log", "notes", ".hidden.txt"}) {
            QFile file(FFolder.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        for (const char* name : {"src", "Build", ".git"})
            ASSERT_TRUE(QDir(FFolder.path()).mkdir(name));
    }
    QString Folder() const { return FFolder.path(); }

    // Outlives the controls that tests create on their own stack and attach to it.
    TForm FForm;

private:
    QTemporaryDir FFolder;
};

TEST(FileFilter, SplitsIntoDescriptionsAndMasks) {
    const struct {
        QString filter;
        std::vector<QString> descriptions, masks;
    } cases[] = {
        {"Text|*.txt|Pictures|*.png;*.jpg", {"Text", "Pictures"}, {"*.txt", "*.png;*.jpg"}},
        {"All files (*.*)|*.*", {"All files (*.*)"}, {"*.*"}},
        {"Lonely", {"Lonely"}, {""}},
        {"", {}, {}},
    };
    // Parts alternate between description and mask. A description left without a mask gets an
    // empty one, while empty text gives no entry at all.
    for (const auto& c : cases) {
        std::vector<QString> descriptions, masks;
        for (const TFilterEntry& entry : ParseFilter(c.filter)) {
            descriptions.push_back(entry.Description);
            masks.push_back(entry.Mask);
        }
        EXPECT_EQ(descriptions, c.descriptions) << c.filter.toStdString();
        EXPECT_EQ(masks, c.masks) << c.filter.toStdString();
    }
    // Spaces around a pattern are trimmed and the empty pieces left by ";;" are dropped.
    EXPECT_EQ(MaskPatterns("*.png; *.jpg;;"), (QStringList{"*.png", "*.jpg"}));
    // Taken literally as a wildcard, "*.*" would demand a dot and miss names such as notes.
    EXPECT_EQ(MaskPatterns("*.*"), QStringList{"*"});
}

TEST_F(FileControls, FileListShowsTheFilesMatchingItsMask) {
    TFileListBox list(&FForm, &FForm);
    list.SetDirectory(Folder() + "/");
    EXPECT_EQ(list.Directory(), QDir(Folder()).absolutePath()) << "no trailing delimiter";
    const struct {
        QString mask;
        QStringList items;
    } cases[] = {
        {"*.*", {"A.TXT", "b.txt", "c.log", "notes"}},
        {"*.txt", {"A.TXT", "b.txt"}},
        {"*.txt;*.log", {"A.TXT", "b.txt", "c.log"}},
        {"*.png", {}},
    };
    for (const auto& c : cases) {
        // Setting the mask is enough to refill the list; no separate refresh is called.
        list.SetMask(c.mask);
        EXPECT_EQ(list.Mask(), c.mask);
        EXPECT_EQ(list.Items(), c.items) << c.mask.toStdString();
    }
}

TEST_F(FileControls, FileNameIsTheFullPathOfTheCurrentItem) {
    TFileListBox list(&FForm, &FForm);
    list.SetDirectory(Folder());
    // A newly filled list has no current item, and without one there is no file name.
    EXPECT_EQ(list.ItemIndex(), -1);
    EXPECT_EQ(list.FileName(), "");
    // Index 2 counts in the sorted list A.TXT, b.txt, c.log, notes.
    list.SetItemIndex(2);
    EXPECT_EQ(list.currentItem()->text(), "c.log");
    EXPECT_EQ(list.FileName(), Folder() + "/c.log");

    list.SetDirectory("/");
    // What the root folder holds differs between machines, so an item is added by hand and picked
    // as the last one. Joining "/" and the name with another delimiter would give "//vmlinuz".
    list.addItem("vmlinuz");
    list.SetItemIndex(list.count() - 1);
    EXPECT_EQ(list.FileName(), "/vmlinuz") << "one delimiter after the root";
}

TEST_F(FileControls, DirectoryListShowsTheSubfolders) {
    TDirectoryListBox list(&FForm, &FForm);
    list.SetDirectory(Folder());
    EXPECT_EQ(list.Directory(), QDir(Folder()).absolutePath());
    QStringList items;
    for (int i = 0; i < list.count(); ++i)
        items << list.item(i)->text();
    // Plain files and the hidden .git are left out.
    EXPECT_EQ(items, (QStringList{"Build", "src"}));

    list.SetDirectory(Folder() + "/src/");
    EXPECT_EQ(list.Directory(), Folder() + "/src");
    // The new folder is empty, so the entries of the previous one must be gone.
    EXPECT_EQ(list.count(), 0);
}

TEST_F(FileControls, FilterComboBoxSetsTheMaskOfItsFileList) {
    TFilterComboBox filter(&FForm, &FForm);
    EXPECT_EQ(filter.Mask(), "*.*");
    filter.SetFilter("Text|*.txt|Logs and notes|*.log;notes|Everything|*.*");
    // The filter text reads back unchanged, and setting it has already selected the first entry.
    EXPECT_EQ(filter.Filter(), "Text|*.txt|Logs and notes|*.log;notes|Everything|*.*");
    EXPECT_EQ(filter.currentText(), "Text");
    EXPECT_EQ(filter.Mask(), "*.txt");

    // Created on the heap so that it can be deleted while the combo box is still alive.
    auto* list = new TFileListBox(&FForm, &FForm);
    list->SetDirectory(Folder());
    filter.SetFileList(list);
    filter.SetItemIndex(1);
    EXPECT_EQ(list->Mask(), "*.log;notes");
    EXPECT_EQ(list->Items(), (QStringList{"c.log", "notes"}));
    // Goes through Qt's own setter, as a choice in the window would, and must reach the list just
    // like SetItemIndex.
    filter.setCurrentIndex(0); // the user
    EXPECT_EQ(list->Mask(), "*.txt");
    // With no entry selected the mask falls back to all files.
    filter.SetItemIndex(-1);
    EXPECT_EQ(list->Mask(), "*.*");

    delete list;
    EXPECT_EQ(filter.FileList(), nullptr) << "a freed list is no longer linked";
    // Changing the entry now must not touch the deleted list; a link left in place would be a
    // dangling pointer.
    filter.SetItemIndex(2);
    EXPECT_EQ(filter.Mask(), "*.*");
}

TEST(FileDialogs, ExecuteAnswersWhatTheUserChoseAndNeverOpensAWindow) {
    TForm form;
    DialogRecorder user;
    for (TOpenDialog* dialog :
         std::initializer_list<TOpenDialog*>{new TOpenDialog(&form), new TSaveDialog(&form)}) {
        dialog->FileName = "/tmp/old.txt";
        dialog->InitialDir = "/tmp";
        dialog->Filter = "Text|*.txt";
        dialog->DefaultExt = "txt";
        dialog->Title = "Pick";
        EXPECT_EQ(dialog->Options, OptionBit(ofHideReadOnly) | OptionBit(ofEnableSizing));

        user.Answer = false;
        // Clears the callback left from the previous dialog. The recorder runs Choose whatever
        // Answer is, so the old one would change FileName even in this cancelled round.
        user.Choose = nullptr;
        EXPECT_FALSE(dialog->Execute());
        EXPECT_EQ(dialog->FileName, "/tmp/old.txt");

        user.Answer = true;
        user.Choose = [](TComponent* shown) {
            // The handler receives the common base type; the cast holds because this test executes
            // no other kind of component.
            auto* fileDialog = static_cast<TOpenDialog*>(shown);
            EXPECT_EQ(fileDialog->Title, "Pick");
            fileDialog->FileName = "/tmp/new.txt";
        };
        EXPECT_TRUE(dialog->Execute());
        EXPECT_EQ(dialog->FileName, "/tmp/new.txt");
    }
    // Two dialogs are executed twice each: entries 0 and 1 are the open dialog, 2 and 3 the save
    // dialog.
    ASSERT_EQ(user.Dialogs.size(), 4u);
    EXPECT_EQ(dynamic_cast<TSaveDialog*>(user.Dialogs[0]), nullptr);
    EXPECT_NE(dynamic_cast<TSaveDialog*>(user.Dialogs[3]), nullptr);
}

} // namespace
