// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/ComboBox.h"

#include <QPointer>

class TFileListBox;

// Offers the descriptions of a filter text "Desc|*.pat|Desc2|*.a;*.b"; Mask is the chosen one's
// masks. A linked file list box shows the files of the chosen mask as the choice changes.
class TFilterComboBox : public TCustomComboBox {
    Q_OBJECT
public:
    TFilterComboBox(TComponent* AOwner, QWidget* Parent);

    QString Filter() const;
    void SetFilter(const QString& Value);
    // "*.*" when nothing is chosen: every file.
    QString Mask() const;
    TFileListBox* FileList() const { return FFileList; }
    void SetFileList(TFileListBox* Value) { FFileList = Value; }

private:
    QPointer<TFileListBox> FFileList;
};
