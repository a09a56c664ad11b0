// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/VarnFileList.h"
#include "platform/os/Exceptions.h"
#include "platform/os/Trash.h"
#include "platform/ui/Form.h"
#include "support/MessageBoxRecorder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Exercises a file list box on a real temporary folder with three files, through direct calls and
// simulated mouse and key input. The fixture's handlers count changes and clicks and record each
// extended change as a pair of new and old index, so a test can compare a whole history at once. A
// derived fixture covers deletion: it starts with an empty trash folder, records the message boxes
// and logs the events in the order they arrive.
struct Move {
    int current;
    int previous;
    bool operator==(const Move&) const = default;
};

class VarnFileList : public ::testing::Test {
protected:
    VarnFileList() {
        // The list sorts without regard to case, so these get the positions 0, 1 and 2. An order
        // by character code would put Beta.txt first and break the indexes used in the tests.
        for (const char* name : {"alpha.txt", "Beta.txt", "gamma.log"})
            Make(name);
        List = new TVarnFileList(&Form, &Form);
        List->resize(200, 120);
        // The folder is read before the handlers are attached, so filling the list cannot add to
        // the counters.
        List->SetDirectory(Folder.path());
        List->OnChange = [this](TComponent* Sender) {
            EXPECT_EQ(Sender, List);
            ++Changes;
        };
        List->OnChangeEx = [this](TComponent*, int& Current, int& Previous) {
            Moves.push_back({Current, Previous});
        };
        List->OnClick = [this](TComponent*) {
            ++Clicks;
        };
        Form.show();
    }

    void Make(const QString& Name) {
        QFile file(Folder.filePath(Name));
        // ASSERT_TRUE returns from Make alone when it fails; the test that called it goes on
        // without the file.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("data");
    }
    QString Path(const QString& Name) const { return Folder.filePath(Name); }
    // The point is in viewport coordinates, so mouse events built from it have to go to
    // List->viewport() and not to the list itself.
    QPoint Centre(int Index) const { return List->visualItemRect(List->item(Index)).center(); }
    // The parts are joined without a separator, so this relies on Trash::Folder() ending with a
    // slash.
    QString TrashedItem(const QString& Name) const { return Trash::Folder() + "files/" + Name; }

    // Members are destroyed in reverse order: the form goes first, and then the folder is removed
    // from disk.
    QTemporaryDir Folder;
    TForm Form;
    TVarnFileList* List;
    int Changes = 0;
    int Clicks = 0;
    std::vector<Move> Moves;
};

TEST_F(VarnFileList, StartsWithItsDefaultsAndHint) {
    EXPECT_TRUE(List->DelDeletesFile);
    EXPECT_TRUE(List->DelShowConfirm);
    EXPECT_TRUE(List->HintItemAuto);
    EXPECT_EQ(List->Hint(), "Press the \"Delete\" key to delete the selected file from disk.");
    EXPECT_EQ(List->Items(), (QStringList{"alpha.txt", "Beta.txt", "gamma.log"}));
    EXPECT_EQ(List->SelectedItem(), "");
}

TEST_F(VarnFileList, SelectsByPositionAndRefusesPositionsOutsideTheList) {
    List->SelectItem(1);
    EXPECT_EQ(List->ItemIndex(), 1);
    EXPECT_EQ(List->SelectedItem(), "Beta.txt");
    EXPECT_EQ(List->FileName(), Path("Beta.txt"));
    EXPECT_EQ(List->SelectionCount(), 1);
    EXPECT_EQ(Changes, 1);
    // Selecting by position raises OnChange but not OnChangeEx, so no move is recorded.
    EXPECT_TRUE(Moves.empty());

    // Three items allow the positions 0 to 2. The values -1 and 3 are the nearest ones outside,
    // and each bound has its own message.
    const struct {
        int pos;
        const char* message;
    } wrong[] = {{-1, "Assertion failure"}, {3, "TVarnFileList.SelectItem ItemPos< Count"}};
    for (const auto& w : wrong) {
        try {
            List->SelectItem(w.pos);
            ADD_FAILURE() << "selected " << w.pos;
        } catch (const EAssertionFailed& e) {
            EXPECT_TRUE(e.Message().startsWith(w.message)) << e.what();
        }
    }
    // A refused position leaves the earlier selection in place.
    EXPECT_EQ(List->ItemIndex(), 1);
}

TEST_F(VarnFileList, SelectsByNameWithoutRegardToCase) {
    // The steps run on one list, so the change counts are running totals. The path in the third
    // step shows that only the file name is compared, and the last two that an unknown or empty
    // name keeps the current item.
    const struct {
        QString name;
        int index;
        int changes;
    } steps[] = {
        {"GAMMA.LOG", 2, 1},
        {"gamma.log", 2, 1}, // already current: no event
        {"/somewhere/else/beta.TXT", 1, 2},
        {"missing.txt", 1, 2},
        {"", 1, 2},
    };
    for (const auto& s : steps) {
        List->SelectItem(s.name);
        EXPECT_EQ(List->ItemIndex(), s.index) << s.name.toStdString();
        EXPECT_EQ(Changes, s.changes) << s.name.toStdString();
    }
}

TEST_F(VarnFileList, MovesTheSelectionWithWhereItCameFrom) {
    EXPECT_FALSE(List->MoveSelectionUp()) << "no current item";
    EXPECT_TRUE(List->MoveSelectionDwn()) << "no current item: the first one";
    EXPECT_EQ(List->ItemIndex(), 0);
    EXPECT_FALSE(List->MoveSelectionUp()) << "the first item";
    EXPECT_TRUE(List->MoveSelectionDwn());
    EXPECT_TRUE(List->MoveSelectionDwn());
    EXPECT_FALSE(List->MoveSelectionDwn()) << "the last item";
    EXPECT_TRUE(List->MoveSelectionUp());
    EXPECT_EQ(List->ItemIndex(), 1);
    // From no item (-1) the moves go to 0, 1 and 2 and back to 1. The refused moves at either end
    // leave no entry here and do not count as changes.
    EXPECT_EQ(Moves, (std::vector<Move>{{0, -1}, {1, 0}, {2, 1}, {1, 2}}));
    EXPECT_EQ(Changes, 4);
    EXPECT_EQ(List->SelectionCount(), 1);

    List->clear();
    EXPECT_FALSE(List->MoveSelectionDwn()) << "an empty list";
    EXPECT_EQ(Moves.size(), 4u);
}

TEST_F(VarnFileList, UserClicksReportTheMoveFromTheLastChange) {
    QTest::mouseClick(List->viewport(), Qt::LeftButton, Qt::NoModifier, Centre(2));
    EXPECT_EQ(List->ItemIndex(), 2);
    EXPECT_EQ(Clicks, 1);
    EXPECT_EQ(Changes, 1);
    QTest::mouseClick(List->viewport(), Qt::LeftButton, Qt::NoModifier, Centre(2));
    EXPECT_EQ(Clicks, 2);
    EXPECT_EQ(Changes, 1) << "the same item: no change";
    List->setFocus();
    QTest::keyClick(List, Qt::Key_Up);
    EXPECT_EQ(List->ItemIndex(), 1);
    EXPECT_EQ(Moves, (std::vector<Move>{{2, -1}, {1, 2}}));
    EXPECT_EQ(Changes, 2);

    List->SetItemIndex(0); // in code: no event
    // Two mouse clicks and the arrow key make three: moving by key raises OnClick too, while
    // SetItemIndex adds nothing.
    EXPECT_EQ(Clicks, 3);
    List->SimulateClickCurItem();
    EXPECT_EQ(Clicks, 4);
    // The old index comes from the last reported change, which was to 1. The silent step to 0 is
    // reported only now, by the click, as {0, 1}.
    EXPECT_EQ(Moves.back(), (Move{0, 1}));
}

TEST_F(VarnFileList, ClickHelpersSelectWhatTheyNeed) {
    List->SimulateClickCurItem();
    EXPECT_EQ(Clicks, 0) << "no current item";
    // Unlike the plain helper, this one picks the first item when none is current and then clicks
    // it.
    List->SimulateClickCurItemForce();
    EXPECT_EQ(List->ItemIndex(), 0);
    EXPECT_EQ(Clicks, 1);
    List->SelectItemClick(2);
    EXPECT_EQ(List->ItemIndex(), 2);
    EXPECT_EQ(Clicks, 2);
    EXPECT_EQ(Moves, (std::vector<Move>{{0, -1}, {2, 0}}));

    List->clear();
    // Position 0 is already outside an empty list, yet this helper neither throws nor clicks.
    List->SelectItemClick(0);
    List->SimulateClickCurItemForce();
    EXPECT_EQ(Clicks, 2) << "an empty list";
}

TEST_F(VarnFileList, InvertsAndClearsAMultipleSelection) {
    List->SetMultiSelect(true);
    List->SelectItem(0);
    // Only item 0 was selected, so the inversion leaves items 1 and 2 selected.
    List->InvertSelection();
    EXPECT_EQ(List->SelectionCount(), 2);
    EXPECT_FALSE(List->Selected(0));
    EXPECT_TRUE(List->Selected(1));
    EXPECT_TRUE(List->Selected(2));

    List->DeleteSelectedAndFocus();
    EXPECT_EQ(List->Items(), QStringList{"alpha.txt"});
    EXPECT_TRUE(QFile::exists(Path("Beta.txt"))) << "the list only";
    // The one item left moves into focus and is selected, although it was not part of the
    // selection before.
    EXPECT_TRUE(List->Selected(0));
    List->DeselectAll();
    EXPECT_EQ(List->SelectionCount(), 0);
}

TEST_F(VarnFileList, RefreshKeepsTheCurrentFileWhileItExists) {
    List->SelectItem("Beta.txt");
    // The new name sorts first and pushes Beta.txt from position 1 to 2, so a refresh that kept
    // the index would end up on alpha.txt.
    Make("aardvark.txt");
    List->ReadFileNames();
    EXPECT_EQ(List->Items(), (QStringList{"aardvark.txt", "alpha.txt", "Beta.txt", "gamma.log"}));
    EXPECT_EQ(List->SelectedItem(), "Beta.txt");

    ASSERT_TRUE(QFile::remove(Path("Beta.txt")));
    List->ReadFileNames();
    // When the current file has gone, no neighbour is selected in its place.
    EXPECT_EQ(List->ItemIndex(), -1);
    EXPECT_EQ(List->SelectionCount(), 0);
}

class VarnFileListDelete : public VarnFileList {
protected:
    VarnFileListDelete() {
        EXPECT_TRUE(Trash::Folder().startsWith(QDir::tempPath() + "/"));
        // A file left in the trash by an earlier test would otherwise satisfy the checks on
        // TrashedItem.
        QDir(Trash::Folder()).removeRecursively();
        // Logging the count shows when the item leaves the list: it is still included before the
        // deletion and missing after it.
        List->OnBeforeDelete = [this](TComponent*) {
            Events << "before:" + QString::number(List->Count());
        };
        List->OnAfterDelete = [this](TComponent*) {
            Events << "after:" + QString::number(List->Count());
        };
        List->OnKeyUp = [this](TComponent*, int& Key, TShiftState) {
            Events << "keyup:" + QString::number(Key);
        };
    }
    void PressDelete() {
        List->setFocus();
        // keyClick sends a press and a release; the release is what brings the keyup entry into
        // Events.
        QTest::keyClick(List, Qt::Key_Delete);
    }

    MessageBoxRecorder Boxes;
    QStringList Events;
};

TEST_F(VarnFileListDelete, ConfirmedDeleteSendsTheFileToTheTrash) {
    Boxes.Answer = IDYES;
    List->SelectItem(1);
    PressDelete();
    ASSERT_EQ(Boxes.Boxes.size(), 1u) << "the confirmation";
    EXPECT_TRUE(Boxes.Boxes[0].Text.endsWith(Path("Beta.txt")))
        << Boxes.Boxes[0].Text.toStdString();
    // The low four bits of the flags hold the set of buttons; the next four, tested with 0xF0
    // further down, hold the icon.
    EXPECT_EQ(Boxes.Boxes[0].Flags & 0x0F, MB_YESNO);
    EXPECT_FALSE(QFile::exists(Path("Beta.txt")));
    EXPECT_TRUE(QFile::exists(TrashedItem("Beta.txt"))) << "in the trash, not gone";
    EXPECT_EQ(List->Items(), (QStringList{"alpha.txt", "gamma.log"}));
    EXPECT_EQ(List->SelectedItem(), "gamma.log") << "the next item takes the place";
    EXPECT_EQ(Events,
              (QStringList{"before:3", "after:2", "keyup:" + QString::number(Qt::Key_Delete)}));
}

TEST_F(VarnFileListDelete, DeclinedDeleteLeavesTheFileAndWarns) {
    Boxes.Answer = IDNO;
    List->SelectItem(2);
    PressDelete();
    // The first box is the question, the second the warning that follows the answer No.
    ASSERT_EQ(Boxes.Boxes.size(), 2u);
    EXPECT_EQ(Boxes.Boxes[1].Text, "File not deleted.\r\n" + Path("gamma.log"));
    EXPECT_EQ(Boxes.Boxes[1].Flags & 0xF0, MB_ICONWARNING);
    EXPECT_TRUE(QFile::exists(Path("gamma.log")));
    EXPECT_FALSE(QFile::exists(TrashedItem("gamma.log")));
    EXPECT_EQ(List->Items(), (QStringList{"alpha.txt", "Beta.txt"})) << "off the list anyway";
    EXPECT_EQ(List->SelectedItem(), "Beta.txt") << "the new last item";
    // The item leaves the list even so, which is why before, after and keyup all arrive.
    EXPECT_EQ(Events.size(), 3);
}

TEST_F(VarnFileListDelete, WithoutConfirmationTheOnlyItemGoes) {
    List->DelShowConfirm = false;
    // The mask leaves gamma.log as the only item, at position 0.
    List->SetMask("*.log");
    List->SelectItem(0);
    List->DeleteCurrentFile();
    EXPECT_TRUE(Boxes.Boxes.empty());
    EXPECT_TRUE(QFile::exists(TrashedItem("gamma.log")));
    EXPECT_EQ(List->Count(), 0);
    // There is no keyup entry, as the method is called directly and no key is pressed.
    EXPECT_EQ(Events, (QStringList{"before:1", "after:0"}));
}

TEST_F(VarnFileListDelete, AMissingFileIsReportedAndNothingElseHappens) {
    List->SelectItem(0);
    ASSERT_TRUE(QFile::remove(Path("alpha.txt")));
    List->DeleteCurrentFile();
    // The check for the file comes before the question, so the only box is the report, and the
    // entry stays in the list.
    ASSERT_EQ(Boxes.Boxes.size(), 1u);
    EXPECT_EQ(Boxes.Boxes[0].Text, "File does not exist!\r\n" + Path("alpha.txt"));
    EXPECT_EQ(List->Count(), 3);
    EXPECT_TRUE(Events.isEmpty());
}

TEST_F(VarnFileListDelete, DeleteKeyDoesNothingWhenSwitchedOff) {
    List->DelDeletesFile = false;
    List->SelectItem(0);
    PressDelete();
    EXPECT_TRUE(Boxes.Boxes.empty());
    EXPECT_TRUE(QFile::exists(Path("alpha.txt")));
    EXPECT_EQ(List->Count(), 3);
    // The switch stops the deletion alone; the key still reaches the OnKeyUp handler.
    EXPECT_EQ(Events, QStringList{"keyup:" + QString::number(Qt::Key_Delete)});
}

TEST_F(VarnFileList, HintFollowsTheItemUnderTheMouse) {
    auto moveTo = [this](const QPoint& Position) {
        // The event is sent straight to the viewport, so the result does not depend on where the
        // real pointer is.
        QMouseEvent move(QEvent::MouseMove, Position, List->viewport()->mapToGlobal(Position),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(List->viewport(), &move);
    };
    moveTo(Centre(1));
    EXPECT_EQ(List->Hint(), "Beta.txt");
    moveTo(Centre(2));
    EXPECT_EQ(List->Hint(), "gamma.log");
    moveTo(QPoint(100, List->viewport()->height() - 2)); // below the last item
    EXPECT_EQ(List->Hint(), "gamma.log") << "the designed hint does not come back";

    List->HintItemAuto = false;
    moveTo(Centre(0));
    EXPECT_EQ(List->Hint(), "gamma.log");
    List->HintItemAuto = true;
    // Both switches have to be on for the hint to follow the mouse; here HintItemAuto is on and
    // ShowHint alone holds it back.
    List->ShowHint = false;
    moveTo(Centre(0));
    EXPECT_EQ(List->Hint(), "gamma.log");
}

} // namespace
