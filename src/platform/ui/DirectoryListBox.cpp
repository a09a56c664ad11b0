// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/DirectoryListBox.h"

#include "platform/ui/Events.h"

#include <QDir>

// Lists a folder's subfolders, starting with the current directory. SetDirectory refills the list
// first and then compares paths, so setting the same folder again rereads it without raising
// OnChange.
TDirectoryListBox::TDirectoryListBox(TComponent* AOwner, QWidget* Parent)
    : QListWidget(Parent), TControl(this, AOwner) {
    SetDirectory(QDir::currentPath());
}

void TDirectoryListBox::SetDirectory(const QString& Value) {
    const QString folder = QDir::cleanPath(QDir(Value).absolutePath());
    clear();
    addItems(
        QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase));
    if (folder == FDirectory)
        return;
    FDirectory = folder;
    RaiseEvent(OnChange, this);
}
