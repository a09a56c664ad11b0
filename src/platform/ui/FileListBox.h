#pragma once

#include "platform/ui/Control.h"

#include <QListWidget>

// The names of the files in one folder that match a mask ("*.txt;*.log"), sorted without regard
// to case; hidden files and folders are not listed. Directory is an absolute path without a
// trailing delimiter; FileName is the full path of the current item.
class TFileListBox : public QListWidget, public TControl {
    Q_OBJECT
public:
    TFileListBox(TComponent* AOwner, QWidget* Parent);

    QString Directory() const { return FDirectory; }
    void SetDirectory(const QString& Value);
    QString Mask() const { return FMask; }
    void SetMask(const QString& Value);
    QStringList Items() const;
    int ItemIndex() const { return currentRow(); }
    void SetItemIndex(int Value) { setCurrentRow(Value); }
    // Empty when there is no current item.
    QString FileName() const;

protected:
    // Fills the list anew from the folder.
    virtual void ReadFileNames();

private:
    QString FDirectory;
    QString FMask = "*.*";
};
