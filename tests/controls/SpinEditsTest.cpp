// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/VarnSpinEdit.h"
#include "controls/VarnSpinEditD.h"
#include "controls/VarnSpinEditSplit.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Form.h"
#include "platform/ui/Label.h"
#include "support/LoadingForm.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Tests four number boxes: the plain spin edit, one that turns red outside its range, one framed
// by two captions and one that reports changes again after a delay. Values come either from code
// or from typed keys, and the tests keep the two apart because typing is not clamped. Colours are
// read from the palette, not from the screen. The delay tests run the event loop with short real
// waits, so their results rest on the order of timers and not on exact times.
QColor BoxColor(const QWidget& Box) {
    return Box.palette().color(QPalette::Base);
}

// Selecting everything first makes the first key replace the old text. Each key after that is a
// separate change.
void Retype(TSpinEdit& Spin, const QString& Text) {
    Spin.selectAll();
    QTest::keyClicks(&Spin, Text);
}

TEST(VarnSpinEdit, ValueOutsideTheRangeTurnsRedAndIsNotReported) {
    TForm form;
    TVarnSpinEdit spin(&form, &form);
    spin.SetMaxValue(10);
    int changes = 0;
    spin.OnChange = [&](TComponent* Sender) {
        EXPECT_EQ(Sender, &spin);
        ++changes;
    };
    const QColor window = BoxColor(spin);
    // The changes column is a running total over single keys. Retyping "10" adds two, for 1 and
    // 10. Typing "-3" adds one, for the lone minus that reads as the minimum; -3 itself is out of
    // range and turns the box red without a report.
    const struct {
        QString typed;
        bool red;
        int changes;
    } steps[] = {
        {"11", true, 1},                   // "1" is in range, "11" is not
        {"10", false, 3}, {"-", false, 4}, // no number: reads as the minimum
        {"-3", true, 5},  {"0", false, 6},
    };
    for (const auto& s : steps) {
        Retype(spin, s.typed);
        EXPECT_EQ(BoxColor(spin), s.red ? ColorToQColor(clRed) : window) << s.typed.toStdString();
        EXPECT_EQ(changes, s.changes) << s.typed.toStdString();
    }
    EXPECT_EQ(spin.palette().color(QPalette::Text), form.palette().color(QPalette::Text));
    Retype(spin, "12");
    EXPECT_EQ(spin.palette().color(QPalette::Text), QColor(Qt::black)) << "readable on red";
}

TEST(VarnSpinEdit, EqualLimitsOfZeroLeaveOnlyZeroInRange) {
    TForm form;
    TVarnSpinEdit spin(&form, &form);
    int changes = 0;
    spin.OnChange = [&](TComponent*) {
        ++changes;
    };
    // Both limits are still 0. That switches clamping off but not the range check, so 7 is kept,
    // shown in red and not reported.
    spin.SetValue(7);
    EXPECT_EQ(spin.Value(), 7) << "equal limits do not clamp";
    EXPECT_EQ(BoxColor(spin), ColorToQColor(clRed));
    EXPECT_EQ(changes, 0);
    spin.SetValue(0);
    EXPECT_NE(BoxColor(spin), ColorToQColor(clRed));
    EXPECT_EQ(changes, 1);
}

TEST(SpinEdit, ValuesSetInCodeOrSteppedStayWithinTheLimits) {
    TForm form;
    TSpinEdit spin(&form, &form);
    spin.SetMinValue(-5);
    spin.SetMaxValue(5);
    spin.SetValue(9);
    EXPECT_EQ(spin.Value(), 5);
    spin.SetValue(-9);
    EXPECT_EQ(spin.Value(), -5);
    // Steps of 3 from -5 give -2, then -5, and the last step stops at the limit instead of
    // reaching -8.
    spin.Increment = 3;
    spin.stepUp();
    EXPECT_EQ(spin.Value(), -2);
    spin.stepDown();
    spin.stepDown();
    EXPECT_EQ(spin.Value(), -5);
    Retype(spin, "42");
    EXPECT_EQ(spin.Value(), 42) << "typing is free";
}

TEST(VarnSpinEditSplit, StartsWithItsDesignedCaptionsAndRange) {
    TForm form;
    TVarnSpinEditSplit split(&form, &form);
    EXPECT_EQ(split.Caption1(), "Front label");
    EXPECT_EQ(split.Caption2(), "%");
    EXPECT_EQ(split.Value(), 0);
    EXPECT_EQ(split.Spin()->MinValue(), 0);
    EXPECT_EQ(split.Spin()->MaxValue(), 10);
    EXPECT_EQ(split.Height(), 22);
    EXPECT_EQ(split.Spin()->Name(), "Spin");
    EXPECT_EQ(split.Spin()->Owner(), &split);
    EXPECT_EQ(split.Spin()->Width(), 50);
    split.SetValue(4);
    EXPECT_EQ(split.Spin()->Value(), 4);
    split.SetValue(40);
    EXPECT_EQ(split.Value(), 10);
}

TEST(VarnSpinEditSplit, PanelEndsTwoPixelsAfterTheEndCaption) {
    TForm form;
    TVarnSpinEditSplit split(&form, &form);
    auto* front = split.findChild<TLabel*>("LabelFront");
    auto* end = split.findChild<TLabel*>("LabelEnd");
    ASSERT_TRUE(front && end);
    // Run again after each caption change, because the parts must move at once: spin box 9 pixels
    // after the front label, end label 6 after the 50-pixel spin box, panel edge 2 after that.
    auto checkLayout = [&] {
        EXPECT_EQ(front->x(), 0);
        EXPECT_GE(front->width(), front->fontMetrics().horizontalAdvance(front->Caption()));
        EXPECT_EQ(split.Spin()->x(), front->x() + front->width() + 6 + 3);
        EXPECT_EQ(end->x(), split.Spin()->x() + 50 + 3 + 3);
        EXPECT_EQ(split.Width(), end->x() + end->width() + 2);
    };
    checkLayout();
    const int narrow = split.Width();
    split.SetCaption1("A much longer caption in front");
    checkLayout();
    EXPECT_GT(split.Width(), narrow);
    split.SetCaption2("% of the cores");
    checkLayout();
    split.SetCaption1("");
    split.SetCaption2("");
    checkLayout();
    // Empty captions take no width, so just the fixed gaps and the spin box remain: 67 pixels.
    EXPECT_EQ(split.Width(), 6 + 3 + 50 + 3 + 3 + 2);
}

TEST(VarnSpinEditSplit, LoadingReachesItsOwnControls) {
    LoadingForm form;
    auto* split = new TVarnSpinEditSplit(&form, &form);
    // The inner spin box must enter and leave the loading state together with the panel, or it
    // would behave as finished while the form is still being read.
    EXPECT_NE(split->Spin()->ComponentState() & TComponent::csLoading, 0);
    form.FinishLoading();
    EXPECT_EQ(split->Spin()->ComponentState() & TComponent::csLoading, 0);
}

// Waits up to `Limit` ms for `Done`; the delays here are short, so every test stays brief.
template <typename Condition> bool WaitFor(Condition Done, int Limit) {
    QDeadlineTimer deadline(Limit);
    // qWait keeps the event loop running, without which the control's timer could not fire.
    while (!Done() && !deadline.hasExpired())
        QTest::qWait(5);
    // Asked once more because the condition may have come true during the last wait.
    return Done();
}

class VarnSpinEditD : public ::testing::Test {
protected:
    static constexpr int Delay = 300;
    VarnSpinEditD() {
        Spin.SetDelay(Delay);
        // A new control already has a delayed event pending. Without this stop, that event would
        // add an extra entry to Values in the tests below.
        Spin.StopTimer();
        Spin.OnChange = [this](TComponent*) {
            ++Changes;
        };
        // Stores the value as it is when the delayed event arrives, so corrections made before the
        // event show up in the list.
        Spin.OnChanged = [this](TComponent* Sender) {
            EXPECT_EQ(Sender, &Spin);
            Values.push_back(Spin.Value());
        };
    }

    TForm Form;
    TVarnSpinEditD Spin{&Form, &Form};
    int Changes = 0;
    std::vector<int> Values;
};

TEST_F(VarnSpinEditD, BurstOfChangesGivesOneDelayedEvent) {
    for (int value : {1, 2, 3}) {
        Spin.SetValue(value);
        // 30 ms between changes is far below the 300 ms delay, so each change restarts the wait
        // before it can run out.
        QTest::qWait(Delay / 10);
    }
    EXPECT_EQ(Changes, 3) << "each change at once";
    EXPECT_TRUE(Values.empty()) << "the delay counts from the last change";
    ASSERT_TRUE(WaitFor([this] { return !Values.empty(); }, 20 * Delay));
    // Two more full delays give a wrong second event time to arrive before the list is checked.
    QTest::qWait(2 * Delay);
    EXPECT_EQ(Values, std::vector<int>{3});
}

TEST_F(VarnSpinEditD, ValueBeyondTheMaximumIsCorrectedAndReportedTwice) {
    Spin.SetMaxValue(100);
    Retype(Spin, "150");
    // The value is cut to 100 before the first delayed event is seen, and another event with 100
    // follows, so the wait allows for two delays.
    ASSERT_TRUE(WaitFor([this] { return Values.size() == 2; }, 40 * Delay));
    EXPECT_EQ(Values, (std::vector<int>{100, 100}));
    EXPECT_EQ(Spin.Value(), 100);
    QTest::qWait(2 * Delay);
    EXPECT_EQ(Values.size(), 2u);
}

// The minimum is left at 0 here and is ignored by the delayed correction, so -5 comes through
// unchanged. With limits of -2 and 0 the same holds for 9.
TEST_F(VarnSpinEditD, AMinimumOfZeroIsNoLimit) {
    Spin.SetMaxValue(100);
    Retype(Spin, "-5");
    ASSERT_TRUE(WaitFor([this] { return !Values.empty(); }, 20 * Delay));
    QTest::qWait(2 * Delay);
    EXPECT_EQ(Values, std::vector<int>{-5});

    Spin.SetMinValue(-2);
    Spin.SetMaxValue(0);
    Retype(Spin, "9");
    ASSERT_TRUE(WaitFor([this] { return Values.size() == 2; }, 20 * Delay));
    QTest::qWait(2 * Delay);
    EXPECT_EQ(Values, (std::vector<int>{-5, 9})) << "a maximum of 0 is no limit either";
}

TEST_F(VarnSpinEditD, StoppedOrZeroDelayGivesNoDelayedEvent) {
    Spin.SetValue(4);
    Spin.StopTimer();
    QTest::qWait(3 * Delay);
    EXPECT_TRUE(Values.empty());

    Spin.SetValue(5);
    // A delay of 0 also drops the event still pending from the value 5, and the value 6 then
    // starts none. OnChange is unaffected and counts all three values.
    Spin.SetDelay(0);
    Spin.SetValue(6);
    QTest::qWait(3 * Delay);
    EXPECT_TRUE(Values.empty());
    EXPECT_EQ(Changes, 3);
}

TEST(VarnSpinEditDNew, ANewControlReportsOnceAfterItsDelay) {
    TForm form;
    TVarnSpinEditD spin(&form, &form);
    EXPECT_EQ(spin.Delay(), 1200);
    spin.SetDelay(100);
    int changed = 0;
    spin.OnChanged = [&](TComponent*) {
        ++changed;
    };
    // The event comes without the value being touched. The limit of 3000 ms would cover even the
    // default delay of 1200, and the wait after it shows that the event does not repeat.
    ASSERT_TRUE(WaitFor([&] { return changed > 0; }, 3000));
    QTest::qWait(300);
    EXPECT_EQ(changed, 1);
}

} // namespace
