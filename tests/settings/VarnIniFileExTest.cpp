// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/VarnIniFileEx.h"
#include "controls/FloatSpinEdit.h"
#include "controls/VarnFileList.h"
#include "controls/VarnPathEdit.h"
#include "controls/VarnSpinEdit.h"
#include "controls/VarnSpinEditD.h"
#include "controls/VarnSpinEditSplit.h"
#include "log/RichLog.h"
#include "log/RichLogTrckbr.h"
#include "platform/os/Exceptions.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/FileListBox.h"
#include "platform/ui/Label.h"
#include "platform/ui/TrackBar.h"
#include "support/FileBytes.h"
#include "support/FileWrites.h"
#include "support/LoadingForm.h"

#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Checks that the values of a form's controls survive a save to an ini file and a load back, each
// control under its own name in the section named after the form. The fixture gives every test a
// temporary ini file and reaches it both through the form saver and through a plain ini object, so
// a test can inspect or plant stored text. A table of control kinds drives the round trip, while
// file lists, refused kinds and the number of file replacements have tests of their own. Controls
// that are saved or loaded get their name before FinishLoading, and the save or load comes after
// it.
template <typename T> T* As(TComponent* c) {
    return dynamic_cast<T*>(c);
}

class VarnIniFileExTest : public ::testing::Test {
protected:
    // The name must match the section that Stored and Store use. FinishLoading is left to the
    // caller, so that controls can be added first.
    std::unique_ptr<LoadingForm> NewForm() {
        auto form = std::make_unique<LoadingForm>();
        form->SetName("FrmTest");
        return form;
    }
    // The odd default tells an absent key from one stored with empty text, a difference the empty
    // file list test depends on.
    QString Stored(const QString& key) {
        return TIniFile(path).ReadString("FrmTest", key, "<missing>");
    }
    void Store(const QString& key, const QString& value) {
        TIniFile(path).WriteString("FrmTest", key, value);
    }
    // Save and Load each make their own ini object, so a load cannot lean on fields of the object
    // that saved.
    void Save(TForm& form) { TVarnIniFileEx(form.Name(), path).SaveForm(&form, false); }
    void Load(TForm& form) { TVarnIniFileEx(form.Name(), path).LoadForm(&form, false); }

    // Has to stay above path, which is built from it: members are initialised in the order they
    // are declared.
    QTemporaryDir dir;
    QString path = dir.filePath("Haldrix.ini");
};

// One control of each of the program's own kinds: made, given a value, read back as text; its
// stored text, and its value after an unconvertible text.
struct ExKindCase {
    const char* kind;
    std::function<TComponent*(TForm&)> make;
    std::function<void(TComponent*)> change;
    std::function<QString(TComponent*)> value;
    QString stored;
    // A question mark skips the garbage step, as for the path edit, whose value is itself text.
    QString afterGarbage;
};

// The folder is captured by value, so the returned functions do not depend on the caller's string
// staying alive.
std::vector<ExKindCase> ExKindCases(const QString& folder) {
    return {
        {"TVarnPathEdit", [](TForm& f) { return new TVarnPathEdit(&f, &f); },
         [folder](TComponent* c) { As<TVarnPathEdit>(c)->SetPath(folder); },
         [](TComponent* c) { return As<TVarnPathEdit>(c)->Path(); }, folder, "?"},
        {"TVarnSpinEditSplit",
         [](TForm& f) {
             auto* spin = new TVarnSpinEditSplit(&f, &f);
             // Sets a known upper limit, so that the 95 of this case is in range whatever limit
             // the control starts with.
             spin->Spin()->SetMaxValue(200);
             return spin;
         },
         [](TComponent* c) { As<TVarnSpinEditSplit>(c)->SetValue(95); },
         [](TComponent* c) { return QString::number(As<TVarnSpinEditSplit>(c)->Value()); }, "95",
         "0"},
        {"TFloatSpinEdit", [](TForm& f) { return new TFloatSpinEdit(&f, &f); },
         [](TComponent* c) { As<TFloatSpinEdit>(c)->SetValue(-2.25); },
         [](TComponent* c) { return QString::number(As<TFloatSpinEdit>(c)->Value()); }, "-2.25",
         "0"},
        {"TRichLogTrckbr", [](TForm& f) { return new TRichLogTrckbr(&f, &f); },
         [](TComponent* c) { As<TRichLogTrckbr>(c)->TrackBar()->SetPosition(4); },
         [](TComponent* c) {
             // The position belongs to the inner track bar, but the name, and so the key in the
             // file, belongs to the outer control.
             return QString::number(As<TRichLogTrckbr>(c)->TrackBar()->Position());
         },
         "4", "0"},
        {"TVarnSpinEditD", [](TForm& f) { return new TVarnSpinEditD(&f, &f); },
         [](TComponent* c) { As<TVarnSpinEditD>(c)->SetValue(42); },
         [](TComponent* c) { return QString::number(As<TVarnSpinEditD>(c)->Value()); }, "42", "0"},
    };
}

// One form writes the value and a second, newly made form with the same names reads it, so a match
// has to come through the file.
TEST_F(VarnIniFileExTest, EveryOwnKindStoresOneValueAndRestoresIt) {
    // The closing slash is part of the expected text: the path case compares the stored string
    // with exactly this one.
    const QString folder = QDir(dir.path()).absolutePath() + "/";
    for (const ExKindCase& c : ExKindCases(folder)) {
        SCOPED_TRACE(c.kind);
        auto saved = NewForm();
        TComponent* original = c.make(*saved);
        original->SetName("Value");
        saved->FinishLoading();
        c.change(original);
        Save(*saved);
        EXPECT_EQ(Stored("Value"), c.stored);

        auto restored = NewForm();
        TComponent* fresh = c.make(*restored);
        fresh->SetName("Value");
        restored->FinishLoading();
        // Guards against an empty proof: if the new control already held the value, the comparison
        // after Load would say nothing.
        ASSERT_NE(c.value(fresh), c.value(original));
        Load(*restored);
        EXPECT_EQ(c.value(fresh), c.value(original));

        if (c.afterGarbage != "?") {
            Store("Value", "garbage");
            // Sets a value other than the expected one again, so that the 0 after the load comes
            // from the garbage text, as when 42 turns into 0.
            c.change(fresh);
            Load(*restored);
            EXPECT_EQ(c.value(fresh), c.afterGarbage);
        }
        // All kinds share one path and the key "Value", so a leftover file would carry one case
        // into the next.
        QFile::remove(path);
    }
}

class FileListRestore : public VarnIniFileExTest {
protected:
    // The folders share two.txt, and three.txt differs from Three.txt only in case, so the tests
    // can tell a match by path from a match by name. The list shows folder a.
    void SetUp() override {
        QDir(dir.path()).mkdir("a");
        QDir(dir.path()).mkdir("b");
        for (const char* file :
             {"a/one.txt", "a/two.txt", "a/three.txt", "b/two.txt", "b/Three.txt"})
            WriteFileBytes(dir.filePath(file), "x");
        form = NewForm();
        list = new TVarnFileList(form.get(), form.get());
        list->SetName("lstFiles");
        form->FinishLoading();
        list->SetDirectory(dir.filePath("a"));
    }

    // Destroyed before the temporary folder, since members of the derived fixture go before those
    // of its base.
    std::unique_ptr<LoadingForm> form;
    TVarnFileList* list = nullptr;
};

TEST_F(FileListRestore, SelectsTheStoredFileByNameWhenItStillExists) {
    list->SelectItem(QString("two.txt"));
    Save(*form);
    EXPECT_EQ(Stored("lstFiles"), dir.filePath("a/two.txt"));

    // Moves the selection off the stored file, so that getting two.txt back must be the work of
    // Load.
    list->SelectItem(QString("one.txt"));
    Load(*form);
    EXPECT_EQ(list->SelectedItem(), "two.txt");

    // Another folder: the item of the same name, without regard to case.
    Store("lstFiles", dir.filePath("b/Three.txt"));
    Load(*form);
    EXPECT_EQ(list->SelectedItem(), "three.txt");
}

TEST_F(FileListRestore, AnEmptyOrDeletedStoredFileLeavesTheListAlone) {
    list->DeselectAll();
    Save(*form);
    EXPECT_EQ(Stored("lstFiles"), "");
    list->SelectItem(QString("one.txt"));
    Load(*form);
    EXPECT_EQ(list->SelectedItem(), "one.txt");

    // Folder a has a two.txt as well, so a match by name alone would select it. The selection
    // staying on one.txt shows that the stored file itself has to exist.
    Store("lstFiles", dir.filePath("b/two.txt"));
    QFile::remove(dir.filePath("b/two.txt"));
    Load(*form);
    EXPECT_EQ(list->SelectedItem(), "one.txt");
}

TEST_F(VarnIniFileExTest, SupportsTheOwnKindsAndRefusesAKindWithoutARule) {
    auto form = NewForm();
    auto* label = new TLabel(form.get(), form.get());
    label->SetName("lblCaption");
    auto* plainList = new TFileListBox(form.get(), form.get());
    plainList->SetName("lstPlain");
    form->FinishLoading();
    TVarnIniFileEx ini(form->Name(), path);
    // Asking both objects about a path edit shows that its rule comes from TVarnIniFileEx and not
    // from TVarnIniFileVcl.
    TVarnIniFileVcl base(form->Name(), path);
    EXPECT_TRUE(ini.IsSupported(new TVarnFileList(form.get(), form.get())));
    EXPECT_TRUE(ini.IsSupported(new TVarnPathEdit(form.get(), form.get())));
    EXPECT_TRUE(ini.IsSupported(new TCheckBox(form.get(), form.get())));
    EXPECT_FALSE(base.IsSupported(new TVarnPathEdit(form.get(), form.get())));
    EXPECT_FALSE(ini.IsSupported(label));
    EXPECT_FALSE(ini.IsSupported(plainList));

    // Passes only when the call throws an Exception with exactly this message; a normal return is
    // recorded as a failure, but the test goes on.
    const auto expectUnsupported = [](const std::function<void()>& call, const QString& what) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Unsupported control: " + what);
        }
    };
    expectUnsupported([&] { ini.WriteComp(label); }, "TLabel, lblCaption");
    EXPECT_TRUE(ini.ReadComp(label)) << "no key: nothing to restore";
    // Without a key ReadComp returns true even for a label. Once the key exists, the same call has
    // to throw.
    Store("lblCaption", "x");
    expectUnsupported([&] { ini.ReadComp(label); }, "TLabel, lblCaption");
    // A plain file list is written by the base rule, and only the program's own one comes back.
    EXPECT_TRUE(ini.WriteComp(plainList));
    expectUnsupported([&] { ini.ReadComp(plainList); }, "TFileListBox, lstPlain");
}

// Counts the times the kernel saw the file replaced by a rename or written under its own name.
int FileReplaces(const QString& folder, const QString& name, const std::function<void()>& work) {
    // Watching starts before the work runs, or its writes would be missed.
    FileWrites writes(folder, name);
    EXPECT_TRUE(writes.Valid());
    work();
    return writes.Take();
}

TEST_F(VarnIniFileExTest, AFormSaveOrALoadThatWritesReplacesTheFileOnce) {
    auto form = NewForm();
    std::vector<TCheckBox*> boxes;
    // Writing the file once for each control would count 31 replacements here, thirty boxes and
    // one spin edit, instead of 1.
    for (int i = 1; i <= 30; ++i) {
        boxes.push_back(new TCheckBox(form.get(), form.get()));
        boxes.back()->SetName(QStringLiteral("Box%1").arg(i));
    }
    auto* spin = new TVarnSpinEditSplit(form.get(), form.get());
    spin->SetName("spnValue");
    form->FinishLoading();
    // The handler writes to the same file through another ini object while Load is ticking the
    // boxes. Those thirty writes must still end in a single replacement.
    for (TCheckBox* box : boxes)
        box->OnClick = [this](TComponent* sender) {
            Store(sender->Name() + "Seen", "1");
        };
    EXPECT_EQ(FileReplaces(dir.path(), "Haldrix.ini", [&] { Save(*form); }), 1);

    // These writes run outside FileReplaces, so they do not enter the count.
    for (TCheckBox* box : boxes)
        Store(box->Name(), "1");
    EXPECT_EQ(FileReplaces(dir.path(), "Haldrix.ini", [&] { Load(*form); }), 1);
    // Shows that the handlers ran during the load and that their writes reached the file.
    EXPECT_EQ(Stored("Box30Seen"), "1");
    // Gives the next save something to write; the save after it finds the same values and must
    // leave the file alone.
    for (TCheckBox* box : boxes)
        box->SetChecked(false);
    EXPECT_EQ(FileReplaces(dir.path(), "Haldrix.ini", [&] { Save(*form); }), 1);
    EXPECT_EQ(FileReplaces(dir.path(), "Haldrix.ini", [&] { Save(*form); }), 0)
        << "nothing changed: nothing written";
}

} // namespace
