// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/ButtonedEdit.h"
#include "platform/ui/ControlColor.h"
#include "platform/ui/DirectoryListBox.h"
#include "platform/ui/Edit.h"
#include "platform/ui/FileListBox.h"
#include "platform/ui/Form.h"
#include "platform/ui/SpinEdit.h"
#include "platform/ui/UpDown.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Builds the platform's input controls on a form, drives them through setters, key events and
// button clicks, and checks the resulting state and how often their handlers ran. The handlers are
// lambdas that count calls or record arguments in locals of the test, so a count expected late in
// a test includes the steps before it, and a step inserted in the middle shifts it. The file list
// tests share a fixture that fills a temporary folder and loads it into the list before the test
// body runs.
TEST(ControlColor, TextStaysReadableOnEveryTint) {
    TForm form;
    TEdit edit(&form, &form);
    const struct {
        TColor color;
        QColor text;
    } cases[] = {
        {0x00CCFFCC, Qt::black}, // light green
        {0x00D0D0FF, Qt::black}, // light red
        {clRed, Qt::black},      {clNavy, Qt::white}, {clBlack, Qt::white}, {clYellow, Qt::black},
    };
    for (const auto& c : cases) {
        SetControlColor(&edit, c.color);
        EXPECT_EQ(edit.palette().color(QPalette::Base), ColorToQColor(c.color)) << c.color;
        EXPECT_EQ(edit.palette().color(QPalette::Text), c.text) << c.color;
    }
    // The window colour takes the control's own palette away instead of storing one more tint. The
    // attribute check below proves that, since the Base colour would match in either case.
    SetControlColor(&edit, clWindow);
    EXPECT_EQ(edit.palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base))
        << "the window colour again";
    EXPECT_FALSE(edit.testAttribute(Qt::WA_SetPalette));
}

TEST(SpinEdit, EveryChangeOfTheTextIsReportedOnce) {
    TForm form;
    TSpinEdit spin(&form, &form);
    int changes = 0;
    spin.OnChange = [&](TComponent* Sender) {
        EXPECT_EQ(Sender, &spin);
        ++changes;
    };
    spin.SetValue(5);
    EXPECT_EQ(changes, 1);
    spin.SetValue(5);
    EXPECT_EQ(changes, 1) << "the same value";
    spin.SetMinValue(0);
    spin.SetMaxValue(3);
    // The value was 5 and ends at 3, the maximum. Whether the lowered maximum or the clamped 7
    // brings it there, the text changes once, so the count rises from 1 to 2.
    spin.SetValue(7);
    EXPECT_EQ(spin.Value(), 3);
    EXPECT_EQ(changes, 2);
    spin.stepUp();
    EXPECT_EQ(changes, 2) << "already at the maximum";
    spin.stepDown();
    EXPECT_EQ(spin.Value(), 2);
    EXPECT_EQ(changes, 3);
}

TEST(UpDown, ArrowsStepWithinTheLimitsUnlessVetoed) {
    TForm form;
    TUpDown arrows(&form, &form);
    arrows.Min = -1;
    arrows.Max = 1;
    std::vector<std::pair<int, TUpDownDirection>> asked;
    bool allow = true;
    // AllowChange is a reference, and what the handler leaves in it decides whether the step is
    // made. The captured flag lets the test turn from allowing to refusing midway.
    arrows.OnChangingEx = [&](TComponent*, bool& AllowChange, int NewValue,
                              TUpDownDirection Direction) {
        asked.emplace_back(NewValue, Direction);
        AllowChange = allow;
    };
    auto* up = arrows.findChild<QToolButton*>("UpButton");
    auto* down = arrows.findChild<QToolButton*>("DownButton");
    ASSERT_TRUE(up && down);
    EXPECT_EQ(up->focusPolicy(), Qt::NoFocus);
    up->click();
    // At the maximum the handler is still asked, but NewValue is already held to the limit: it
    // sees 1 again, not 2.
    up->click();
    EXPECT_EQ(arrows.Position(), 1);
    allow = false;
    down->click();
    EXPECT_EQ(arrows.Position(), 1) << "vetoed";
    EXPECT_EQ(asked, (std::vector<std::pair<int, TUpDownDirection>>{
                         {1, updUp}, {1, updUp}, {0, updDown}}));
}

TEST(Edit, KeyHandlersSeeKeysFirstAndMaySwallowThem) {
    TForm form;
    TEdit edit(&form, &form);
    QStringList seen;
    // A key set to 0 here goes no further: for B neither the press handler nor the text sees it.
    edit.OnKeyDown = [&](TComponent*, int& Key, TShiftState) {
        seen << "down:" + QString::number(Key);
        if (Key == Qt::Key_B)
            Key = 0;
    };
    // A null character stops the key at this second stage, so c is recorded by both handlers but
    // never reaches the text.
    edit.OnKeyPress = [&](TComponent*, QChar& Key) {
        seen << QStringLiteral("press:") + Key;
        if (Key == u'c')
            Key = QChar();
    };
    int changes = 0;
    edit.OnChange = [&](TComponent*) {
        ++changes;
    };
    for (const auto& [key, text] : {std::pair(Qt::Key_A, "a"), std::pair(Qt::Key_B, "b"),
                                    std::pair(Qt::Key_C, "c"), std::pair(Qt::Key_D, "d")}) {
        // sendEvent delivers at once, so the handlers have run when it returns and the event may
        // live on the stack.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(&edit, &press);
    }
    EXPECT_EQ(edit.Text(), "ad");
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(seen, (QStringList{"down:65", "press:a", "down:66", "down:67", "press:c", "down:68",
                                 "press:d"}));
    edit.SetText("code");
    EXPECT_EQ(changes, 3) << "text set in code is a change too";
}

TEST(ButtonedEdit, TheButtonSitsInsideTheRightEnd) {
    TForm form;
    TButtonedEdit edit(&form, &form);
    edit.resize(200, 24);
    form.show(); // a hidden box hears of its size when it is shown
    int clicks = 0;
    edit.OnRightButtonClick = [&](TComponent* Sender) {
        EXPECT_EQ(Sender, &edit);
        ++clicks;
    };
    auto* button = edit.findChild<QToolButton*>("RightButton");
    ASSERT_NE(button, nullptr);
    // QRect::right() is the last column inside the rectangle. In a box 200 wide that column would
    // be 199, so 198 leaves one free beside the button.
    EXPECT_EQ(button->geometry().right(), 198);
    // The margin keeps the text from running under the button, and has to go when the button is
    // hidden.
    EXPECT_EQ(edit.textMargins().right(), button->width());
    button->click();
    EXPECT_EQ(clicks, 1);
    edit.SetRightButtonVisible(false);
    EXPECT_EQ(edit.textMargins().right(), 0);
}

// The folder holds four empty files and a subfolder. The file list shows the files alone, so
// indexes 0 to 3 stand for a to d.
class FileLists : public ::testing::Test {
protected:
    FileLists() {
        for (const char* name : {"a", "b", "c", "d"}) {
            QFile file(Folder.filePath(name));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        }
        EXPECT_TRUE(QDir(Folder.path()).mkdir("sub"));
        List.SetDirectory(Folder.path());
    }
    // Members are destroyed in reverse order: the list goes before the form it was given, and the
    // folder is removed last.
    QTemporaryDir Folder;
    TForm Form;
    TFileListBox List{&Form, &Form};
};

TEST_F(FileLists, DeletingTheSelectionKeepsEveryOtherItem) {
    List.SetMultiSelect(true);
    List.SetItemIndex(1);
    // With multiple selection this adds to the selection, so b and d go together.
    List.SetSelected(3, true);
    EXPECT_TRUE(List.Selected(1));
    List.DeleteSelected();
    EXPECT_EQ(List.Items(), (QStringList{"a", "c"})) << "from the disk: nothing";
    EXPECT_TRUE(QFile::exists(Folder.filePath("b")));

    List.SetMultiSelect(false);
    List.SetItemIndex(1);
    List.DeleteSelected();
    EXPECT_EQ(List.Items(), QStringList{"a"}) << "the neighbour the current item moved to stays";
}

TEST_F(FileLists, SingleSelectionFollowsTheCurrentItem) {
    List.SetSelected(2, true);
    EXPECT_EQ(List.ItemIndex(), 2);
    List.SetSelected(1, false);
    EXPECT_EQ(List.ItemIndex(), 2) << "another item: nothing";
    List.SetSelected(2, false);
    EXPECT_EQ(List.ItemIndex(), -1);
    EXPECT_FALSE(List.Selected(2));
    EXPECT_FALSE(List.Selected(9));
}

TEST_F(FileLists, DirectoryListReportsANewFolderOnly) {
    TDirectoryListBox dirs(&Form, &Form);
    int changes = 0;
    dirs.OnChange = [&](TComponent*) {
        ++changes;
    };
    dirs.SetDirectory(Folder.path());
    // The trailing slash names the same folder, so no second change is reported.
    dirs.SetDirectory(Folder.path() + "/");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(dirs.count(), 1);
    dirs.SetDirectory(Folder.filePath("sub"));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(dirs.count(), 0);
}

} // namespace
