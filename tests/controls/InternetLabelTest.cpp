// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/InternetLabel.h"
#include "platform/ui/Form.h"
#include "support/ShellRecorder.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

// Drives a link label with made-up pointer events and checks its colours, underline, hint and what
// it asks the shell to open. The helpers send enter, leave and click events directly to the label,
// so no real pointer is involved. The fixture pairs the label with a recorder that lists the open
// requests and whose OpenResult decides how they end. A click first reports OnClick, and a handler
// may then allow or veto the opening.
void Enter(TInternetLabel& label) {
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&label, &event);
}

void Leave(TInternetLabel& label) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&label, &event);
}

// A click needs both press and release. On release the list of held buttons is empty, as Qt
// reports it once the button is up.
void ClickOn(TInternetLabel& label) {
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, QPointF(2, 2), label.mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&label, &event);
    }
}

// Style is a set of bits, so the underline is tested by its own bit and other styles do not
// disturb the answer.
bool Underlined(TInternetLabel& label) {
    return label.Font().Style() & StyleBit(fsUnderline);
}

class InternetLabel : public ::testing::Test {
protected:
    TForm form;
    TInternetLabel label{&form, &form};
    ShellRecorder shell;
    int clicks = 0;
    void SetUp() override {
        // Makes sure that the point (2, 2) used by ClickOn lies inside the label, which has no
        // caption to give it a size.
        label.resize(100, 20);
        label.OnClick = [this](TComponent*) {
            ++clicks;
        };
    }
};

TEST_F(InternetLabel, StartsAsAnUnvisitedLinkWithAHandCursor) {
    EXPECT_EQ(label.Cursor(), crHandPoint);
    EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(label.Font().Color(), clBlue);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_EQ(label.Font().Style(), 0);
    EXPECT_FALSE(label.Visited());
}

TEST_F(InternetLabel, ClickOpensTheLinkAndColoursItVisitedAtOnce) {
    label.SetLink("https://example.org/tools");
    Enter(label);
    EXPECT_EQ(label.Font().Color(), clRed);
    ClickOn(label);
    EXPECT_EQ(clicks, 1);
    ASSERT_EQ(shell.Opens.size(), 1u);
    EXPECT_EQ(shell.Opens[0].File, "https://example.org/tools");
    EXPECT_TRUE(label.Visited());
    EXPECT_EQ(label.Font().Color(), clPurple) << "visited colour shows while still over it";

    // This result stands for a refused open. The pointer has not left the label, yet the colour
    // goes to the unvisited blue and not to the red used under the pointer.
    shell.OpenResult = 2;
    label.Visit();
    EXPECT_FALSE(label.Visited()) << "a refused open marks the link not visited";
    EXPECT_EQ(label.Font().Color(), clBlue);
}

TEST_F(InternetLabel, EmptyLinkOrVetoOpensNothing) {
    // The click itself is still reported; it is the missing address that stops the opening.
    ClickOn(label);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(shell.Opens.empty());

    label.OnLinkActivating = [](TComponent*, bool& canActivate) {
        canActivate = true;
    };
    ClickOn(label);
    ASSERT_EQ(shell.Opens.size(), 1u) << "the handler may allow the empty address";
    EXPECT_EQ(shell.Opens[0].File, "");

    label.SetLink("https://example.org");
    label.SetVisited(true);
    label.OnLinkActivating = [](TComponent*, bool& canActivate) {
        canActivate = false;
    };
    // If the open were tried, this result would clear Visited. That Visited stays true therefore
    // shows that the veto comes before the attempt.
    shell.OpenResult = 2;
    ClickOn(label);
    EXPECT_EQ(shell.Opens.size(), 1u);
    EXPECT_TRUE(label.Visited()) << "a veto leaves Visited alone";
}

TEST_F(InternetLabel, LinkHintCopiesTheAddressOnlyWhenTheLinkIsSet) {
    label.SetLink("https://one.example");
    EXPECT_EQ(label.Hint(), "");
    label.LinkHint = true;
    EXPECT_EQ(label.Hint(), "") << "switching LinkHint on does not touch the hint";
    label.SetLink("https://two.example");
    EXPECT_EQ(label.Hint(), "https://two.example");
}

TEST_F(InternetLabel, UnderlineAndColoursFollowThePointer) {
    label.Font().SetStyle(StyleBit(fsUnderline)); // as a window description may give it
    int entered = 0, left = 0;
    label.OnMouseEnter = [&](TComponent*) {
        ++entered;
    };
    label.OnMouseLeave = [&](TComponent*) {
        ++left;
    };
    EXPECT_TRUE(Underlined(label));

    label.SetOverColor(clGreen);
    EXPECT_EQ(label.Font().Color(), clBlue) << "over colour shows only under the pointer";
    Enter(label);
    EXPECT_TRUE(Underlined(label));
    EXPECT_EQ(label.Font().Color(), clGreen);
    // Under the pointer a new over colour shows at once, while a new unvisited colour is just
    // stored and appears when the pointer leaves.
    label.SetOverColor(clMaroon);
    EXPECT_EQ(label.Font().Color(), clMaroon);
    label.SetNotVisitedColor(clTeal);
    EXPECT_EQ(label.Font().Color(), clMaroon);

    Leave(label);
    // Leaving removes the underline even though the font had it from the start.
    EXPECT_FALSE(Underlined(label));
    EXPECT_EQ(label.Font().Color(), clTeal);
    Enter(label);
    EXPECT_TRUE(Underlined(label));
    // The label's own reaction to the pointer does not swallow the events: the two entries and the
    // one exit all reach the handlers.
    EXPECT_EQ(entered, 2);
    EXPECT_EQ(left, 1);
}

} // namespace
