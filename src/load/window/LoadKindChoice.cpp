// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/window/LoadKindChoice.h"

#include "load/kinds/LoadKind.h"
#include "platform/ui/ComboBox.h"

#include <QListView>
#include <QStandardItemModel>
#include <optional>

namespace {

// Where a standard item keeps its flags, which its `flags()` reads through `data()`.
constexpr int FlagsRole = Qt::UserRole - 1;

// Asking a library kind whether it runs makes the library's state (OpenSSL's providers, zstd's
// contexts and their buffers): the item asks the first time its state is read, as the open menu
// paints it, and never while the window is made. The hint asks each time, so that it tells
// what the library chose once the kind has run.
class TKindItem : public QStandardItem {
public:
    explicit TKindItem(const TLoadKind& Kind)
        : QStandardItem(QString::fromUtf8(Kind.Caption)), FKind(Kind) {}

    QVariant data(int Role) const override {
        if (Role == Qt::ToolTipRole) {
            if (!Support().Supported)
                return QString::fromStdString(Support().Reason);
            if (FKind.Detail != nullptr)
                return QString::fromStdString(FKind.Detail());
            return QStandardItem::data(Role);
        }
        if (Role != FlagsRole)
            return QStandardItem::data(Role);
        const QVariant set = QStandardItem::data(Role);
        Qt::ItemFlags flags = set.isValid() ? Qt::ItemFlags(set.toInt()) : DefaultFlags;
        flags.setFlag(Qt::ItemIsEnabled, flags.testFlag(Qt::ItemIsEnabled) && Support().Supported);
        return int(flags);
    }

private:
    static constexpr Qt::ItemFlags DefaultFlags = Qt::ItemIsSelectable | Qt::ItemIsEnabled |
                                                  Qt::ItemIsEditable | Qt::ItemIsDragEnabled |
                                                  Qt::ItemIsDropEnabled;

    const TKindSupport& Support() const {
        if (!FSupport)
            FSupport = KindSupport(FKind);
        return *FSupport;
    }

    const TLoadKind& FKind;
    mutable std::optional<TKindSupport> FSupport;
};

} // namespace

void FillLoadKindChoice(TComboBox& Box) {
    FillLoadKindChoice(Box, LoadKinds());
}

void FillLoadKindChoice(TComboBox& Box, std::span<const TLoadKind> Kinds) {
    auto* items = new QStandardItemModel(&Box);
    for (const TLoadKind& kind : Kinds)
        items->appendRow(new TKindItem(kind));
    Box.setModel(items);
    // The style's change at start lays the hidden menu out: with one size for every item, only
    // its ends, spin and the rotation, are asked for their state then.
    if (auto* list = qobject_cast<QListView*>(Box.view()))
        list->setUniformItemSizes(true);
    Box.SetItemIndex(0);
}
