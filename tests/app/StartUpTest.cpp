// SPDX-License-Identifier: GPL-3.0-or-later
#include "Complaints.h"
#include "app/AppData.h"
#include "app/ProgramEnd.h"
#include "common/OsVersion.h"
#include "log/LogWindow.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationForms.h"
#include "settings/VarnIniFileVcl.h"
#include "support/FileBytes.h"
#include "support/MessageBoxRecorder.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// What a test main window saw of the program's state.
struct Seen {
    // False by default, so a creation handler that never ran fails the first test's check instead
    // of passing it.
    bool initializingInCreate = false;
    QString raisedInCreate;
    // Counted in TestMain::event, which sees the message only when it is delivered; a posted one
    // waits there until events are processed.
    int startUpMessages = 0;
    // Noted in OnDestroy, because once EndProgram has returned AppData is null and AppName empty,
    // and the order can no longer be seen.
    bool appDataWhileDestroyed = false;
    QString nameWhileDestroyed;
};
// One record for the whole process. It needs no reset between tests, since each test body fills it
// in a child process of its own.
Seen seen;

// A main window that saves itself when destroyed once start-up has finished, as the program's
// main window does.
class TestMain : public TForm {
public:
    // The handlers are in place before FinishLoading, so none of them can be missed once loading
    // ends.
    TestMain() {
        BeginLoading();
        SetName("TestMain");
        Font().SetName("Segoe UI");
        Font().SetHeight(-12);
        // Neither 4 nor 10, the two values CreateMainFormEndsStartUp accepts, so a SnapBuffer that
        // start-up left alone fails there.
        SnapBuffer = 5;
        OnCreate = [](TComponent*) {
            seen.initializingInCreate = Initializing;
            // Throws here, as Initializing is still true. The first test expects the exception to
            // end in a message box and CreateMainForm to finish with the window all the same.
            TAppData::RaiseIfStillInitializing();
        };
        // The state is noted before the form is saved, so both values are known even if saving
        // throws.
        OnDestroy = [this](TComponent*) {
            seen.appDataWhileDestroyed = AppData != nullptr;
            seen.nameWhileDestroyed = AppName;
            // A window destroyed before start-up has finished writes nothing to the settings.
            if (!Initializing)
                TVarnIniFileVcl(Name()).SaveForm(this, false);
        };
        FinishLoading();
    }
    // Called from this destructor because the object is still a whole TestMain here; once this
    // body ends, virtual calls reach only TForm.
    ~TestMain() override { BeforeDestruction(); }

protected:
    bool event(QEvent* Event) override {
        // Counts the message and still hands it to TForm below, so the form handles it as it would
        // without the test.
        if (Event->type() == StartUpMessage)
            ++seen.startUpMessages;
        return TForm::event(Event);
    }
};

// The exception leaves the constructor, so no window ever exists and no destructor of FailingMain
// runs. This differs from TestMain, whose handler throws when the object is already built.
class FailingMain : public TForm {
public:
    FailingMain() { throw Exception("no window today"); }
};

// Hides itself as soon as it is shown, so that its modal loop ends at once.
class SelfClosing : public TForm {
public:
    // Kept in a field because the form is hidden again by the time CreateFormModal returns.
    bool shownModal = false;

protected:
    void showEvent(QShowEvent* Event) override {
        TForm::showEvent(Event);
        shownModal = isModal();
        // The zero timer fires only when an event loop runs, so the form hides after showing is
        // done rather than in the middle of it. With the form as its context, the timer is dropped
        // if the form is destroyed first.
        QTimer::singleShot(0, this, [this] { hide(); });
    }
};

// Asks for the path at each call. EndProgram empties AppName, so a test that reads the settings
// afterwards sets AppName again first.
QString SettingsText() {
    return QString::fromUtf8(ReadFileBytes(TAppData::IniFile()));
}

class StartUp : public ::testing::Test {
protected:
    // In this style the child of EXPECT_EXIT starts the test program anew instead of going on from
    // a fork of a process that may have threads. Each body thus begins with untouched globals:
    // AppData, AppName, Initializing and seen.
    static void SetUpTestSuite() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The body runs in a child process, where a failed EXPECT would not reach the parent. The checks
// therefore go to Complaints, and the parent judges by the exit status, 0 being success. The
// start-up message is looked at twice: 0 before processEvents and 1 after it shows that it was
// posted, not sent from within CreateMainForm.
TEST_F(StartUp, CreateMainFormEndsStartUp) {
    EXPECT_EXIT(
        {
            Complaints complaints;
            MessageBoxRecorder boxes;
            AppData = new TAppData("Haldrix", QString());
            TestMain* main = nullptr;
            AppData->CreateMainForm(main, true, true);
            complaints.Expect(main != nullptr && Application::MainForm() == main, "main form");
            complaints.Expect(main->isVisible(), "not shown");
            complaints.Expect(!Initializing, "still initializing");
            complaints.Expect(seen.initializingInCreate, "not initializing in the creation");
            complaints.Expect(
                boxes.Boxes.size() == 1 && boxes.Boxes[0].Title == "Haldrix - Error" &&
                    boxes.Boxes[0].Text.startsWith("Application not properly initialized."),
                "the creation handler's exception was not shown");
            complaints.Expect(AppData->Font() == &main->Font(), "font not shared");
            complaints.Expect(main->SnapBuffer == (OsVersionAtLeast(6, 2) ? 4 : 10),
                              QString("snap %1").arg(main->SnapBuffer));
            complaints.Expect(seen.startUpMessages == 0, "start-up message sent, not posted");
            QCoreApplication::processEvents();
            complaints.Expect(seen.startUpMessages == 1,
                              QString("start-up messages: %1").arg(seen.startUpMessages));
            complaints.Exit();
        },
        ::testing::ExitedWithCode(0), "");
}

// Runs each wrong order of calls in its own child, since a main form or font left by one case
// would change the next. AppData exists before the steps run, so the error comes from the order
// alone.
TEST_F(StartUp, FormCreationChecksItsOrder) {
    const struct {
        const char* name;
        std::function<void()> steps;
        // Only the start of the error: it stops at the opening parenthesis, and what follows that
        // is not compared.
        QString message;
    } cases[] = {
        {"form before main form",
         [] {
             TestMain* form = nullptr;
             AppData->CreateForm(form, false);
         },
         "Probably you forgot to create the main form with AppData.CreateMainForm! ("},
        {"second main form",
         [] {
             // The first call has to succeed; the second is the one refused, although it is given
             // the same variable.
             TestMain* form = nullptr;
             AppData->CreateMainForm(form, false, true);
             AppData->CreateMainForm(form, false, true);
         },
         "MainForm already exists! ("},
        {"font before main form",
         [] {
             // Setting a font is allowed before the main form exists; it is CreateMainForm that
             // then refuses, because it would assign its own form's font.
             TFont font;
             AppData->SetFont(&font);
             TestMain* form = nullptr;
             AppData->CreateMainForm(form, false, true);
         },
         "AppData.Font already assigned! ("},
    };
    for (const auto& c : cases)
        EXPECT_EXIT(
            {
                Complaints complaints;
                MessageBoxRecorder boxes;
                AppData = new TAppData("Haldrix", QString());
                const QString error = complaints.ErrorOf(c.steps);
                complaints.Expect(error.startsWith(c.message), error);
                complaints.Exit();
            },
            ::testing::ExitedWithCode(0), "")
            << c.name;
}

// Tahoma is set after the main form is created, so a further form that has it must have copied the
// font as it stood at that moment. SetFont then keeps the address it is given and passes the font
// on to every open form. The QPointer turns null when its form is destroyed, which lets the test
// ask about the modal form after EndProgram without touching a dead pointer.
TEST_F(StartUp, FurtherFormsShareTheMainFont) {
    EXPECT_EXIT(
        {
            Complaints complaints;
            MessageBoxRecorder boxes;
            AppData = new TAppData("Haldrix", QString());
            TestMain* main = nullptr;
            AppData->CreateMainForm(main, false, true);
            main->Font().SetName("Tahoma");
            TForm* further = nullptr;
            AppData->CreateForm(further, true);
            complaints.Expect(further->Font().Name() == "Tahoma", "font not copied");
            complaints.Expect(&further->Font() != &main->Font(), "font not a copy");
            complaints.Expect(further->isVisible(), "not shown");

            TFont other;
            other.SetName("Courier");
            AppData->SetFont(&other);
            complaints.Expect(AppData->Font() == &other, "font not taken");
            for (TForm* form : ApplicationForms::OpenForms())
                complaints.Expect(form->Font().Name() == "Courier",
                                  form->Name() + " kept its font");

            SelfClosing* modal = nullptr;
            AppData->CreateFormModal(modal);
            complaints.Expect(modal->shownModal && !modal->isVisible(), "modal loop");
            QPointer<TForm> kept = modal;
            AppData->SetFont(&main->Font());
            EndProgram();
            complaints.Expect(kept.isNull(), "a form outlived the program");
            complaints.Exit();
        },
        ::testing::ExitedWithCode(0), "");
}

// TestMain notes AppData and AppName as it is destroyed, which proves that the window goes first
// and can still use both for saving. Afterwards AppName is set back by hand before the settings
// are read, and the file must hold a section for each of the two windows.
TEST_F(StartUp, EndSavesTheMainWindowThenTheLogWindow) {
    EXPECT_EXIT(
        {
            Complaints complaints;
            MessageBoxRecorder boxes;
            AppData = new TAppData("Haldrix", QString());
            TestMain* main = nullptr;
            AppData->CreateMainForm(main, true, true);
            EndProgram();
            complaints.Expect(seen.appDataWhileDestroyed && seen.nameWhileDestroyed == "Haldrix",
                              "main window destroyed after AppData");
            complaints.Expect(AppData == nullptr && AppName.isEmpty(), "state after the end");
            AppName = "Haldrix";
            const QString settings = SettingsText();
            complaints.Expect(settings.contains("[TestMain]"), "main window not saved");
            complaints.Expect(settings.contains("[frmLog]") && settings.contains("chkAutoOpen=1"),
                              "log window not saved:\n" + settings);
            complaints.Exit();
        },
        ::testing::ExitedWithCode(0), "");
}

// An exception from the window's constructor passes through CreateMainForm to the caller and
// leaves Initializing true. EndProgram must cope with having no main form and write no file at
// all. The last check relies on no settings file being there before the run.
TEST_F(StartUp, EndWhileStartingUpSavesNothing) {
    EXPECT_EXIT(
        {
            Complaints complaints;
            MessageBoxRecorder boxes;
            AppData = new TAppData("Haldrix", QString());
            FailingMain* main = nullptr;
            const QString error =
                complaints.ErrorOf([&main] { AppData->CreateMainForm(main, true, true); });
            complaints.Expect(error == "no window today", error);
            complaints.Expect(Initializing, "start-up looks finished");
            EndProgram();
            AppName = "Haldrix";
            complaints.Expect(!QFileInfo::exists(TAppData::IniFile()), "settings written");
            complaints.Exit();
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
