// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/Exceptions.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/Form.h"
#include "platform/ui/TrackBar.h"
#include "support/MessageBoxRecorder.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// A press and release of the left button in the middle of `Target`, as the window system sends.
void UserClick(QWidget& Target) {
    // The position is in the target's own coordinates and the global one is derived from it, so
    // both name the same point even if the widget sits inside a form.
    const QPointF centre = QRectF(Target.rect()).center();
    const QPointF global = Target.mapToGlobal(centre);
    // The order matters: a Qt button clicks on a release that follows a press inside it, so the
    // release alone would do nothing.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // The last button argument is the state after the event: the left button is held after the
        // press and no button after the release.
        QMouseEvent event(type, centre, global, Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        // sendEvent delivers before it returns, so the click handler has run by the time UserClick
        // ends and the tests can check its results at once.
        QCoreApplication::sendEvent(&Target, &event);
    }
}

QString ErrorTitle() {
    return Application::Title() + " - Error";
}

TEST(ExceptionBoundary, AThrowingClickIsShownAndTheWindowKeepsWorking) {
    MessageBoxRecorder boxes;
    TForm form;
    TButton button(&form, &form);
    int clicks = 0;
    button.OnClick = [&clicks](TComponent*) {
        // The count goes up before the throw, so the failing click is counted too: 1 throws, 2
        // returns normally, which gives two clicks and one box.
        if (++clicks == 1)
            throw Exception("first click fails");
    };
    form.show();
    UserClick(button);
    UserClick(button);
    EXPECT_EQ(clicks, 2);
    // A fatal assertion, because the lines below index into the list and must not run when it is
    // empty.
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text, "first click fails");
    EXPECT_EQ(boxes.Boxes[0].Title, ErrorTitle());
    EXPECT_EQ(boxes.Boxes[0].Flags, MB_ICONERROR);
}

TEST(ExceptionBoundary, EveryKindOfExceptionIsShown) {
    MessageBoxRecorder boxes;
    TTrackBar bar(nullptr, nullptr);
    int kind = 0;
    // The handler holds a reference to `kind`, so the loop below picks the exception by changing
    // that variable before it moves the bar.
    bar.OnChange = [&kind](TComponent*) {
        switch (kind) {
        case 0:
            throw EAssertionFailed("broken", std::source_location::current());
        case 1:
            throw std::runtime_error("standard");
        default:
            throw 42;
        }
    };
    // The positions are 1, 2 and 3, a new one on each pass, so every call is a change that raises
    // OnChange.
    for (kind = 0; kind < 3; ++kind)
        bar.SetPosition(kind + 1);
    ASSERT_EQ(boxes.Boxes.size(), 3u);
    // Only the start is compared, since the assertion adds its source location after the message
    // and that varies with the file.
    EXPECT_TRUE(boxes.Boxes[0].Text.startsWith("broken ("));
    EXPECT_EQ(boxes.Boxes[1].Text, "standard");
    // An int carries no message of its own, so a fixed text stands in for it.
    EXPECT_EQ(boxes.Boxes[2].Text, "Unknown exception");
}

// A box that a running handler checks in code hands its failure back to that handler, which
// stops there: one box for the user, not one per failing core.
TEST(ExceptionBoundary, AnEventRaisedByAHandlerFailsBackIntoThatHandler) {
    MessageBoxRecorder boxes;
    TForm form;
    TButton all(&form, &form);
    TCheckBox first(&form, &form);
    TCheckBox second(&form, &form);
    int failing = 0;
    // Both boxes share one counter, so a value of 1 later shows that the second handler never ran.
    for (TCheckBox* box : {&first, &second})
        box->OnClick = [&failing](TComponent*) {
            ++failing;
            throw Exception("core refused");
        };
    bool reachedEnd = false;
    all.OnClick = [&](TComponent*) {
        // The handler of `first` throws out of this call into the running handler, so the two
        // lines below it are skipped.
        first.SetChecked(true);
        second.SetChecked(true);
        reachedEnd = true;
    };
    all.click();
    EXPECT_EQ(failing, 1);
    EXPECT_FALSE(reachedEnd);
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text, "core refused");

    // Code outside any handler is the outermost: its event is guarded.
    second.SetChecked(true);
    // One box came from the click above and one from this call. The box of `second` was still
    // unchecked, because the handler had stopped before reaching it, so this is a real change that
    // raises its event.
    EXPECT_EQ(boxes.Boxes.size(), 2u);
}

// A change that no platform call of the handler made is reported once the handler has ended.
TEST(ExceptionBoundary, AFailureKeptPastItsHandlerIsShownAtTheHandlersEnd) {
    MessageBoxRecorder boxes;
    TButton button(nullptr, nullptr);
    TCheckBox box(nullptr, nullptr);
    TCheckBox other(nullptr, nullptr);
    box.OnClick = [](TComponent*) {
        throw Exception("first");
    };
    other.OnClick = [](TComponent*) {
        throw Exception("second");
    };
    bool reachedEnd = false;
    button.OnClick = [&](TComponent*) {
        box.setChecked(true); // the toolkit's own call: it cannot hand the failure back
        other.setChecked(true);
        reachedEnd = true;
    };
    button.click();
    EXPECT_TRUE(reachedEnd);
    ASSERT_EQ(boxes.Boxes.size(), 2u);
    // The boxes are not in the order of the throws: the later failure is shown first, and the one
    // kept from `box` follows when the button's handler ends.
    EXPECT_EQ(boxes.Boxes[0].Text, "second");
    EXPECT_EQ(boxes.Boxes[1].Text, "first");
}

// A modal loop inside a handler serves events of its own: none may fail into that loop.
TEST(ExceptionBoundary, EventsOfANestedLoopAreGuardedThemselves) {
    MessageBoxRecorder boxes;
    TButton outer(nullptr, nullptr);
    TButton inner(nullptr, nullptr);
    inner.OnClick = [](TComponent*) {
        throw Exception("inside the modal loop");
    };
    bool outerFinished = false;
    outer.OnClick = [&](TComponent*) {
        QEventLoop modal;
        // Both timers are set before the loop starts but can fire only once it runs, so the click
        // happens inside the modal loop. The quit needs its timer as well, since a quit before
        // exec would have no effect and the loop would not end.
        QTimer::singleShot(0, &inner, [&inner] { inner.click(); });
        QTimer::singleShot(0, &modal, [&modal] { modal.quit(); });
        modal.exec();
        // Reached only if exec returned normally; a failure passing through the loop would have
        // left the flag false.
        outerFinished = true;
    };
    outer.click();
    EXPECT_TRUE(outerFinished);
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text, "inside the modal loop");
}

class FailingCreation : public TForm {
public:
    FailingCreation() {
        BeginLoading();
        OnCreate = [](TComponent*) {
            throw Exception("creation failed");
        };
        OnDestroy = [](TComponent*) {
            throw Exception("destruction failed");
        };
        FinishLoading();
        // Set last, so it is true only if no exception came out of FinishLoading. Had one escaped
        // the constructor, the form would not exist and its destructor would not run either.
        constructed = true;
    }
    // Destructors are noexcept by default, so an exception that got out of BeforeDestruction here
    // would end the whole test program.
    ~FailingCreation() override { BeforeDestruction(); }
    bool constructed = false;
};

TEST(ExceptionBoundary, CreationAndDestructionHandlersNeverFailTheirCaller) {
    MessageBoxRecorder boxes;
    bool constructed = false;
    {
        FailingCreation form;
        // The flag is copied out because the form dies at the closing brace; the block makes its
        // destruction happen before the boxes are counted.
        constructed = form.constructed;
    }
    EXPECT_TRUE(constructed);
    ASSERT_EQ(boxes.Boxes.size(), 2u);
    EXPECT_EQ(boxes.Boxes[0].Text, "creation failed");
    EXPECT_EQ(boxes.Boxes[1].Text, "destruction failed");
}

} // namespace
