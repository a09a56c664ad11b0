// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/VarnCheckBox.h"
#include "load/LoadWorker.h"
#include "load/window/MainWindow.h"
#include "log/LogWindow.h"
#include "log/RichLog.h"
#include "platform/os/IniFile.h"
#include "platform/ui/Application.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/LabeledEdit.h"
#include "support/FakeProcessors.h"
#include "support/MessageBoxRecorder.h"
#include "support/ProcFs.h"
#include "support/TheAppData.h"

#include <QDir>
#include <QFile>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Once the application object exists, every window of every later test in the same run keeps
// its settings: each test starts as a first run, whatever the one before left.
class FirstRunForEveryTest : public ::testing::EmptyTestEventListener {
    // GoogleTest calls this before the test's fixture is built, so settings that a fixture or a
    // test stores itself are not lost. Until the application object exists there is no path to
    // clear.
    void OnTestStart(const ::testing::TestInfo&) override {
        if (AppData != nullptr)
            QFile::remove(AppData->IniFile());
    }
};

// The variable exists for its initializer, which registers the listener before main() starts.
// GoogleTest's listener list owns the object and deletes it.
[[maybe_unused]] const bool Listening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FirstRunForEveryTest);
    return true;
}();

class MainWindowSettings : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come first: Path() reads AppData, and Log() needs the log window. The log
        // outlives each test, so it is cleared for the tests that count its lines.
        TheAppData();
        RemoveSettings();
        Log().Clear();
    }
    void TearDown() override {
        // The main form and Initializing are global, and a test may have changed both. They are
        // put back so that the next test does not meet a form that is gone.
        Application::SetMainForm(nullptr);
        Initializing = true;
        RemoveSettings();
    }
    static void RemoveSettings() {
        // The path can hold a file or, after the test of settings that cannot be written, a
        // folder. Each call removes one of the two and does nothing about the other.
        QFile::remove(Path());
        QDir(Path()).removeRecursively();
    }
    static QString Path() { return AppData->IniFile(); }
    static TRichLog& Log() { return *TheAppData().LogWindow()->Log; }
    static void Store(const QString& key, const QString& value) {
        // Writes into the section the window reads, so it has to be called before the form is
        // created.
        TIniFile(Path()).WriteString("FrmMain", key, value);
    }
    static bool Running(const TFrmMain& form, int core) {
        // Cores are counted from 1 as on their boxes, workers from 0. A core without a worker
        // makes at() throw.
        return !form.Pool.Threads()->at(size_t(core - 1))->Suspended();
    }
    // CPU time that the core's worker used over a short spell, from /proc.
    static long long TicksOver(const TFrmMain& form, int core) {
        const pid_t thread = form.Pool.Threads()->at(size_t(core - 1))->ThreadID();
        const long long before = SampleThread(thread).CpuTicks;
        std::this_thread::sleep_for(300ms);
        return SampleThread(thread).CpuTicks - before;
    }

    MessageBoxRecorder boxes;
};

// As the application leaves it after its first run: created, registered, closed. A machine with
// more processors than 16 saves its further boxes right after Core16.
TEST_F(MainWindowSettings, TheFirstSaveHoldsTheWindowsKeysInTheirOrder) {
    // One count below the 16 boxes that are always there and one above. The settings are removed
    // in each round, or the second would find the keys of the first.
    for (int processors : {4, 20}) {
        RemoveSettings();
        FakeProcessors machine(processors);
        {
            // The inner scope destroys the form, which writes the settings, before the file is
            // read below.
            TFrmMain form;
            Application::SetMainForm(&form);
            Initializing = false;
            form.Cores[1]->SetChecked(true);
        }
        Application::SetMainForm(nullptr);
        QStringList expected = {"WindowState",   "Top",          "Left",          "Width",
                                "Height",        "FormFont",     "FormFontName",  "FormFontCharSet",
                                "FormFontColor", "FormFontSize", "FormFontStyle", "LastUsedFolder"};
        // 4 processors still give Core1 to Core16, while 20 give Core1 to Core20.
        const int boxCount = std::max(16, processors);
        for (int k = 1; k <= boxCount; ++k)
            expected << QStringLiteral("Core%1").arg(k);
        expected << "edtMask";
        const TIniFile ini(Path());
        const QStringList keys = ini.ReadSection("FrmMain");
        ASSERT_GE(keys.size(), expected.size()) << processors;
        EXPECT_EQ(keys.mid(0, expected.size()), expected);
        EXPECT_EQ(keys.mid(expected.size()),
                  QStringList({"spnStopTemperature", "cmbLoadKind", "chkBursts"}))
            << "only the window's later additions follow";
        EXPECT_EQ(ini.ReadString("FrmMain", "cmbLoadKind", {}), "0") << "Spin, the default";
        EXPECT_EQ(ini.ReadString("FrmMain", "Core1", {}), "0");
        EXPECT_EQ(ini.ReadString("FrmMain", "Core2", {}), "1") << "saved after the workers stopped";
        // The mask's last character is core 1, so Core2 alone gives "10" after boxCount - 2 zeros:
        // 14 of them for 16 boxes, 18 for 20.
        EXPECT_EQ(ini.ReadString("FrmMain", "edtMask", {}), QString(boxCount - 2, '0') + "10");
    }
}

TEST_F(MainWindowSettings, RestoredCheckedBoxesLoadTheirCoresOnceThePoolExists) {
    FakeProcessors machine(3);
    Store("Core1", "1");
    Store("Core2", "0");
    Store("Core4", "1"); // a core this machine does not have
    Store("edtMask", "0000000000001001");
    TFrmMain form;
    EXPECT_TRUE(form.Cores[0]->Checked());
    EXPECT_TRUE(Running(form, 1));
    EXPECT_FALSE(Running(form, 2));
    EXPECT_GT(TicksOver(form, 1), 0) << "core 1 restored as checked but idle";
    EXPECT_EQ(TicksOver(form, 2), 0) << "core 2 restored as unchecked but busy";
    // The box of a missing core keeps its stored check, so that saving again does not lose it, but
    // it is disabled and loads nothing.
    EXPECT_TRUE(form.Cores[3]->Checked());
    EXPECT_FALSE(form.Cores[3]->Enabled());
    EXPECT_EQ(form.Pool.Threads()->size(), 3u) << "no worker for core 4";
    for (TVarnCheckBox* box : form.Cores) {
        // Only enabled boxes have a worker; asking Running() about core 4 here would reach past
        // the three workers.
        if (box->Enabled()) {
            EXPECT_EQ(box->Checked(), Running(form, int(box->Tag))) << box->Name().toStdString();
        }
    }
    // Two boxes were stored as checked but only core 1 was resumed, so core 4 must not be counted.
    // The check after this one makes sure that no other line speaks of resuming.
    EXPECT_EQ(Log().Text().count("Cores resumed from the last run: 1\r\n"), 1)
        << Log().Text().toStdString();
    EXPECT_EQ(Log().Text().count("resumed"), 1);
    form.Cores[0]->SetChecked(false);
}

TEST_F(MainWindowSettings, TheLoadKindComesBackAndRestoredCoresRunIt) {
    FakeProcessors machine(2);
    const auto kinds = LoadKinds();
    // FindLoadKind() returns a pointer into the table, so the difference is the kind's index,
    // which is also its item in the box.
    const int integer = int(FindLoadKind("int") - kinds.data());
    {
        // The first window saves its choice when this scope ends, and the second one, created
        // after it, has to restore it.
        TFrmMain form;
        form.cmbLoadKind->SetItemIndex(integer);
        form.Cores[0]->SetChecked(true);
    }
    TFrmMain form;
    EXPECT_EQ(form.cmbLoadKind->ItemIndex(), integer);
    EXPECT_EQ(form.Pool.LoadKind().Key, std::string_view("int"));
    ASSERT_TRUE(Running(form, 1));
    // The box and the pool could both name the right kind while the worker still spins, so the
    // worker's own type is checked too.
    EXPECT_NE(dynamic_cast<const TCheckedWorker*>(form.Pool.Threads()->at(0)), nullptr)
        << "the restored core runs the restored kind";
    form.Cores[0]->SetChecked(false);
}

TEST_F(MainWindowSettings, AStoredKindOutOfRangeFallsBackToSpin) {
    FakeProcessors machine(2);
    // Past the end of the menu, as settings from a build with more kinds could be.
    Store("cmbLoadKind", "99");
    TFrmMain form;
    EXPECT_EQ(form.cmbLoadKind->ItemIndex(), 0);
    EXPECT_FALSE(form.Pool.LoadKind().Checked());
}

TEST_F(MainWindowSettings, NothingRestoredNothingResumed) {
    FakeProcessors machine(2);
    TFrmMain form;
    EXPECT_FALSE(Running(form, 1));
    EXPECT_FALSE(Running(form, 2));
    EXPECT_FALSE(Log().Text().contains("resumed"));
}

TEST_F(MainWindowSettings, AWindowWhoseSettingsCannotBeWrittenStillCloses) {
    FakeProcessors machine(2);
    ASSERT_TRUE(QDir().mkpath(Path())); // a folder where the file should be
    // Held by pointer so that the destructor, which saves the settings, runs inside the check
    // below. The log belongs to the application and can still be read afterwards.
    auto form = std::make_unique<TFrmMain>();
    form->Cores[0]->SetChecked(true);
    EXPECT_NO_THROW(form.reset());
    EXPECT_TRUE(Log().Text().contains("Cannot save INI file: " + Path()))
        << Log().Text().toStdString();
}

} // namespace
