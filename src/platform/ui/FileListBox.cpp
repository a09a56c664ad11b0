// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/FileListBox.h"

#include "platform/ui/Events.h"
#include "platform/ui/FileFilter.h"

#include <QDir>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QToolTip>
#include <vector>

// Shows the files of one folder that match a mask, and turns Qt's mouse and key events into the
// On... events. A new folder or mask goes through ReadFileNames, which rebuilds the whole list.
// Presses and row changes by key meet in Click, which raises OnClick and then, if the index
// differs from FLastSel, OnChange through Change.
TFileListBox::TFileListBox(TComponent* AOwner, QWidget* Parent)
    : QListWidget(Parent), TControl(this, AOwner) {
    // Without tracking, Qt sends move events only while a button is held.
    viewport()->setMouseTracking(true);
    SetDirectory(QDir::currentPath());
}

void TFileListBox::SetDirectory(const QString& Value) {
    FDirectory = QDir::cleanPath(QDir(Value).absolutePath());
    ReadFileNames();
}

void TFileListBox::SetMask(const QString& Value) {
    if (Value == FMask)
        return;
    FMask = Value;
    ReadFileNames();
}

QStringList TFileListBox::Items() const {
    QStringList items;
    for (int i = 0; i < count(); ++i)
        items << item(i)->text();
    return items;
}

QString TFileListBox::FileName() const {
    const QListWidgetItem* current = currentItem();
    // Empty when no item is current, rather than the bare folder path.
    return current ? QDir(FDirectory).filePath(current->text()) : QString();
}

void TFileListBox::SetMultiSelect(bool Value) {
    setSelectionMode(Value ? QAbstractItemView::ExtendedSelection
                           : QAbstractItemView::SingleSelection);
}

bool TFileListBox::Selected(int Index) const {
    const QListWidgetItem* entry = item(Index);
    return entry != nullptr && entry->isSelected();
}

void TFileListBox::SetSelected(int Index, bool Value) {
    QListWidgetItem* entry = item(Index);
    if (entry == nullptr)
        return;
    // With single selection the current row carries the selection, so clearing a row that is not
    // current leaves the list alone.
    if (MultiSelect())
        entry->setSelected(Value);
    else if (Value)
        setCurrentRow(Index);
    else if (currentRow() == Index)
        setCurrentRow(-1);
}

// Taking the current item away moves the current item, and with it the selection, to its
// neighbour: the selected items are known before the first goes.
void TFileListBox::DeleteSelected() {
    std::vector<int> selected;
    for (int i = 0; i < count(); ++i)
        if (item(i)->isSelected())
            selected.push_back(i);
    // From the last row up, because each removal shifts the rows below it: with rows 1 and 3
    // selected, taking 1 first would move 3 to 2.
    for (auto row = selected.rbegin(); row != selected.rend(); ++row)
        delete takeItem(*row);
}

void TFileListBox::ReadFileNames() {
    clear();
    // An empty mask gives no patterns, and Qt then lists every file.
    addItems(QDir(FDirectory)
                 .entryList(MaskPatterns(FMask), QDir::Files, QDir::Name | QDir::IgnoreCase));
}

void TFileListBox::Click() {
    RaiseEvent(OnClick, this);
    if (FLastSel != ItemIndex())
        Change();
}

void TFileListBox::Change() {
    // Recorded before the event, so a handler that leads back to Click with the same index does
    // not raise OnChange again.
    FLastSel = ItemIndex();
    RaiseEvent(OnChange, this);
}

void TFileListBox::KeyUp(int& Key, TShiftState Shift) {
    RaiseEvent(OnKeyUp, this, Key, Shift);
}

void TFileListBox::mousePressEvent(QMouseEvent* Event) {
    QListWidget::mousePressEvent(Event);
    // The base class has already moved the selection, so handlers see the new one. A press on the
    // empty space below the items raises nothing.
    if (Event->button() == Qt::LeftButton && itemAt(Event->position().toPoint()) != nullptr)
        Click();
}

void TFileListBox::mouseMoveEvent(QMouseEvent* Event) {
    QListWidget::mouseMoveEvent(Event);
    MouseMove(Event->modifiers(), Event->position().toPoint());
}

void TFileListBox::keyPressEvent(QKeyEvent* Event) {
    const int before = currentRow();
    QListWidget::keyPressEvent(Event);
    // A key that leaves the row where it was, such as Down on the last item, is no click.
    if (currentRow() != before)
        Click();
}

// A held key repeats its press, not its release.
void TFileListBox::keyReleaseEvent(QKeyEvent* Event) {
    if (!Event->isAutoRepeat()) {
        int key = Event->key();
        KeyUp(key, Event->modifiers());
    }
    QListWidget::keyReleaseEvent(Event);
}

// The items carry no hints of their own: over them the list's hint shows.
bool TFileListBox::viewportEvent(QEvent* Event) {
    if (Event->type() != QEvent::ToolTip)
        return QListWidget::viewportEvent(Event);
    if (ShowHint && !toolTip().isEmpty())
        QToolTip::showText(static_cast<QHelpEvent*>(Event)->globalPos(), toolTip(), this);
    else
        QToolTip::hideText();
    // Reports the event as handled even when no hint shows, so that Qt does not look for another
    // one.
    return true;
}
