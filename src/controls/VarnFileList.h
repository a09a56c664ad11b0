// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/FileListBox.h"

// CurrentItem and PreviousItem are indexes into the list; what a handler writes to them is
// not used.
using TOnSelChanged = std::function<void(TComponent* Sender, int& CurrentItem, int& PreviousItem)>;

// A file list that selects by position or by name, moves the selection with an event that
// tells where it came from, sends the current file to the trash on the Delete key, keeps the
// selection across a refresh, and shows the name of the item under the mouse as its hint.
class TVarnFileList : public TFileListBox {
    Q_OBJECT
public:
    TVarnFileList(TComponent* AOwner, QWidget* Parent);

    bool DelDeletesFile = true;
    bool DelShowConfirm = true;
    bool HintItemAuto = true;

    // Makes the item the only selected and the current one, then raises OnChange. A position
    // outside the list is a programming error.
    void SelectItem(int ItemPos);
    // Selects the item named as the file-name part of `ItemName`, without regard to case.
    void SelectItem(const QString& ItemName);
    void SelectFirstItem();
    void SelectItemClick(int ItemPos);
    void SimulateClickCurItem();
    void SimulateClickCurItemForce();
    QString SelectedItem() const;
    int SelectionCount() const;
    void InvertSelection();
    void DeselectAll();
    bool MoveSelectionUp();
    bool MoveSelectionDwn();
    // Sends the current file to the trash and removes the selected items from the list.
    void DeleteCurrentFile();
    // Removes the selected items from the list, not from the disk, and selects the item that
    // takes the current one's place.
    void DeleteSelectedAndFocus();
    void ReadFileNames() override;

    TNotifyEvent OnBeforeDelete;
    TNotifyEvent OnAfterDelete;
    TOnSelChanged OnChangeEx;

protected:
    void Change() override;
    void KeyUp(int& Key, TShiftState Shift) override;
    void MouseMove(TShiftState Shift, const QPoint& Position) override;

private:
    void MoveSelection(int Target);
    void RemoveSelectedKeeping(int Index);
};
