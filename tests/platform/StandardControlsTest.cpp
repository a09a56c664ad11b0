// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/Action.h"
#include "platform/ui/ColorDialog.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Edit.h"
#include "platform/ui/FontDialog.h"
#include "platform/ui/Form.h"
#include "platform/ui/Frame.h"
#include "platform/ui/HotKey.h"
#include "platform/ui/LabeledEdit.h"
#include "platform/ui/MainMenu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/NumberBox.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/RadioButton.h"
#include "platform/ui/RadioGroup.h"
#include "platform/ui/ScrollBar.h"
#include "platform/ui/Shape.h"
#include "platform/ui/SpinEdit.h"
#include "platform/ui/Splitter.h"
#include "platform/ui/ToggleSwitch.h"
#include "platform/ui/TrackBar.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Checks that the controls agree with the Qt widgets beneath them: what a setter stores must show
// in the Qt property, and what Qt or a click changes must come back from the getter. Several tests
// put a control on a TForm and run it through a table of cases; others look at who owns a
// component. The shortcut tests also call KeyToShortCut and ShortCutToKey directly, one of them
// with all 65536 values.
template <class TCheckable> void ExpectCheckedThroughItsSetter() {
    // Declared before the control, so destroyed after it. A Qt parent that went first would delete
    // its child, which here lives on the stack.
    TForm form;
    TCheckable checkable(&form);
    EXPECT_FALSE(checkable.Checked());
    int toggles = 0;
    QObject::connect(&checkable, &QAction::toggled, [&] { ++toggles; });
    checkable.SetChecked(true);
    EXPECT_TRUE(checkable.isChecked());
    EXPECT_TRUE(checkable.Checked());
    checkable.SetChecked(false);
    EXPECT_FALSE(checkable.isChecked());
    EXPECT_EQ(toggles, 2) << "the clients of the action follow it";
    EXPECT_EQ(checkable.parent(), &form) << "the owner frees it";
}

TEST(CheckableCommands, ActionAndMenuItemTakeTheCheckedState) {
    ExpectCheckedThroughItsSetter<TAction>();
    ExpectCheckedThroughItsSetter<TMenuItem>();
}

TEST(MainMenu, ShowsItsItemsInTheOrderAdded) {
    TForm form;
    TMainMenu menu(&form);
    auto* file = new TMenuItem(&form);
    auto* help = new TMenuItem(&form);
    menu.Add(file);
    menu.Add(help);
    EXPECT_EQ(menu.Items(), (std::vector<TMenuItem*>{file, help}));
    EXPECT_EQ(file->Owner(), &form) << "the form owns the items, the menu shows them";
    // The order is that of construction: the menu was made first, though the items were added to
    // it later.
    EXPECT_EQ(form.Components(), (std::vector<TComponent*>{&menu, file, help}));
}

TEST(RadioButton, CheckingOneUnchecksItsSiblingsAndMovesTheTabStop) {
    TForm form;
    TRadioButton first(&form, &form);
    TRadioButton second(&form, &form);
    EXPECT_FALSE(first.TabStop());
    first.SetChecked(true);
    EXPECT_TRUE(first.Checked());
    EXPECT_TRUE(first.TabStop());
    // Both buttons have the same parent, which is what makes them siblings that exclude each
    // other.
    second.SetChecked(true);
    EXPECT_FALSE(first.Checked());
    EXPECT_FALSE(first.TabStop());
    EXPECT_TRUE(second.TabStop());

    first.SetTabStop(true);
    EXPECT_TRUE(first.TabStop()) << "a tab stop set on an unchecked button stays";
    EXPECT_FALSE(first.Checked());
    EXPECT_NE(first.focusPolicy() & Qt::ClickFocus, 0) << "a click still focuses";
}

TEST(RadioButton, UncheckingTheCheckedOneLeavesNoneChecked) {
    TForm form;
    TRadioButton first(&form, &form);
    TRadioButton second(&form, &form);
    second.SetChecked(true);
    // Qt does not let the checked button of an auto-exclusive group be unchecked by a plain
    // setChecked(false), so SetChecked has to do more than pass the value on. The steps below show
    // that the exclusion still works afterwards.
    second.SetChecked(false);
    EXPECT_FALSE(first.Checked());
    EXPECT_FALSE(second.Checked());
    EXPECT_FALSE(second.TabStop());
    first.SetChecked(true);
    EXPECT_TRUE(first.Checked());
    second.SetChecked(true);
    EXPECT_FALSE(first.Checked()) << "the buttons still exclude each other";
    first.SetChecked(false);
    EXPECT_TRUE(second.Checked()) << "unchecking an unchecked one changes nothing";
}

TEST(ToggleSwitch, StateIsTheButtonsCheckAndAClickFlipsIt) {
    TForm form;
    TToggleSwitch toggle(&form, &form);
    EXPECT_EQ(toggle.State(), tssOff);
    toggle.SetState(tssOn);
    EXPECT_TRUE(toggle.isChecked());
    toggle.click();
    EXPECT_EQ(toggle.State(), tssOff);
    toggle.click();
    EXPECT_EQ(toggle.State(), tssOn);
}

TEST(ValueControls, StoredValuesRoundTripThroughTheirWidgets) {
    TForm form;
    TSpinEdit spin(&form, &form);
    // A plain QSpinBox ranges from 0 to 99 and clamps what lies outside, so -5 and the largest int
    // come back only when the range is widened.
    for (int value : {-5, 0, 150, std::numeric_limits<int>::max()}) {
        spin.SetValue(value);
        EXPECT_EQ(spin.value(), value);
        EXPECT_EQ(spin.Value(), value);
    }
    TNumberBox number(&form, &form);
    // A plain QDoubleSpinBox likewise ranges from 0 to 99.99, so the first and the last value
    // would be clamped without a wider range.
    for (double value : {-3.25, 0.0, 1234567.5}) {
        number.SetValue(value);
        EXPECT_DOUBLE_EQ(number.value(), value);
        EXPECT_DOUBLE_EQ(number.Value(), value);
    }
    TEdit edit(&form, &form);
    TLabeledEdit labeled(&form, &form);
    for (const QString& text : {QString("C:\\temp"), QString("Grüße ✓"), QString()}) {
        edit.SetText(text);
        labeled.SetText(text);
        EXPECT_EQ(edit.text(), text);
        EXPECT_EQ(labeled.Text(), text);
    }
    TScrollBar scroll(&form, &form);
    scroll.SetPosition(100);
    EXPECT_EQ(scroll.value(), 100) << "ranges 0 to 100";
    // Set through Qt this time, so the getter must follow the widget and not a copy of its own.
    scroll.setValue(40);
    EXPECT_EQ(scroll.Position(), 40);
}

TEST(TrackBar, PositionStaysWithinItsLimits) {
    TForm form;
    TTrackBar track(&form, &form);
    EXPECT_EQ(track.Min(), 0);
    EXPECT_EQ(track.Max(), 10);
    // One track bar runs through all the cases, so its limits carry over: 12 stops at 10, then
    // 0..10 becomes -5..5, where -9 stops at -5, and last comes 2..6.
    const struct {
        int min, max, position, expected;
    } cases[] = {{0, 10, 7, 7}, {0, 10, 12, 10}, {-5, 5, -9, -5}, {2, 6, 4, 4}};
    for (const auto& c : cases) {
        track.SetMin(c.min);
        track.SetMax(c.max);
        track.SetPosition(c.position);
        EXPECT_EQ(track.Position(), c.expected) << c.min << ".." << c.max << " " << c.position;
        EXPECT_EQ(track.value(), c.expected);
    }
}

TEST(IndexControls, ChosenIndexRoundTripsThroughTheirWidgets) {
    TForm form;
    TComboBox combo(&form, &form);
    combo.addItems({"one", "two", "three"});
    combo.SetItemIndex(2);
    EXPECT_EQ(combo.currentText(), "three");
    combo.SetItemIndex(-1);
    EXPECT_EQ(combo.ItemIndex(), -1);

    TPageControl pages(&form, &form);
    EXPECT_EQ(pages.ActivePageIndex(), -1);
    QWidget* third = nullptr;
    // addTab returns the index of the page it took over, so third ends as the page at index 2.
    for (int i = 0; i < 3; ++i)
        third = pages.widget(pages.addTab(new QWidget, QString::number(i)));
    pages.SetActivePageIndex(2);
    EXPECT_EQ(pages.currentWidget(), third);
    pages.setCurrentIndex(1);
    EXPECT_EQ(pages.ActivePageIndex(), 1);
}

TEST(RadioGroup, ItemIndexIsTheCheckedButton) {
    TForm form;
    TRadioGroup group(&form, &form);
    EXPECT_EQ(group.ItemIndex(), -1);
    group.SetItems({"Red", "Green", "Blue"});
    EXPECT_EQ(group.Items(), (QStringList{"Red", "Green", "Blue"}));
    EXPECT_EQ(group.ItemIndex(), -1);

    const QList<QRadioButton*> buttons = group.findChildren<QRadioButton*>();
    ASSERT_EQ(buttons.size(), 3);
    buttons[1]->click(); // the user
    EXPECT_EQ(group.ItemIndex(), 1);

    // An index past the end selects the last item (7 gives 2), and a negative one clears the
    // choice (-4 gives -1). The 1 after -1 shows that a button can be checked again once none was.
    const struct {
        int set, expected;
    } cases[] = {{2, 2}, {0, 0}, {7, 2}, {-1, -1}, {1, 1}, {-4, -1}};
    for (const auto& c : cases) {
        group.SetItemIndex(c.set);
        EXPECT_EQ(group.ItemIndex(), c.expected) << c.set;
        // Every button is looked at, not just the index, so two checked at once would fail, as
        // would one left checked after -1.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(buttons[i]->isChecked(), i == c.expected) << c.set << " button " << i;
    }

    group.SetItemIndex(2);
    group.SetItems({"Left", "Right"});
    EXPECT_EQ(group.Items(), (QStringList{"Left", "Right"}));
    EXPECT_EQ(group.ItemIndex(), 1) << "the last item there still is";
    // Looked up afresh, as the earlier list holds the three buttons of the old items.
    EXPECT_TRUE(group.findChildren<QRadioButton*>()[1]->isChecked());
}

TEST(HotKey, ShortCutHoldsTheVirtualKeyAndItsModifiers) {
    // The low byte is the virtual key and the high bits are the modifiers: 0x2000 Shift, 0x4000
    // Ctrl, 0x8000 Alt. Ctrl+S is 0x4000 + 0x53 = 0x4053, and all three with A make 0xE000 + 0x41
    // = 0xE041.
    const struct {
        QKeyCombination key;
        TShortCut shortCut;
    } cases[] = {
        {Qt::CTRL | Qt::Key_S, 0x4053},
        {Qt::SHIFT | Qt::Key_F5, 0x2074},
        {Qt::ALT | Qt::Key_Delete, 0x802E},
        {Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_A, 0xE041},
        {Qt::CTRL | Qt::Key_Return, 0x400D},
        {Qt::CTRL | Qt::Key_Comma, 0x40BC},
        {Qt::ALT | Qt::Key_7, 0x8037},
        {QKeyCombination(Qt::Key_F12), 0x007B},
        {Qt::SHIFT | Qt::Key_Apostrophe, 0x20DE},
    };
    TForm form;
    THotKey hotKey(&form, &form);
    EXPECT_EQ(hotKey.HotKey(), scNone);
    for (const auto& c : cases) {
        const QString name = QKeySequence(c.key).toString();
        EXPECT_EQ(KeyToShortCut(c.key), c.shortCut) << name.toStdString();
        hotKey.SetHotKey(c.shortCut);
        EXPECT_EQ(hotKey.keySequence(), QKeySequence(c.key)) << name.toStdString();
        EXPECT_EQ(hotKey.HotKey(), c.shortCut) << name.toStdString();
    }
}

TEST(HotKey, KeysWithoutAShortCutAreNone) {
    EXPECT_EQ(KeyToShortCut(Qt::META | Qt::Key_A), scNone) << "no flag for Meta";
    EXPECT_EQ(KeyToShortCut(QKeyCombination(Qt::Key_VolumeUp)), scNone);
    // Qt reports Shift+Tab as Key_Backtab. It shares the code 0x09 with Tab, so the way back gives
    // Shift with Key_Tab: the value is stable, the Qt key is not.
    EXPECT_EQ(KeyToShortCut(Qt::SHIFT | Qt::Key_Backtab), scShift | 0x09);
    EXPECT_EQ(ShortCutToKey(scShift | 0x09), Qt::SHIFT | Qt::Key_Tab);

    TForm form;
    THotKey hotKey(&form, &form);
    hotKey.SetHotKey(scCtrl | 'S');
    hotKey.SetHotKey(scNone);
    EXPECT_TRUE(hotKey.keySequence().isEmpty());
    EXPECT_EQ(hotKey.HotKey(), scNone);
}

// Values that no key of this keyboard gives show as no key, and come back as they were set
// until the user chooses a key.
TEST(HotKey, AValueWithoutAKeyIsKeptUntilAKeyIsChosen) {
    TForm form;
    THotKey hotKey(&form, &form);
    // scCtrl has a modifier but no key, and 0x1041 has a bit set beside the three modifiers,
    // although its low byte is that of A.
    for (TShortCut kept : {TShortCut(scCtrl), TShortCut(0x00FF), TShortCut(scAlt | 0xAF),
                           TShortCut(0x1041), TShortCut(scCtrl | 0xE2)}) {
        SCOPED_TRACE(kept);
        hotKey.SetHotKey(scCtrl | 'S');
        hotKey.SetHotKey(kept);
        EXPECT_TRUE(hotKey.keySequence().isEmpty());
        EXPECT_EQ(hotKey.HotKey(), kept);
        hotKey.setKeySequence(QKeySequence(Qt::ALT | Qt::Key_X)); // the user
        EXPECT_EQ(hotKey.HotKey(), scAlt | 'X');
    }
    // Both values show as an empty sequence, so the widget looks the same before and after; only
    // the kept value tells them apart, and scNone must clear it.
    hotKey.SetHotKey(0x00FF);
    hotKey.SetHotKey(scNone);
    EXPECT_EQ(hotKey.HotKey(), scNone);
}

TEST(HotKey, KeypadFunctionAndPunctuationKeysConvertBothWays) {
    // The keypad modifier picks another code for the same character: Ctrl with the keypad's 0
    // gives 0x4060, while the main 0 would make it 0x4030.
    const struct {
        QKeyCombination key;
        TShortCut shortCut;
    } cases[] = {
        {Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_0, 0x4060},
        {Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Asterisk, 0x406A},
        {Qt::KeypadModifier | Qt::Key_9, 0x0069},
        {Qt::AltModifier | Qt::KeypadModifier | Qt::Key_Plus, 0x806B},
        {Qt::KeypadModifier | Qt::Key_Comma, 0x006C},
        {Qt::ShiftModifier | Qt::KeypadModifier | Qt::Key_Minus, 0x206D},
        {Qt::KeypadModifier | Qt::Key_Period, 0x006E},
        {Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Slash, 0x406F},
        {QKeyCombination(Qt::Key_F13), 0x007C},
        {Qt::CTRL | Qt::Key_F24, 0x4087},
        {QKeyCombination(Qt::Key_Clear), 0x000C},
        {Qt::SHIFT | Qt::Key_Print, 0x202C},
        {QKeyCombination(Qt::Key_Menu), 0x005D},
        {Qt::CTRL | Qt::Key_ScrollLock, 0x4091},
        {Qt::CTRL | Qt::Key_Semicolon, 0x40BA},
        {Qt::CTRL | Qt::Key_Equal, 0x40BB},
        {Qt::ALT | Qt::Key_Minus, 0x80BD},
        {Qt::CTRL | Qt::Key_Slash, 0x40BF},
        {Qt::CTRL | Qt::Key_QuoteLeft, 0x40C0},
        {Qt::CTRL | Qt::Key_BracketLeft, 0x40DB},
        {Qt::CTRL | Qt::Key_Backslash, 0x40DC},
        {Qt::CTRL | Qt::Key_BracketRight, 0x40DD},
    };
    TForm form;
    THotKey hotKey(&form, &form);
    for (const auto& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key).toString().toStdString());
        EXPECT_EQ(KeyToShortCut(c.key), c.shortCut);
        EXPECT_EQ(ShortCutToKey(c.shortCut), c.key);
        hotKey.SetHotKey(c.shortCut);
        EXPECT_EQ(hotKey.HotKey(), c.shortCut);
    }
    // The keypad's navigation keys are the main ones.
    EXPECT_EQ(KeyToShortCut(Qt::KeypadModifier | Qt::Key_Home), 0x0024);
    // These go one way only: the codes are those of the main keys, so the keypad modifier is lost.
    EXPECT_EQ(KeyToShortCut(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Delete), 0x402E);
    EXPECT_EQ(KeyToShortCut(Qt::KeypadModifier | Qt::Key_Enter), 0x000D);
}

// Qt names the symbol that Shift gives; the value holds the key and Shift, the symbol's key
// with or without Shift among the modifiers.
TEST(HotKey, AShiftedSymbolIsItsKeyWithShift) {
    const struct {
        Qt::Key symbol;
        quint8 virtualKey;
    } cases[] = {
        {Qt::Key_Exclam, '1'},     {Qt::Key_At, '2'},          {Qt::Key_NumberSign, '3'},
        {Qt::Key_Dollar, '4'},     {Qt::Key_Percent, '5'},     {Qt::Key_AsciiCircum, '6'},
        {Qt::Key_Ampersand, '7'},  {Qt::Key_Asterisk, '8'},    {Qt::Key_ParenLeft, '9'},
        {Qt::Key_ParenRight, '0'}, {Qt::Key_Colon, 0xBA},      {Qt::Key_Plus, 0xBB},
        {Qt::Key_Less, 0xBC},      {Qt::Key_Underscore, 0xBD}, {Qt::Key_Greater, 0xBE},
        {Qt::Key_Question, 0xBF},  {Qt::Key_AsciiTilde, 0xC0}, {Qt::Key_BraceLeft, 0xDB},
        {Qt::Key_Bar, 0xDC},       {Qt::Key_BraceRight, 0xDD}, {Qt::Key_QuoteDbl, 0xDE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QKeySequence(c.symbol).toString().toStdString());
        // Key_Exclam alone already implies Shift: 0x2000 + 0x31 = 0x2031. With Ctrl and Shift
        // given as well it is 0x6031, so Shift is not counted twice.
        EXPECT_EQ(KeyToShortCut(QKeyCombination(c.symbol)), scShift | c.virtualKey);
        EXPECT_EQ(KeyToShortCut(Qt::CTRL | Qt::SHIFT | c.symbol), scCtrl | scShift | c.virtualKey);
        EXPECT_EQ(KeyToShortCut(ShortCutToKey(scShift | c.virtualKey)), scShift | c.virtualKey);
    }
}

TEST(HotKey, EveryValueWithAKeyComesBackAsItWas) {
    int withKey = 0;
    // The counter is an int because a 16-bit one would wrap from 0xFFFF to 0 and the loop would
    // never end.
    for (int value = 0; value <= 0xFFFF; ++value) {
        const QKeyCombination key = ShortCutToKey(TShortCut(value));
        if (key.key() == Qt::Key_unknown)
            continue;
        ++withKey;
        ASSERT_EQ(KeyToShortCut(key), value) << QKeySequence(key).toString().toStdString();
    }
    // Each of the eight modifier sets with every code that names a key.
    EXPECT_EQ(withKey, 8 * 114);
}

TEST(Shape, PaintsItsBrushColour) {
    TForm form;
    TShape shape(&form, &form);
    EXPECT_EQ(shape.BrushColor(), clWhite);
    // clBtnFace is a system colour: the getter must give it back unchanged, while the painted
    // pixel has the colour that ColorToQColor finds for it.
    for (TColor color : {clRed, clNavy, clBtnFace}) {
        shape.SetBrushColor(color);
        EXPECT_EQ(shape.BrushColor(), color) << "a system colour stays one";
        const QImage picture = shape.grab().toImage();
        EXPECT_EQ(picture.pixelColor(32, 32), ColorToQColor(color)) << Qt::hex << color;
        EXPECT_EQ(picture.pixelColor(0, 32), QColor(Qt::black));
    }
}

TEST(NonVisualComponents, DialogsKeepTheirValuesAndBelongToTheirOwner) {
    TForm form;
    auto* colors = new TColorDialog(&form);
    EXPECT_EQ(colors->Color(), clBlack);
    colors->SetColor(clSkyBlue);
    EXPECT_EQ(colors->Color(), clSkyBlue);

    auto* fonts = new TFontDialog(&form);
    // Font() must hand out the dialog's own font and not a copy, or these three changes would be
    // lost.
    fonts->Font().SetName("DejaVu Sans");
    fonts->Font().SetSize(13);
    fonts->Font().SetColor(clMaroon);
    EXPECT_EQ(fonts->Font().Name(), "DejaVu Sans");
    EXPECT_EQ(fonts->Font().Size(), 13);
    EXPECT_EQ(fonts->Font().Color(), clMaroon);
    EXPECT_NE(form.Font().Size(), 13) << "free-standing, not the form's font";

    EXPECT_EQ(form.Components(), (std::vector<TComponent*>{colors, fonts}));
    EXPECT_EQ(colors->parent(), &form);
}

// Sends a press and a move straight to the widget, so no visible window or real mouse is needed.
// Both global points are taken before the widget moves. There is no release, so the drag is still
// under way when the caller looks.
void Drag(QWidget& widget, QPoint from, QPoint to) {
    QMouseEvent press(QEvent::MouseButtonPress, from, widget.mapToGlobal(from), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
    QMouseEvent move(QEvent::MouseMove, to, widget.mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
}

TEST(Splitter, MovesAlongTheAxisOfItsAlignment) {
    TForm form;
    form.resize(400, 300);
    TSplitter splitter(&form, &form);
    EXPECT_EQ(splitter.Align(), alLeft);
    const struct {
        TAlign align;
        QPoint expected;
    } cases[] = {{alLeft, {130, 50}},   {alRight, {130, 50}},  {alTop, {100, 70}},
                 {alBottom, {100, 70}}, {alClient, {100, 50}}, {alNone, {100, 50}}};
    for (const auto& c : cases) {
        splitter.SetAlign(c.align);
        splitter.SetLeft(100);
        splitter.SetTop(50);
        EXPECT_EQ(splitter.Left(), 100);
        EXPECT_EQ(splitter.Top(), 50);
        // From (1, 1) to (31, 21) is 30 right and 20 down. A left or right splitter takes only the
        // 30, so 100 becomes 130; a top or bottom one takes only the 20, so 50 becomes 70; with
        // alClient and alNone it stays put.
        Drag(splitter, {1, 1}, {31, 21});
        EXPECT_EQ(splitter.pos(), c.expected) << c.align;
    }
}

TEST(Frame, OwnsTheComponentsMadeWithIt) {
    TForm form;
    auto* frame = new TFrame(&form, &form);
    // The first argument is the owner and the second the parent widget. Both edits sit in the
    // frame, but only the one made with the frame as owner is among its components.
    auto* inside = new TEdit(frame, frame);
    auto* onForm = new TEdit(&form, frame);
    EXPECT_EQ(frame->Components(), (std::vector<TComponent*>{inside}));
    EXPECT_EQ(form.Components(), (std::vector<TComponent*>{frame, onForm}));
    EXPECT_EQ(inside->Owner(), frame);
    EXPECT_EQ(onForm->parentWidget(), frame) << "placed in the frame, owned by the form";
}

} // namespace
