// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/CheckBox.h"
#include "platform/ui/Form.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// Records the order in which its components finish loading and the form is created.
class RecordingForm : public TForm {
public:
    std::vector<QString> Events;

    RecordingForm() {
        // The form is in its loading state from here on, and components created with it as owner
        // share that state until FinishLoading.
        BeginLoading();
        OnCreate = [this](TComponent*) {
            Events.push_back("OnCreate");
        };
        SetName("Form");
    }
    void Loaded() override {
        // Noted before the base class runs, so the entry tells whether csLoading was still set
        // when Loaded was called.
        Events.push_back(Name() + (ComponentState() & csLoading ? " loaded" : " not loading"));
        TForm::Loaded();
    }
    using TForm::FinishLoading;
};

// Takes its owner and its parent widget separately. It writes into the form's list, so the form
// must still exist when it finishes loading.
class RecordingBox : public TCheckBox {
public:
    RecordingBox(RecordingForm* form, QWidget* parent, const QString& name)
        : TCheckBox(form, parent), FForm(form) {
        SetName(name);
    }
    void Loaded() override {
        FForm->Events.push_back(Name() +
                                (ComponentState() & csLoading ? " loaded" : " not loading"));
        TCheckBox::Loaded();
    }

private:
    RecordingForm* FForm;
};

TEST(Component, OwnerKeepsItsComponentsInCreationOrderApartFromTheirParents) {
    RecordingForm form;
    // Only a parent in the widget tree, not a component: the box placed on it is still listed by
    // the form, its owner.
    auto* panel = new QWidget(&form);
    auto* first = new RecordingBox(&form, panel, "First");
    auto* second = new RecordingBox(&form, &form, "Second");
    EXPECT_EQ(form.Components(), (std::vector<TComponent*>{first, second}));
    EXPECT_EQ(first->Owner(), &form);
    EXPECT_EQ(first->parentWidget(), panel);
    EXPECT_EQ(first->objectName(), "First") << "the name is Qt's object name";

    // A component deleted early has to leave its owner's list, or the form would keep a dangling
    // pointer.
    delete first;
    EXPECT_EQ(form.Components(), (std::vector<TComponent*>{second}));
}

TEST(Component, LoadingEndsComponentByComponentThenTheFormIsCreated) {
    RecordingForm form;
    auto* first = new RecordingBox(&form, &form, "First");
    new RecordingBox(&form, &form, "Second");
    EXPECT_TRUE(first->ComponentState() & TComponent::csLoading);
    form.FinishLoading();
    // The form comes first, then its components in creation order, and OnCreate once all are done.
    // The flag is still set inside every Loaded call.
    EXPECT_EQ(form.Events,
              (std::vector<QString>{"Form loaded", "First loaded", "Second loaded", "OnCreate"}));
    EXPECT_FALSE(first->ComponentState() & TComponent::csLoading);

    // A component made after loading has ended does not enter the loading state.
    TCheckBox later(&form, &form);
    EXPECT_FALSE(later.ComponentState() & TComponent::csLoading);
}

TEST(Component, CheckBoxClicksOnceForEveryChangeOfState) {
    TForm form;
    TCheckBox box(&form, &form);
    int clicks = 0;
    box.OnClick = [&](TComponent* sender) {
        EXPECT_EQ(sender, &box);
        ++clicks;
    };
    box.SetChecked(false);
    EXPECT_EQ(clicks, 0) << "unchanged state";
    box.SetChecked(true);
    box.SetChecked(true);
    EXPECT_EQ(clicks, 1);
    // Toggles the checked box to unchecked, and must count as one click, not one for the press and
    // one for the change.
    box.click(); // the user
    EXPECT_EQ(clicks, 2);
    EXPECT_FALSE(box.Checked());
    box.SetState(cbGrayed);
    EXPECT_EQ(box.State(), cbGrayed);
    EXPECT_EQ(clicks, 3);

    // Only the event is held back; the state still changes.
    box.ClicksDisabled = true;
    box.SetChecked(true);
    EXPECT_EQ(clicks, 3);
    EXPECT_TRUE(box.Checked());
}

TEST(Form, SnapsToTheEdgesWithinItsBuffer) {
    const QRect area(0, 0, 1920, 1040);
    // With a buffer of 5, a left edge at 4 moves to 0 while one at 6 stays. The right edge 1617 +
    // 300 = 1917 is 3 short of 1920, so x becomes 1620. The bottom edge 537 + 500 = 1037 is 3
    // short of 1040, so y becomes 540.
    const struct {
        QRect frame;
        QPoint place;
    } cases[] = {
        {{4, 300, 300, 500}, {0, 300}},     {{6, 300, 300, 500}, {6, 300}},
        {{1617, 3, 300, 500}, {1620, 0}},   {{900, 537, 300, 500}, {900, 540}},
        {{900, 300, 300, 500}, {900, 300}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SnappedPosition(c.frame, area, 5), c.place) << c.frame.x() << "," << c.frame.y();
}

TEST(Form, CloseQueryMayVetoAndDestroyRunsOnce) {
    auto form = std::make_unique<TForm>();
    bool allow = false;
    int destroyed = 0;
    form->OnCloseQuery = [&](TComponent*, bool& canClose) {
        canClose = allow;
    };
    form->OnDestroy = [&](TComponent*) {
        ++destroyed;
    };
    form->show();
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    allow = true;
    EXPECT_TRUE(form->close());
    // Called by hand and then again in the course of destruction, yet OnDestroy may run only once.
    form->BeforeDestruction();
    form.reset();
    EXPECT_EQ(destroyed, 1);
}

TEST(Form, FixedBorderKeepsTheClientSizeItIsGiven) {
    TForm form;
    form.SetBorderStyle(bsToolWindow);
    form.SetClientSize(288, 512);
    EXPECT_EQ(form.minimumSize(), QSize(288, 512));
    EXPECT_EQ(form.maximumSize(), QSize(288, 512));
    // The minimum and maximum pinned above must move along, or Qt would hold the form at its old
    // size.
    form.SetClientSize(300, 200);
    EXPECT_EQ(form.ClientWidth(), 300);
    EXPECT_EQ(form.ClientHeight(), 200);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    // Qt::Tool is several bits, one of them shared with ordinary windows, so the whole mask has to
    // be compared.
    EXPECT_FALSE((form.windowFlags() & Qt::Tool) == Qt::Tool) << "stays in the taskbar";

    form.SetBorderStyle(bsSizeable);
    // A size above the earlier 300 by 200 shows that the pinned limits are gone.
    form.resize(500, 500);
    EXPECT_EQ(form.ClientWidth(), 500);
}

} // namespace
