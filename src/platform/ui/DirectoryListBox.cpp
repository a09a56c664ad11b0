#include "platform/ui/DirectoryListBox.h"

#include <QDir>

TDirectoryListBox::TDirectoryListBox(TComponent* AOwner, QWidget* Parent)
    : QListWidget(Parent), TControl(this, AOwner) {
    SetDirectory(QDir::currentPath());
}

void TDirectoryListBox::SetDirectory(const QString& Value) {
    FDirectory = QDir::cleanPath(QDir(Value).absolutePath());
    clear();
    addItems(QDir(FDirectory)
                 .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase));
}
