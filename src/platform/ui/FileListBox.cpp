#include "platform/ui/FileListBox.h"

#include "platform/ui/FileFilter.h"

#include <QDir>

TFileListBox::TFileListBox(TComponent* AOwner, QWidget* Parent)
    : QListWidget(Parent), TControl(this, AOwner) {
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
    return current ? QDir(FDirectory).filePath(current->text()) : QString();
}

void TFileListBox::ReadFileNames() {
    clear();
    addItems(QDir(FDirectory)
                 .entryList(MaskPatterns(FMask), QDir::Files, QDir::Name | QDir::IgnoreCase));
}
