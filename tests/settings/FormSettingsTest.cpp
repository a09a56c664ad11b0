// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/FormSettings.h"
#include "ApplicationObject.h"
#include "app/AppData.h"
#include "controls/VarnSpinEdit.h"
#include "controls/VarnSpinEditSplit.h"
#include "log/LogWindow.h"
#include "log/RichLog.h"
#include "platform/os/IniFile.h"
#include "platform/ui/Application.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/Screen.h"
#include "support/FileBytes.h"
#include "support/LoadingForm.h"
#include "support/MessageBoxRecorder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace {

// Checks SaveFormSettings and LoadFormSettings, which work on the application's own settings file
// and turn a failure into a line in the log instead of an exception. The file, the log window, the
// main form and AppData outlive a single test, so SetUp and TearDown put the first three back to a
// known state. Each test gets a new form with a check box and a spin edit; AppData must exist
// before, and the test environment creates it. The last test needs none of this and checks how a
// window is moved onto the desktop.
class FormSettings : public ::testing::Test {
protected:
    // The log is cleared as well as the file, because tests take an empty log as the sign of
    // success. The components are added and named before FinishLoading, as in a form read from its
    // design.
    void SetUp() override {
        RemoveSettings();
        TheLogWindow().Log->Clear();
        form = std::make_unique<LoadingForm>();
        form->SetName("FrmSettings");
        box = new TCheckBox(form.get(), form.get());
        box->SetName("chkOption");
        spin = new TVarnSpinEditSplit(form.get(), form.get());
        spin->SetName("spnLimit");
        spin->Spin()->SetMaxValue(200);
        form->FinishLoading();
    }
    // Runs before the fixture's members are destroyed, so the application object lets go of the
    // form while it still exists.
    void TearDown() override {
        Application::SetMainForm(nullptr);
        RemoveSettings();
    }
    // The path may hold a file or, after MakeSettingsUnwritable, a folder. The first call removes
    // the one, the second the other, and a call that finds nothing to remove does no harm.
    static void RemoveSettings() {
        const QString path = AppData->IniFile();
        QFile::remove(path);
        QDir(path).removeRecursively();
    }
    static QString Stored(const QString& key) {
        return TIniFile(AppData->IniFile()).ReadString("FrmSettings", key, "<missing>");
    }
    // A folder where the file should be: every write of the file fails.
    static void MakeSettingsUnwritable() {
        // A folder cannot be made where a file of the same name exists.
        RemoveSettings();
        ASSERT_TRUE(QDir().mkpath(AppData->IniFile()));
    }
    static QString LogText() { return TheLogWindow().Log->Text(); }

    // Declared before the form and so destroyed after it: the recorder is still in place while the
    // form goes away.
    MessageBoxRecorder boxes;
    std::unique_ptr<LoadingForm> form;
    TCheckBox* box = nullptr;
    TVarnSpinEditSplit* spin = nullptr;
};

TEST_F(FormSettings, SaveAndLoadGoThroughTheApplicationsFile) {
    box->SetChecked(true);
    spin->SetValue(95);
    SaveFormSettings(form.get(), false);
    EXPECT_EQ(Stored("chkOption"), "1");
    EXPECT_EQ(Stored("spnLimit"), "95");
    // Looks only at the first five keys: the form's own entry comes before the components, in this
    // order.
    EXPECT_EQ(TIniFile(AppData->IniFile()).ReadSection("FrmSettings").mid(0, 5),
              QStringList({"WindowState", "Top", "Left", "Width", "Height"}));

    box->SetChecked(false);
    spin->SetValue(40);
    LoadFormSettings(form.get(), false);
    EXPECT_TRUE(box->Checked());
    EXPECT_EQ(spin->Value(), 95);
    EXPECT_TRUE(LogText().isEmpty());
    EXPECT_TRUE(boxes.Boxes.empty());
}

// The first load finds no stored font, so the form takes the main form's font, name and size.
// After a save the form's own font is in the file and wins, although the main form is still set.
TEST_F(FormSettings, ALoadTakesTheMainFormsFontUnlessOneIsStored) {
    LoadingForm mainForm;
    mainForm.SetName("FrmMainStandIn");
    mainForm.Font().SetName("DejaVu Serif");
    mainForm.Font().SetSize(15);
    Application::SetMainForm(&mainForm);
    LoadFormSettings(form.get(), false);
    EXPECT_EQ(form->Font().Name(), "DejaVu Serif");
    EXPECT_EQ(form->Font().Size(), 15);

    form->Font().SetName("DejaVu Sans");
    SaveFormSettings(form.get(), false);
    LoadFormSettings(form.get(), false);
    EXPECT_EQ(form->Font().Name(), "DejaVu Sans");
}

// The failed write must not reach the caller, which may be a form that is just closing, so the log
// is the only trace, and it has to name the file.
TEST_F(FormSettings, AnUnwritableFileIsLoggedWithItsPathAndTheFormGoesOn) {
    MakeSettingsUnwritable();
    box->SetChecked(true);
    EXPECT_NO_THROW(SaveFormSettings(form.get(), false));
    EXPECT_TRUE(LogText().contains("Cannot save INI file: " + AppData->IniFile()))
        << LogText().toStdString();
}

// What a control's handler writes while the form loads reaches the file when the load ends;
// when that fails, the load says so in the log.
TEST_F(FormSettings, ALoadWhoseHandlersWritesFailIsLoggedWithItsPath) {
    const QString path = AppData->IniFile();
    // The box starts unchecked, so the stored "1" changes it, and that change runs the handler in
    // the middle of the load.
    TIniFile(path).WriteString("FrmSettings", "chkOption", "1");
    box->OnClick = [&](TComponent*) {
        TIniFile(path).WriteString("FrmSettings", "Seen", "1");
        // Puts a folder in place of the file while the load is still running, so what the handler
        // wrote can no longer be stored when the load ends.
        MakeSettingsUnwritable();
    };
    EXPECT_NO_THROW(LoadFormSettings(form.get(), false));
    // The value was applied before the failure and stays.
    EXPECT_TRUE(box->Checked());
    EXPECT_TRUE(LogText().contains("Cannot load INI file: " + path)) << LogText().toStdString();

    RemoveSettings();
    TheLogWindow().Log->Clear();
    // The box is checked from the first half, so now "0" is the text that makes the handler run
    // again.
    TIniFile(path).WriteString("FrmSettings", "chkOption", "0");
    box->OnClick = [&](TComponent*) {
        TIniFile(path).WriteString("FrmSettings", "Seen", "2");
    };
    LoadFormSettings(form.get(), false);
    EXPECT_EQ(Stored("Seen"), "2");
    EXPECT_TRUE(LogText().isEmpty()) << LogText().toStdString();
}

// The application's main form is not saved before its creation has finished; the box tells a
// developer, who runs the program from its build folder, that this happened.
TEST_F(FormSettings, TheMainFormIsNotSavedWhileTheApplicationInitializes) {
    // The two assertions state what the test rests on: the application still counts as
    // initializing, and the program is not run from a build tree, where a box would appear.
    ASSERT_TRUE(Initializing) << "no main form was ever created in this program";
    ASSERT_FALSE(TAppData::RunningHome());
    Application::SetMainForm(form.get());
    SaveFormSettings(form.get(), false);
    EXPECT_EQ(Stored("Top"), "<missing>");
    EXPECT_TRUE(boxes.Boxes.empty());

    // The same form is saved as soon as it is no longer the main form, so it is this role that
    // holds back the save, not the form.
    Application::SetMainForm(nullptr);
    SaveFormSettings(form.get(), false);
    EXPECT_NE(Stored("Top"), "<missing>") << "any other form is saved";
}

// The same, run by a copy of this program beside a build tree's marker: the developer is told.
TEST_F(FormSettings, TheMainFormSavedWhileInitializingFromTheBuildTreeShowsTheBox) {
    // The test runs in two processes. The variable is set only for the child, which does the
    // checks in this branch; the parent prepares the folder, starts the child and judges its
    // result.
    if (qEnvironmentVariableIsSet("HALDRIX_BESIDE_BUILD_TREE")) {
        ASSERT_TRUE(TAppData::RunningHome());
        Application::SetMainForm(form.get());
        SaveFormSettings(form.get(), false);
        EXPECT_EQ(Stored("Top"), "<missing>");
        ASSERT_EQ(boxes.Boxes.size(), 1u);
        EXPECT_EQ(boxes.Boxes[0].Text, "Closing application while still initializing!");
        return;
    }
    QTemporaryDir tree;
    const QString copy = tree.filePath("test_settings");
    // A hard link spares copying the program, but cannot cross file systems; the copy is for when
    // linking fails.
    if (link(QFile::encodeName(QCoreApplication::applicationFilePath()).constData(),
             QFile::encodeName(copy).constData()) != 0) {
        ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    }
    // An empty file is enough: the child then finds RunningHome true, as it asserts above.
    WriteFileBytes(tree.filePath("CMakeCache.txt"), "");
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HALDRIX_BESIDE_BUILD_TREE", "1");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The filter is built from the running test's own names, so the child runs this test alone and
    // a renamed test still finds itself.
    child.start(copy,
                {"--gtest_filter=" +
                 QString::fromLatin1(
                     ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) +
                 "." + ::testing::UnitTest::GetInstance()->current_test_info()->name()});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The exit code alone is not enough, as a filter that matches no test can also end with 0.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST_F(FormSettings, TheLogWindowsFirstSaveHoldsItsKeysInTheirOrder) {
    TheLogWindow().chkAutoOpen->SetChecked(false);
    TheLogWindow().SaveSettings(false);
    // Set back before the load, so that the unchecked state has to come from the file.
    TheLogWindow().chkAutoOpen->SetChecked(true);
    EXPECT_EQ(TIniFile(AppData->IniFile()).ReadSection("frmLog"),
              QStringList({"WindowState", "Top", "Left", "Width", "Height", "FormFont",
                           "FormFontName", "FormFontCharSet", "FormFontColor", "FormFontSize",
                           "FormFontStyle", "chkAutoOpen"}));
    TheLogWindow().LoadSettings(false);
    EXPECT_FALSE(TheLogWindow().chkAutoOpen->Checked());
}

TEST(FitFormWholeOnDesktop, BringsEveryPartOfAFittingWindowOnTheDesktop) {
    const QSize desktop = Screen::DesktopSize();
    LoadingForm form;
    form.SetName("FrmFit");
    form.resize(200, 150);
    form.FinishLoading();
    // A window 200 wide that starts 50 before the right edge reaches 150 beyond it and is moved
    // left by that much. One that already fits stays where it is, and negative positions become 0.
    const struct {
        QPoint from, to;
    } cases[] = {
        {{10, 20}, {10, 20}},
        {{desktop.width() - 50, 30}, {desktop.width() - form.Width(), 30}},
        {{40, desktop.height() - 20}, {40, desktop.height() - form.Height()}},
        {{desktop.width() + 400, desktop.height() + 400},
         {desktop.width() - form.Width(), desktop.height() - form.Height()}},
        {{-300, -300}, {0, 0}},
    };
    for (const auto& c : cases) {
        form.move(c.from);
        FitFormWholeOnDesktop(form);
        EXPECT_EQ(QPoint(form.Left(), form.Top()), c.to) << c.from.x() << ", " << c.from.y();
    }
}

} // namespace
