// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/window/LoadKindChoice.h"

#include "load/kinds/LoadKind.h"
#include "platform/ui/ComboBox.h"

#include <QStandardItemModel>

void FillLoadKindChoice(TComboBox& Box) {
    auto* items = new QStandardItemModel(&Box);
    for (const TLoadKind& kind : LoadKinds()) {
        auto* item = new QStandardItem(QString::fromUtf8(kind.Caption));
        const TKindSupport support = KindSupport(kind);
        item->setEnabled(support.Supported);
        if (!support.Supported)
            item->setToolTip(QString::fromStdString(support.Reason));
        else if (kind.Detail != nullptr)
            item->setToolTip(QString::fromStdString(kind.Detail()));
        items->appendRow(item);
    }
    Box.setModel(items);
    Box.SetItemIndex(0);
}
