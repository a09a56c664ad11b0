// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/window/LoadKindChoice.h"
#include "load/kinds/LoadKind.h"
#include "platform/ui/ComboBox.h"

#include <QApplication>
#include <QStandardItemModel>
#include <QStyle>
#include <array>
#include <gtest/gtest.h>

namespace {

// How often each of the kinds below was asked whether it runs.
std::array<int, 4> Asked;

template <int Kind> TKindSupport Runs(const TCpuFeatures&) {
    ++Asked[Kind];
    return {true, {}};
}

template <int Kind> TKindSupport Cannot(const TCpuFeatures&) {
    ++Asked[Kind];
    return Lacks("no such library here");
}

std::string LibraryChoice() {
    return "the library's own choice";
}

// A kind of the project's own code first, as spin is; then library kinds, one that runs and one
// that does not; last a kind of its own code that this machine cannot run.
const std::array<TLoadKind, 4> Kinds = {{
    {.Id = TLoadKindId{0}, .Key = "own", .Caption = "Own", .Name = "Own", .Support = Runs<0>},
    {.Id = TLoadKindId{1},
     .Key = "library",
     .Caption = "Library",
     .Name = "Library",
     .Support = Runs<1>,
     .Detail = LibraryChoice},
    {.Id = TLoadKindId{2},
     .Key = "missing",
     .Caption = "Missing library",
     .Name = "Missing",
     .Support = Cannot<2>,
     .Detail = LibraryChoice},
    {.Id = TLoadKindId{3},
     .Key = "wider",
     .Caption = "Wider vectors",
     .Name = "Wider",
     .Support = Cannot<3>},
}};

class LoadKindChoice : public ::testing::Test {
protected:
    void SetUp() override {
        Asked = {};
        FillLoadKindChoice(Box, Kinds);
        Items = qobject_cast<QStandardItemModel*>(Box.model());
        ASSERT_NE(Items, nullptr);
    }

    TComboBox Box{nullptr, nullptr};
    QStandardItemModel* Items = nullptr;
};

} // namespace

// The start fills the box and then changes the style, which lays the hidden menu out: neither
// may make a library's state. The menu takes its items' size from its ends, which are spin and
// the rotation, of the project's own code.
TEST_F(LoadKindChoice, FillingAndRestylingAskNoLibraryKind) {
    ASSERT_EQ(Box.count(), int(Kinds.size()));
    EXPECT_EQ(Box.ItemIndex(), 0);
    EXPECT_EQ(Box.itemText(1), "Library");
    EXPECT_EQ(Asked[1] + Asked[2], 0) << "filled";
    // As the start does, for the whole application; its own style comes back after.
    const QString before = QApplication::style()->name();
    QApplication::setStyle(QStringLiteral("Fusion"));
    EXPECT_EQ(Asked[1] + Asked[2], 0) << "restyled";
    QApplication::setStyle(before);
}

// Looked at, each item tells what its kind says, and asks it once however often it is read.
TEST_F(LoadKindChoice, EachItemTellsItsKindsSupportAskedOnce) {
    struct TCase {
        int Row;
        bool Enabled;
        const char* Hint;
    };
    const TCase cases[] = {
        {0, true, ""},
        {1, true, "the library's own choice"},
        {2, false, "no such library here"},
        {3, false, "no such library here"},
    };
    for (int read = 0; read < 2; ++read)
        for (const TCase& c : cases) {
            QStandardItem* item = Items->item(c.Row);
            EXPECT_EQ(item->isEnabled(), c.Enabled) << c.Row;
            EXPECT_EQ(item->toolTip(), QString::fromUtf8(c.Hint)) << c.Row;
            const QModelIndex index = Items->index(c.Row, 0);
            EXPECT_EQ(Items->flags(index).testFlag(Qt::ItemIsEnabled), c.Enabled) << c.Row;
            EXPECT_EQ(Items->data(index, Qt::ToolTipRole).toString(), QString::fromUtf8(c.Hint))
                << c.Row;
        }
    EXPECT_EQ(Asked, (std::array<int, 4>{1, 1, 1, 1}));
}

// Flags set on an item still hold: a kind that runs can be disabled by hand, and one that
// cannot run stays disabled when enabled.
TEST_F(LoadKindChoice, SetFlagsNarrowWhatTheKindAllows) {
    Items->item(1)->setEnabled(false);
    EXPECT_FALSE(Items->item(1)->isEnabled());
    Items->item(1)->setEnabled(true);
    EXPECT_TRUE(Items->item(1)->isEnabled());
    Items->item(2)->setEnabled(true);
    EXPECT_FALSE(Items->item(2)->isEnabled());
    Items->item(1)->setSelectable(false);
    EXPECT_FALSE(Items->item(1)->isSelectable());
    EXPECT_TRUE(Items->item(1)->isEnabled());
}
