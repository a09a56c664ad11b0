// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/VarnFileList.h"

#include "common/Files.h"
#include "common/MessageBoxes.h"
#include "platform/os/Exceptions.h"

#include <QToolTip>

// Adds selection by position or name, change events and file deletion to a file list box. The
// name, first-item and move methods all end in SelectItem by position, which raises OnChange;
// MoveSelection adds OnChangeEx with the old and new index. Both ways of removing items share
// RemoveSelectedKeeping, which selects a neighbour afterwards.
TVarnFileList::TVarnFileList(TComponent* AOwner, QWidget* Parent) : TFileListBox(AOwner, Parent) {
    SetHint(QStringLiteral("Press the \"Delete\" key to delete the selected file from disk."));
}

void TVarnFileList::SelectItem(int ItemPos) {
    Assert(ItemPos >= 0, QStringLiteral("Assertion failure"));
    Assert(ItemPos < Count(), QStringLiteral("TVarnFileList.SelectItem ItemPos< Count"));
    clearSelection();
    SetItemIndex(ItemPos);
    item(ItemPos)->setSelected(true);
    RaiseEvent(OnChange, this);
}

// A full path selects the item of that name in whatever folder the list shows.
void TVarnFileList::SelectItem(const QString& ItemName) {
    if (Count() == 0)
        return;
    // "/home/docs/a.txt" gives "a.txt"; without a slash lastIndexOf is -1, so the whole text is
    // the name.
    const QString name = ItemName.mid(ItemName.lastIndexOf(u'/') + 1);
    // When that item is already current, no OnChange is raised.
    if (SelectedItem().compare(name, Qt::CaseInsensitive) == 0)
        return;
    // Of names that differ just in case, the first in the list wins.
    for (int i = 0; i < Count(); ++i)
        if (item(i)->text().compare(name, Qt::CaseInsensitive) == 0)
            return SelectItem(i);
}

void TVarnFileList::SelectFirstItem() {
    if (Count() > 0)
        SelectItem(0);
}

void TVarnFileList::SelectItemClick(int ItemPos) {
    if (Count() == 0)
        return;
    SelectItem(ItemPos);
    Click();
}

void TVarnFileList::SimulateClickCurItem() {
    if (ItemIndex() >= 0)
        Click();
}

void TVarnFileList::SimulateClickCurItemForce() {
    if (Count() == 0)
        return;
    // With nothing selected, the first item is made current so that the click has an item to act
    // on.
    if (SelectionCount() == 0)
        SelectFirstItem();
    Click();
}

QString TVarnFileList::SelectedItem() const {
    return ItemIndex() >= 0 ? item(ItemIndex())->text() : QString();
}

int TVarnFileList::SelectionCount() const {
    int selected = 0;
    for (int i = 0; i < Count(); ++i)
        selected += Selected(i) ? 1 : 0;
    return selected;
}

void TVarnFileList::InvertSelection() {
    for (int i = 0; i < Count(); ++i)
        SetSelected(i, !Selected(i));
}

void TVarnFileList::DeselectAll() {
    for (int i = 0; i < Count(); ++i)
        SetSelected(i, false);
}

bool TVarnFileList::MoveSelectionUp() {
    // An index of -1, no current item, ends here as well as the first item.
    if (Count() == 0 || ItemIndex() <= 0)
        return false;
    MoveSelection(ItemIndex() - 1);
    return true;
}

// With no current item the first one is selected.
bool TVarnFileList::MoveSelectionDwn() {
    if (Count() == 0 || ItemIndex() >= Count() - 1)
        return false;
    MoveSelection(ItemIndex() + 1);
    return true;
}

void TVarnFileList::MoveSelection(int Target) {
    // The old index must be read before SelectItem replaces it. Handlers hear OnChange first, then
    // OnChangeEx.
    int previous = ItemIndex();
    SelectItem(Target);
    int current = ItemIndex();
    RaiseEvent(OnChangeEx, this, current, previous);
}

// The trash keeps the file for the user to restore, so no permanent delete happens here. A
// declined or failed deletion still takes the item off the list; the file stays on disk.
void TVarnFileList::DeleteCurrentFile() {
    if (Count() == 0)
        return;
    // The name and index are taken before OnBeforeDelete and the removal, which can both change
    // what is current.
    const QString fileName = FileName();
    if (!FileExistsMsg(fileName))
        return;
    const int index = ItemIndex();
    RaiseEvent(OnBeforeDelete, this);
    if (!ShellDeleteItem(fileName, true, DelShowConfirm, false))
        ShowWarningBox(QStringLiteral("File not deleted.\r\n") + fileName);
    RemoveSelectedKeeping(index);
    RaiseEvent(OnAfterDelete, this);
}

void TVarnFileList::DeleteSelectedAndFocus() {
    if (Count() == 0)
        return;
    RemoveSelectedKeeping(ItemIndex());
}

void TVarnFileList::RemoveSelectedKeeping(int Index) {
    DeleteSelected();
    // When the last of five items goes, index 4 is past the end and falls back to 3. An emptied
    // list selects nothing.
    if (Index > Count() - 1)
        Index = Count() - 1;
    if (Count() > 0)
        SetSelected(Index, true);
}

void TVarnFileList::ReadFileNames() {
    // The name is kept rather than the index, since files added or removed on disk shift
    // positions. If the name is gone, the loop in SelectItem finds no match and selects nothing.
    const QString current = SelectedItem();
    TFileListBox::ReadFileNames();
    SelectItem(current);
}

void TVarnFileList::Change() {
    if (Count() > 0 && ItemIndex() != LastSelected()) {
        int current = ItemIndex();
        int previous = LastSelected();
        RaiseEvent(OnChangeEx, this, current, previous);
    }
    TFileListBox::Change();
}

void TVarnFileList::KeyUp(int& Key, TShiftState Shift) {
    // The deletion runs on key release, before the base class sees the key.
    if (Key == Qt::Key_Delete && DelDeletesFile)
        DeleteCurrentFile();
    TFileListBox::KeyUp(Key, Shift);
}

// Over no item the designed hint stays; once replaced by an item's name it does not come back.
void TVarnFileList::MouseMove(TShiftState Shift, const QPoint& Position) {
    TFileListBox::MouseMove(Shift, Position);
    if (!HintItemAuto || !ShowHint || Count() == 0)
        return;
    const QListWidgetItem* under = itemAt(Position);
    // Comparing with the present hint keeps the tooltip from being hidden on each small move over
    // the same item.
    if (under != nullptr && under->text() != Hint()) {
        SetHint(under->text());
        QToolTip::hideText();
    } else if (under == nullptr && !Hint().isEmpty()) {
        QToolTip::hideText();
    }
}
