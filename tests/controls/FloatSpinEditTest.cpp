// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/FloatSpinEdit.h"
#include "controls/RealFormat.h"
#include "platform/os/Exceptions.h"
#include "platform/ui/Beep.h"
#include "platform/ui/MessageBox.h"
#include "support/FormatSettingsScope.h"
#include "support/LoadingForm.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Exercises the formatting of real numbers and the spin edit that builds on it. The formatting
// tests compare values with their text under two sets of format settings. The control's tests send
// keys, clicks and focus events to its inner edit box and arrows, then compare three things: the
// stored value, the text shown and the number of OnChange calls. The shared fixture works with a
// full stop as separator, counts the changes and records the beeps. The last tests use real window
// activation and a form that is still loading, and set up their own forms.
const TFormatSettings Dot{".", "M/d/yy"};
const TFormatSettings Comma{",", "dd.MM.yyyy"};
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Sends the event straight to the widget, so its handler runs at once and the test does not depend
// on which window is active.
void LeaveFocus(QWidget* Widget) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(Widget, &out);
}

void EnterFocus(QWidget* Widget) {
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(Widget, &in);
}

class FloatSpinEdit : public ::testing::Test {
protected:
    // The handler installed before is kept for the destructor, and beeps are collected in a list.
    // OnChange must name the spin edit itself as the sender, not its inner edit box or arrows.
    FloatSpinEdit() {
        FPreviousBeep = SetBeepHandler([this](int Type) { Beeps.push_back(Type); });
        Form.show();
        Spin.OnChange = [this](TComponent* Sender) {
            EXPECT_EQ(Sender, &Spin);
            ++Changes;
        };
    }
    // The installed handler captures this object, so it must be replaced before the members it
    // writes to are destroyed.
    ~FloatSpinEdit() override { SetBeepHandler(std::move(FPreviousBeep)); }

    // Characters arrive one at a time, so typing "50" passes through the value 5 and can report
    // two changes.
    void Type(const QString& Keys) { QTest::keyClicks(Spin.EditBox(), Keys); }
    void Press(Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
        QTest::keyClick(Spin.EditBox(), Key, Modifiers);
    }
    QString Text() const { return Spin.EditBox()->Text(); }

    // The order of these members matters. The separator is set before the control is built, and
    // Spin comes after Form so that it is destroyed first; otherwise the form would delete a child
    // that is not on the heap.
    FormatSettingsScope FDot{Dot};
    TForm Form;
    TFloatSpinEdit Spin{&Form, &Form};
    int Changes = 0;
    std::vector<int> Beeps;

private:
    BeepHandler FPreviousBeep;
};

// Exact halves go to the even neighbour: with no decimals 2.5 gives 2 and 3.5 gives 4. A negative
// number that rounds to zero loses its minus. Asking for more decimals than a double holds adds no
// noise: 0.1 + 0.2 with 20 decimals is still 0.3.
TEST(RealFormat, ShowsAtMostTheDecimalsWithoutTrailingZeros) {
    const struct {
        double value;
        quint8 decimals;
        const char* dot;
        const char* comma;
    } cases[] = {
        {1.5, 2, "1.5", "1,5"},
        {2.0, 2, "2", "2"},
        {10.0, 2, "10", "10"},
        {0.0, 2, "0", "0"},
        {-0.25, 2, "-0.25", "-0,25"},
        {1.25, 3, "1.25", "1,25"},
        {123456.789, 2, "123456.79", "123456,79"},
        {-0.004, 2, "0", "0"},
        {2.5, 0, "2", "2"},
        {3.5, 0, "4", "4"},
        {-2.5, 0, "-2", "-2"},
        {-0.4, 0, "0", "0"},
        {1e20, 2, "100000000000000000000", "100000000000000000000"},
        {0.1 + 0.2, 20, "0.3", "0,3"},
        {1.0 / 3.0, 20, "0.3333333333333333", "0,3333333333333333"},
        {-1234.5678, 255, "-1234.5678", "-1234,5678"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dot);
        // The same number is formatted under both settings, so just the separator may differ
        // between the two texts.
        for (const auto& [settings, text] : {std::pair(Dot, c.dot), std::pair(Comma, c.comma)}) {
            FormatSettingsScope scope(settings);
            EXPECT_EQ(FormatRealValue(c.value, c.decimals), text);
        }
    }
}

TEST(RealFormat, RefusesNotANumberAndAMissingSeparator) {
    FormatSettingsScope scope(Dot);
    // Zero decimals is tried as well, because NaN must be refused even where no separator would be
    // needed.
    for (quint8 decimals : {0, 2}) {
        try {
            FormatRealValue(NaN, decimals);
            ADD_FAILURE() << "formatted NaN with " << int(decimals) << " decimals";
        } catch (const EAssertionFailed& e) {
            EXPECT_TRUE(e.Message().startsWith("Float is NAN!")) << e.what();
        }
    }
    FormatSettingsScope noSeparator(TFormatSettings{"", "M/d/yy"});
    try {
        FormatRealValue(1.5, 2);
        ADD_FAILURE() << "formatted without a separator";
    } catch (const EAssertionFailed& e) {
        EXPECT_TRUE(e.Message().startsWith("Decimal separator not found!")) << e.what();
    }
    EXPECT_EQ(FormatRealValue(1.5, 0), "2") << "no separator needed for whole numbers";
}

TEST_F(FloatSpinEdit, StartsAtZeroWithItsDesignedText) {
    EXPECT_EQ(Spin.Value(), 0);
    // The starting text is a fixed "0.0" and not the formatted value, which would be "0" as
    // ValueAsString shows. It stays until something rewrites the text.
    EXPECT_EQ(Text(), "0.0");
    EXPECT_EQ(Spin.MinValue, -10);
    EXPECT_EQ(Spin.MaxValue, 10);
    EXPECT_DOUBLE_EQ(Spin.Increment, 0.1);
    EXPECT_EQ(Spin.Decimals, 2);
    EXPECT_EQ(Spin.Width(), 75);
    EXPECT_EQ(Spin.Height(), 21);
    // QRect::right() is the last column inside the rectangle, so the 1 is needed to say that the
    // arrows start directly after the edit box. For the same reason a width of 75 ends at 74.
    EXPECT_EQ(Spin.EditBox()->geometry().right() + 1, Spin.UpDown()->geometry().left());
    EXPECT_EQ(Spin.UpDown()->geometry().right(), 74);
    EXPECT_EQ(Spin.ValueAsString(), "0");
}

// The changes column is a running total. Setting 15 is clamped to 10 and counts; NaN becomes the
// minimum, -10, and counts; -11 is then clamped to the value already held, so the total stays at
// 3.
TEST_F(FloatSpinEdit, SettingTheValueClampsItAndReportsRealChangesOnly) {
    const struct {
        double set;
        double value;
        const char* text;
        int changes;
    } steps[] = {
        {1.5, 1.5, "1.5", 1}, {1.5, 1.5, "1.5", 1}, {15, 10, "10", 2},
        {NaN, -10, "-10", 3}, {-11, -10, "-10", 3}, {-0.25, -0.25, "-0.25", 4},
    };
    for (const auto& s : steps) {
        Spin.SetValue(s.set);
        EXPECT_EQ(Spin.Value(), s.value) << s.text;
        EXPECT_EQ(Text(), s.text);
        EXPECT_EQ(Changes, s.changes) << s.text;
    }
    Spin.MinValue = 5;
    Spin.MaxValue = 1;
    Spin.SetValue(3);
    EXPECT_EQ(Spin.Value(), 5) << "the lower bound wins when the bounds cross";

    Spin.Decimals = 0x103; // only the low byte counts
    // The crossed bounds from above have to be undone first, or the next value would be clamped.
    // With the low byte 3 as the number of decimals, 1.23456 then shows as 1.235.
    Spin.MinValue = 0;
    Spin.MaxValue = 10;
    Spin.SetValue(1.23456);
    EXPECT_EQ(Text(), "1.235");
    // The argument replaces the Decimals setting for this one call.
    EXPECT_EQ(Spin.ValueAsString(1), "1.2");
}

// The page keys run against their names: Page Down raises the value by 1 and Page Up lowers it.
// Home goes to the maximum and End to the minimum. Plain arrows move by Increment, while Shift or
// Ctrl with an arrow moves by 1.
TEST_F(FloatSpinEdit, KeysStepTheValue) {
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        double value;
        const char* text;
    } cases[] = {
        {Qt::Key_PageDown, Qt::NoModifier, 1, "1"},   {Qt::Key_PageUp, Qt::NoModifier, -1, "-1"},
        {Qt::Key_Up, Qt::ShiftModifier, 1, "1"},      {Qt::Key_Up, Qt::ControlModifier, 1, "1"},
        {Qt::Key_Down, Qt::ShiftModifier, -1, "-1"},  {Qt::Key_Up, Qt::NoModifier, 0.1, "0.1"},
        {Qt::Key_Down, Qt::NoModifier, -0.1, "-0.1"}, {Qt::Key_Home, Qt::NoModifier, 10, "10"},
        {Qt::Key_End, Qt::NoModifier, -10, "-10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Spin.SetValue(0);
        // Returning to 0 is itself a change after the first round, so the counter is cleared after
        // it and counts the key press alone.
        Changes = 0;
        Press(c.key, c.modifiers);
        EXPECT_NEAR(Spin.Value(), c.value, 1e-12);
        EXPECT_EQ(Text(), c.text);
        EXPECT_EQ(Changes, 1);
    }
    Spin.SetValue(10);
    Changes = 0;
    Press(Qt::Key_Up);
    EXPECT_EQ(Spin.Value(), 10);
    EXPECT_EQ(Changes, 0) << "no change at the bound";
}

TEST_F(FloatSpinEdit, HomeAndEndDoNotMoveTheCaret) {
    // A plain line edit would move its caret to the start or end on these keys. Here they set a
    // bound instead, so the caret must stay at 2 although the text goes from "5.25" to "10" and
    // then "-10".
    Spin.SetValue(5.25);
    Spin.EditBox()->SetSelStart(2);
    Press(Qt::Key_Home);
    EXPECT_EQ(Text(), "10");
    EXPECT_EQ(Spin.EditBox()->SelStart(), 2);
    Press(Qt::Key_End);
    EXPECT_EQ(Text(), "-10");
    EXPECT_EQ(Spin.EditBox()->SelStart(), 2);
    Spin.EditBox()->SetSelStart(1);
    Press(Qt::Key_Up);
    EXPECT_EQ(Text(), "-9.9");
    EXPECT_EQ(Spin.EditBox()->SelStart(), 1) << "the rewrite keeps the caret";
}

TEST_F(FloatSpinEdit, TypedValueOutsideTheRangeWaitsForTheFocusToLeave) {
    EnterFocus(Spin.EditBox());
    EXPECT_EQ(Spin.EditBox()->selectedText(), "0.0") << "entering selects the whole text";
    // The first digit replaces the selected "0.0". While the focus stays inside, 50 is stored
    // although the maximum is 10; clamping at each key would get in the way of typing.
    Type("50");
    EXPECT_EQ(Spin.Value(), 50);
    EXPECT_EQ(Text(), "50");
    EXPECT_EQ(Changes, 2) << "5, then 50";
    LeaveFocus(Spin.EditBox());
    EXPECT_EQ(Spin.Value(), 10);
    EXPECT_EQ(Text(), "10");
    EXPECT_EQ(Changes, 3);
    LeaveFocus(Spin.EditBox());
    EXPECT_EQ(Changes, 3) << "a value in range stays";
}

TEST_F(FloatSpinEdit, TypingTheSeparatorAndDecimalsKeepsTheTextUntilTheValueChanges) {
    Spin.EditBox()->selectAll();
    Type("1.05");
    EXPECT_DOUBLE_EQ(Spin.Value(), 1.05);
    EXPECT_EQ(Text(), "1.05");
    EXPECT_EQ(Changes, 2) << "1, then 1.05; '1.' and '1.0' are still 1";
    Type("0");
    EXPECT_EQ(Text(), "1.050") << "the same value: the text is left as typed";
    EXPECT_EQ(Changes, 2);

    // From here to the end of the test the separator is a comma, so "2,5" is a number and a full
    // stop is refused.
    FormatSettingsScope comma(Comma);
    Spin.EditBox()->selectAll();
    Type("2,5");
    EXPECT_EQ(Spin.Value(), 2.5);
    EXPECT_EQ(Text(), "2,5");
    Type(".");
    EXPECT_EQ(Text(), "2,5");
    EXPECT_EQ(Beeps, std::vector<int>{MB_ICONWARNING}) << "a full stop is no separator here";
}

TEST_F(FloatSpinEdit, RefusedCharactersBeepAndALoneMinusWaits) {
    Spin.SetValue(3);
    Changes = 0;
    // Neither an empty box nor a lone minus is taken as a number, so the value stays at 3 and no
    // change is reported until a digit follows.
    Spin.EditBox()->clear();
    Type("-");
    EXPECT_EQ(Text(), "-");
    EXPECT_EQ(Spin.Value(), 3);
    Type("a");
    // The euro sign has no key of its own to click, so it is sent as the text of an unknown key.
    QTest::sendKeyEvent(QTest::Click, Spin.EditBox(), Qt::Key_unknown, QString::fromUtf8("€"),
                        Qt::NoModifier);
    EXPECT_EQ(Text(), "-");
    EXPECT_EQ(Beeps.size(), 2u);
    EXPECT_EQ(Spin.Value(), 3);
    EXPECT_EQ(Changes, 0);
    Type("4");
    EXPECT_EQ(Spin.Value(), -4);
    EXPECT_EQ(Changes, 1);
    // The first Backspace leaves "-" and the second leaves nothing, and the value stays at -4
    // through both.
    Press(Qt::Key_Backspace);
    Press(Qt::Key_Backspace);
    EXPECT_EQ(Text(), "") << "editing keys pass";
    EXPECT_EQ(Spin.Value(), -4);
}

TEST_F(FloatSpinEdit, PastedTextThatIsNoNumberCountsAsZero) {
    Spin.SetValue(3);
    Changes = 0;
    // Pasting goes round the check on single keys, so the letter gets in without a beep. The text
    // as a whole is then no number: the value becomes 0, not 1, and the text is rewritten to
    // match.
    QApplication::clipboard()->setText("1a");
    Spin.EditBox()->selectAll();
    Spin.EditBox()->paste();
    EXPECT_EQ(Spin.Value(), 0);
    EXPECT_EQ(Text(), "0");
    EXPECT_EQ(Changes, 1);
    EXPECT_TRUE(Beeps.empty());
}

TEST_F(FloatSpinEdit, ALowerMaximumWaitsForTheNextChangeOrTheFocusToLeave) {
    Spin.SetValue(5);
    // Assigning the bound does not look at the current value, so 5 stays until the focus event
    // clamps it. That clamp is the second change, after the one from SetValue(5).
    Spin.MaxValue = 2;
    EXPECT_EQ(Spin.Value(), 5);
    EXPECT_EQ(Text(), "5");
    LeaveFocus(Spin.EditBox());
    EXPECT_EQ(Spin.Value(), 2);
    EXPECT_EQ(Changes, 2);
}

TEST_F(FloatSpinEdit, ArrowsStepWithinTheRange) {
    auto* up = Spin.UpDown()->findChild<QToolButton*>("UpButton");
    auto* down = Spin.UpDown()->findChild<QToolButton*>("DownButton");
    ASSERT_TRUE(up && down);
    // With steps of 4 the clicks give 4, 8 and then 10 instead of 12. The fourth click finds the
    // value at the bound already and reports nothing.
    Spin.Increment = 4;
    QTest::mouseClick(up, Qt::LeftButton);
    EXPECT_EQ(Spin.Value(), 4);
    QTest::mouseClick(up, Qt::LeftButton);
    QTest::mouseClick(up, Qt::LeftButton);
    EXPECT_EQ(Spin.Value(), 10) << "not beyond the maximum";
    EXPECT_EQ(Changes, 3);
    QTest::mouseClick(up, Qt::LeftButton);
    EXPECT_EQ(Changes, 3);
    Spin.SetValue(-8);
    QTest::mouseClick(down, Qt::LeftButton);
    EXPECT_EQ(Spin.Value(), -10) << "not below the minimum";
    EXPECT_EQ(Text(), "-10");
}

TEST_F(FloatSpinEdit, EnabledStateAndHintBelongToTheChildren) {
    // SetEnabled works on the edit box and the arrows and leaves Qt's own flag on the outer widget
    // alone, so Enabled() and isEnabled() can differ.
    Spin.SetEnabled(false);
    EXPECT_FALSE(Spin.Enabled());
    EXPECT_FALSE(Spin.EditBox()->isEnabled());
    EXPECT_FALSE(Spin.UpDown()->isEnabled());
    EXPECT_TRUE(Spin.isEnabled()) << "the control itself stays enabled";
    Spin.SetEnabled(true);
    EXPECT_TRUE(Spin.UpDown()->isEnabled());

    Spin.SetHint("Temperature limit");
    EXPECT_EQ(Spin.Hint(), "Temperature limit");
    EXPECT_EQ(Spin.UpDown()->toolTip(), "Temperature limit");
}

// The focus that a new window gives its first control counts; the focus that comes back when
// the user returns to the window does not select the text again.
TEST(FloatSpinEditFocus, AFreshWindowsFirstFocusSelectsTheWholeText) {
    FormatSettingsScope dot(Dot);
    TForm form;
    TFloatSpinEdit spin(&form, &form);
    form.show();
    form.activateWindow();
    // Real focus arrives with window activation, which is asynchronous, so the test has to wait
    // before it looks at the selection.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    ASSERT_TRUE(spin.EditBox()->hasFocus());
    EXPECT_EQ(spin.EditBox()->selectedText(), "0.0");
    // The value is 5 because the digit replaces the whole selected text.
    QTest::keyClicks(spin.EditBox(), "5");
    EXPECT_EQ(spin.Value(), 5);
    EXPECT_EQ(spin.EditBox()->Text(), "5");

    QTest::keyClick(spin.EditBox(), Qt::Key_End);
    TForm other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    ASSERT_TRUE(spin.EditBox()->hasFocus());
    EXPECT_EQ(spin.EditBox()->selectedText(), "") << "back in the window, the caret stays";
}

TEST(FloatSpinEditLoading, ChangesWhileLoadingUpdateTheTextWithoutEvents) {
    FormatSettingsScope dot(Dot);
    // Components on this form count as loading until FinishLoading is called. Until then both
    // SetValue and the arrow key change value and text but do not call OnChange.
    LoadingForm form;
    auto* spin = new TFloatSpinEdit(&form, &form);
    int changes = 0;
    spin->OnChange = [&](TComponent*) {
        ++changes;
    };
    spin->SetValue(2.5);
    EXPECT_EQ(spin->EditBox()->Text(), "2.5");
    QTest::keyClick(spin->EditBox(), Qt::Key_Up);
    EXPECT_DOUBLE_EQ(spin->Value(), 2.6);
    EXPECT_EQ(changes, 0);
    form.FinishLoading();
    spin->SetValue(3);
    EXPECT_EQ(changes, 1);
}

} // namespace
