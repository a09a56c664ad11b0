// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/FilterComboBox.h"

#include "platform/ui/FileFilter.h"
#include "platform/ui/FileListBox.h"

TFilterComboBox::TFilterComboBox(TComponent* AOwner, QWidget* Parent)
    : TCustomComboBox(AOwner, Parent) {
    SetFilter("All files (*.*)|*.*");
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        if (FFileList)
            FFileList->SetMask(Mask());
    });
}

// The masks travel with their items, so the combo box holds them, not a list beside it.
QString TFilterComboBox::Filter() const {
    QStringList parts;
    for (int i = 0; i < count(); ++i)
        parts << itemText(i) << itemData(i).toString();
    return parts.join('|');
}

void TFilterComboBox::SetFilter(const QString& Value) {
    // Clearing drops the index to -1, so the first item added becomes current and signals a change
    // even if index 0 was current before; a linked list thus gets the new mask.
    clear();
    for (const TFilterEntry& entry : ParseFilter(Value))
        addItem(entry.Description, entry.Mask);
}

QString TFilterComboBox::Mask() const {
    return currentIndex() < 0 ? QStringLiteral("*.*") : currentData().toString();
}
