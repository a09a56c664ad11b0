// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/KeyEvents.h"

#include <QListWidget>

// The names of the files in one folder that match a mask ("*.txt;*.log"), sorted without regard
// to case; hidden files and folders are not listed. Directory is an absolute path without a
// trailing delimiter; FileName is the full path of the current item.
// A click of the user on an item, or a key that moves the current item, is the list's click;
// when the current item moved since the last change, the click is followed by a change.
// Setting the current item in code raises neither.
class TFileListBox : public QListWidget, public TControl {
    Q_OBJECT
public:
    TFileListBox(TComponent* AOwner, QWidget* Parent);

    QString Directory() const { return FDirectory; }
    void SetDirectory(const QString& Value);
    QString Mask() const { return FMask; }
    void SetMask(const QString& Value);
    QStringList Items() const;
    int Count() const { return count(); }
    int ItemIndex() const { return currentRow(); }
    void SetItemIndex(int Value) { setCurrentRow(Value); }
    // Empty when there is no current item.
    QString FileName() const;
    bool MultiSelect() const { return selectionMode() == QAbstractItemView::ExtendedSelection; }
    void SetMultiSelect(bool Value);
    bool Selected(int Index) const;
    // Without multi-selection, selecting an item makes it the current one, and deselecting the
    // current item leaves none.
    void SetSelected(int Index, bool Value);
    // Removes the selected items from the list, never from the disk.
    void DeleteSelected();
    // Fills the list anew from the folder.
    virtual void ReadFileNames();
    // The hint shows over the items too; off, no hint shows.
    bool ShowHint = true;

    TNotifyEvent OnClick;
    TNotifyEvent OnChange;
    TKeyEvent OnKeyUp;

protected:
    virtual void Click();
    virtual void Change();
    virtual void KeyUp(int& Key, TShiftState Shift);
    // The mouse moved over the list; Position is in the coordinates of the items' area.
    virtual void MouseMove(TShiftState Shift, const QPoint& Position) {
        Q_UNUSED(Shift);
        Q_UNUSED(Position);
    }
    // The current item when the last change was raised.
    int LastSelected() const { return FLastSel; }
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;
    bool viewportEvent(QEvent* Event) override;

private:
    QString FDirectory;
    QString FMask = "*.*";
    int FLastSel = -1;
};
