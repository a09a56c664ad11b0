// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppData.h"
#include "platform/os/Exceptions.h"
#include "platform/ui/Action.h"
#include "platform/ui/Application.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/ColorDialog.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/DirectoryListBox.h"
#include "platform/ui/Edit.h"
#include "platform/ui/FileListBox.h"
#include "platform/ui/FilterComboBox.h"
#include "platform/ui/FontDialog.h"
#include "platform/ui/Frame.h"
#include "platform/ui/GroupBox.h"
#include "platform/ui/HotKey.h"
#include "platform/ui/Label.h"
#include "platform/ui/LabeledEdit.h"
#include "platform/ui/MainMenu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/NumberBox.h"
#include "platform/ui/OpenDialog.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/RadioButton.h"
#include "platform/ui/RadioGroup.h"
#include "platform/ui/ScrollBar.h"
#include "platform/ui/Shape.h"
#include "platform/ui/SpinEdit.h"
#include "platform/ui/Splitter.h"
#include "platform/ui/ToggleSwitch.h"
#include "platform/ui/TrackBar.h"
#include "settings/VarnIniFileVcl.h"
#include "support/LoadingForm.h"
#include "support/MessageBoxRecorder.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Checks that what a form's components hold survives the way through an INI file and back. A test
// builds a LoadingForm, names its components, calls FinishLoading, and then lets TVarnIniFileVcl
// write or read the form. Between the two it looks at the file, or plants text in it, with a plain
// TIniFile, so the stored format is checked apart from the code that restores it. The form's name
// is the section and a component's name the key, which is why names are set before any save or
// load. Saving and loading share nothing but the path of the file.
class FormPersistence : public ::testing::Test {
protected:
    // Declared before path, whose initializer uses it. Googletest makes a new fixture for each
    // test, so a test starts in an empty folder with no INI file.
    QTemporaryDir dir;
    QString path = dir.filePath("Haldrix.ini");

    // The name matters beyond the form itself: Save and Load use it as the section, so a test that
    // passes another name must also look in that other section.
    std::unique_ptr<LoadingForm> NewForm(const QString& name = "FrmTest") {
        auto form = std::make_unique<LoadingForm>();
        form->SetName(name);
        return form;
    }
    // The default text tells an absent key from one stored with an empty value. A new TIniFile is
    // opened for each call, so the answer reflects the file as it is now.
    QString Stored(const QString& section, const QString& key) {
        return TIniFile(path).ReadString(section, key, "<missing>");
    }
    // Writes past all rules for components, so a test can plant text that no save would produce,
    // such as "garbage" under the key of a spin edit.
    void Store(const QString& section, const QString& key, const QString& value) {
        TIniFile(path).WriteString(section, key, value);
    }
    // The ini object lives only for this call, so it is gone before a test looks at the file with
    // Stored. With posOnly the form's own entry is written and its components are left out.
    void Save(TForm& form, bool posOnly = false) {
        TVarnIniFileVcl ini(form.Name(), path);
        ini.SaveForm(&form, posOnly);
    }
    // Opens the file anew, so a value that comes back has been read from disk and not remembered
    // from the save. Exceptions pass through to the test, and several tests depend on that.
    void Load(TForm& form, bool posOnly = false) {
        TVarnIniFileVcl ini(form.Name(), path);
        ini.LoadForm(&form, posOnly);
    }
};

// One component of each kind: how it is made, given a value, read back as text, and what its
// stored text and its value after an unconvertible text are.
struct KindCase {
    const char* kind;
    // Receives the form as owner, and the visual kinds also get it as parent. The name is set by
    // the caller afterwards.
    std::function<TComponent*(TForm&)> make;
    // Used twice: to give the value that is saved, and to move a control off its fallback value
    // before unconvertible text is loaded.
    std::function<void(TComponent*)> change;
    std::function<QString(TComponent*)> value;
    QString stored;
    // "?" marks a kind that is not tried with unconvertible text.
    QString afterGarbage;
};

// Gives null when the component is of another kind. The functions in KindCases use the result
// unchecked, so the type named in change and value has to be the one that make creates.
template <typename T> T* As(TComponent* c) {
    return dynamic_cast<T*>(c);
}

std::vector<KindCase> KindCases(const QString& folder) {
    // States and indexes are stored as numbers: cbGrayed as "2", and scCtrl | 0x41 as 16384 + 65 =
    // 16449. Bad text brings the numeric kinds to 0, while the directory list keeps the folder it
    // had. The folder is captured by value, so the functions hold their own copy after this one
    // returns.
    return {
        {"TAction", [](TForm& f) { return new TAction(&f); },
         [](TComponent* c) { As<TAction>(c)->SetChecked(true); },
         [](TComponent* c) { return QString::number(As<TAction>(c)->Checked()); }, "1", "0"},
        {"TCheckBox", [](TForm& f) { return new TCheckBox(&f, &f); },
         [](TComponent* c) { As<TCheckBox>(c)->SetState(cbGrayed); },
         [](TComponent* c) { return QString::number(As<TCheckBox>(c)->State()); }, "2", "0"},
        {"TRadioButton", [](TForm& f) { return new TRadioButton(&f, &f); },
         [](TComponent* c) { As<TRadioButton>(c)->SetChecked(true); },
         [](TComponent* c) { return QString::number(As<TRadioButton>(c)->Checked()); }, "1", "0"},
        {"TComboBox",
         [](TForm& f) {
             auto* box = new TComboBox(&f, &f);
             box->addItems({"a", "b", "c"});
             // Starts with nothing chosen, so that index 2 in the restored box can only come from
             // the file.
             box->SetItemIndex(-1);
             return box;
         },
         [](TComponent* c) { As<TComboBox>(c)->SetItemIndex(2); },
         [](TComponent* c) { return QString::number(As<TComboBox>(c)->ItemIndex()); }, "2", "0"},
        {"TNumberBox", [](TForm& f) { return new TNumberBox(&f, &f); },
         [](TComponent* c) { As<TNumberBox>(c)->SetValue(2.5); },
         [](TComponent* c) { return QString::number(As<TNumberBox>(c)->Value()); }, "2.5", "0"},
        {"TLabeledEdit", [](TForm& f) { return new TLabeledEdit(&f, &f); },
         [](TComponent* c) { As<TLabeledEdit>(c)->SetText("0000000000000101"); },
         [](TComponent* c) { return As<TLabeledEdit>(c)->Text(); }, "0000000000000101", "?"},
        {"TEdit", [](TForm& f) { return new TEdit(&f, &f); },
         [](TComponent* c) { As<TEdit>(c)->SetText("hello"); },
         [](TComponent* c) { return As<TEdit>(c)->Text(); }, "hello", "?"},
        {"TSpinEdit", [](TForm& f) { return new TSpinEdit(&f, &f); },
         [](TComponent* c) { As<TSpinEdit>(c)->SetValue(-42); },
         [](TComponent* c) { return QString::number(As<TSpinEdit>(c)->Value()); }, "-42", "0"},
        {"TPageControl",
         [](TForm& f) {
             // Index 2 is saved, so the control needs at least three pages in each form that make
             // is called for.
             auto* pages = new TPageControl(&f, &f);
             for (const char* title : {"one", "two", "three"})
                 pages->addTab(new QWidget, title);
             return pages;
         },
         [](TComponent* c) { As<TPageControl>(c)->SetActivePageIndex(2); },
         [](TComponent* c) { return QString::number(As<TPageControl>(c)->ActivePageIndex()); }, "2",
         "0"},
        {"THotKey", [](TForm& f) { return new THotKey(&f, &f); },
         [](TComponent* c) { As<THotKey>(c)->SetHotKey(scCtrl | 0x41); },
         [](TComponent* c) { return QString::number(As<THotKey>(c)->HotKey()); }, "16449", "0"},
        {"TRadioGroup",
         [](TForm& f) {
             auto* group = new TRadioGroup(&f, &f);
             // The items have to exist before an index is set or loaded; index 1 is then the
             // middle one of three.
             group->SetItems({"x", "y", "z"});
             return group;
         },
         [](TComponent* c) { As<TRadioGroup>(c)->SetItemIndex(1); },
         [](TComponent* c) { return QString::number(As<TRadioGroup>(c)->ItemIndex()); }, "1", "0"},
        {"TTrackBar", [](TForm& f) { return new TTrackBar(&f, &f); },
         [](TComponent* c) { As<TTrackBar>(c)->SetPosition(7); },
         [](TComponent* c) { return QString::number(As<TTrackBar>(c)->Position()); }, "7", "0"},
        {"TScrollBar", [](TForm& f) { return new TScrollBar(&f, &f); },
         [](TComponent* c) { As<TScrollBar>(c)->SetPosition(33); },
         [](TComponent* c) { return QString::number(As<TScrollBar>(c)->Position()); }, "33", "0"},
        {"TMenuItem", [](TForm& f) { return new TMenuItem(&f); },
         [](TComponent* c) { As<TMenuItem>(c)->SetChecked(true); },
         [](TComponent* c) { return QString::number(As<TMenuItem>(c)->Checked()); }, "1", "0"},
        {"TToggleSwitch", [](TForm& f) { return new TToggleSwitch(&f, &f); },
         [](TComponent* c) { As<TToggleSwitch>(c)->SetState(tssOn); },
         [](TComponent* c) { return QString::number(As<TToggleSwitch>(c)->State()); }, "1", "0"},
        {"TSplitter",
         [](TForm& f) {
             auto* splitter = new TSplitter(&f, &f);
             // The alignment decides what a splitter stores: at alTop it is the Top position, here
             // 120, while a splitter with alClient stores nothing.
             splitter->SetAlign(alTop);
             return splitter;
         },
         [](TComponent* c) { As<TSplitter>(c)->SetTop(120); },
         [](TComponent* c) { return QString::number(As<TSplitter>(c)->Top()); }, "120", "0"},
        {"TDirectoryListBox", [](TForm& f) { return new TDirectoryListBox(&f, &f); },
         [folder](TComponent* c) { As<TDirectoryListBox>(c)->SetDirectory(folder); },
         [](TComponent* c) { return As<TDirectoryListBox>(c)->Directory(); }, folder, folder},
    };
}

// Runs up to three forms for each kind: one that is saved, a new one that is restored, and one
// that is loaded from unconvertible text. The middle one never had its value changed by the test,
// so an equal value shows that the load set it.
TEST_F(FormPersistence, EveryKindStoresOneValueAndRestoresIt) {
    const QString folder = QDir(dir.path()).absolutePath();
    for (const KindCase& c : KindCases(folder)) {
        SCOPED_TRACE(c.kind);
        auto saved = NewForm();
        TComponent* original = c.make(*saved);
        // The same key serves for all kinds, so the expected texts can be compared in one place;
        // the price is that the file must go after each pass.
        original->SetName("Value");
        saved->FinishLoading();
        c.change(original);
        Save(*saved);
        EXPECT_EQ(Stored("FrmTest", "Value"), c.stored);

        auto restored = NewForm();
        TComponent* fresh = c.make(*restored);
        fresh->SetName("Value");
        restored->FinishLoading();
        Load(*restored);
        EXPECT_EQ(c.value(fresh), c.value(original));

        if (c.afterGarbage != "?") { // text kinds take any text
            Store("FrmTest", "Value", "garbage");
            auto another = NewForm();
            TComponent* third = c.make(*another);
            third->SetName("Value");
            another->FinishLoading();
            // Without this change the control might already have its fallback value and the check
            // would prove nothing. A spin edit, for example, goes to -42 here and has to be 0
            // after the load.
            c.change(third);
            Load(*another);
            EXPECT_EQ(c.value(third), c.afterGarbage);
        }
        // Otherwise a kind that stored nothing could be checked against the text left by the kind
        // before it.
        QFile::remove(path);
    }
}

// A colour with a name is stored by that name, another as a dollar sign and eight hex digits. A
// font dialog has no key of its own name alone in these checks: its font is spread over keys that
// start with it, so dlgFont gives dlgFontName.
TEST_F(FormPersistence, ColoursAndFontDialogsLiveInTheBoundSection) {
    auto form = NewForm();
    auto* shape = new TShape(form.get(), form.get());
    shape->SetName("Swatch");
    auto* colors = new TColorDialog(form.get());
    colors->SetName("dlgColor");
    auto* fonts = new TFontDialog(form.get());
    fonts->SetName("dlgFont");
    form->FinishLoading();
    shape->SetBrushColor(clRed);
    colors->SetColor(0x00123456);
    fonts->Font().SetName("DejaVu Serif");
    fonts->Font().SetSize(13);
    Save(*form);
    EXPECT_EQ(Stored("FrmTest", "Swatch"), "clRed");
    EXPECT_EQ(Stored("FrmTest", "dlgColor"), "$00123456");
    EXPECT_EQ(Stored("FrmTest", "dlgFontName"), "DejaVu Serif");

    // The values move away from the saved ones first, so that a load that did nothing would be
    // noticed.
    shape->SetBrushColor(clWhite);
    colors->SetColor(clWhite);
    fonts->Font().SetName("DejaVu Sans");
    Load(*form);
    EXPECT_EQ(shape->BrushColor(), clRed);
    EXPECT_EQ(colors->Color(), TColor(0x00123456));
    EXPECT_EQ(fonts->Font().Name(), "DejaVu Serif");
    EXPECT_EQ(fonts->Font().Size(), 13);

    // Colours differ here from the numeric kinds: text that does not convert is no reason to fall
    // back to a default, but an EConvertError that leaves the load.
    Store("FrmTest", "Swatch", "not a colour");
    EXPECT_THROW(Load(*form), EConvertError);
}

TEST_F(FormPersistence, FilterComboBoxAlsoSetsItsFileListsMask) {
    auto form = NewForm();
    auto* list = new TFileListBox(form.get(), form.get());
    list->SetName("lstFiles");
    auto* filter = new TFilterComboBox(form.get(), form.get());
    filter->SetName("cmbFilter");
    // The text is a row of pairs, a title and its mask, and an index counts pairs from 0. Index 1
    // is therefore "Logs" with *.log.
    filter->SetFilter("Text|*.txt|Logs|*.log|All files (*.*)|*.*");
    filter->SetFileList(list);
    form->FinishLoading();
    Store("FrmTest", "cmbFilter", "1");
    // A mask that is in no pair of the filter, so *.log afterwards can only have been set by the
    // load.
    list->SetMask("*.zzz");
    Load(*form);
    EXPECT_EQ(filter->ItemIndex(), 1);
    EXPECT_EQ(list->Mask(), "*.log");
}

// Follows one dialog through four cases: no name yet, a name in an existing folder, a name cleared
// again, and a stored folder that is gone. The key holds the whole file name, but a load takes
// only the folder from it.
TEST_F(FormPersistence, DialogsKeepTheirFolderAndNeverAnEmptyName) {
    auto form = NewForm();
    auto* open = new TOpenDialog(form.get());
    open->SetName("dlgOpen");
    form->FinishLoading();
    Save(*form);
    EXPECT_EQ(Stored("FrmTest", "dlgOpen"), "<missing>") << "no file name: no key";

    // The folder must really exist, as the load below checks for it. The file itself is not
    // created, and its absence does not matter to the load.
    QDir(dir.path()).mkdir("data");
    open->FileName = dir.filePath("data/r\u00e9sum\u00e9 \u4e2d.txt");
    Save(*form);
    EXPECT_EQ(Stored("FrmTest", "dlgOpen"), dir.filePath("data/r\u00e9sum\u00e9 _.txt"));
    open->FileName.clear();
    Save(*form);
    EXPECT_EQ(Stored("FrmTest", "dlgOpen"), dir.filePath("data/r\u00e9sum\u00e9 _.txt"))
        << "an empty name leaves the stored one";

    Load(*form);
    // InitialDir ends with the slash, and FileName stays empty: the old file is not offered again,
    // only its place.
    EXPECT_EQ(open->InitialDir, dir.filePath("data/"));
    EXPECT_TRUE(open->FileName.isEmpty());
    Store("FrmTest", "dlgOpen", dir.filePath("gone/file.txt"));
    open->InitialDir = "/kept/";
    Load(*form);
    EXPECT_EQ(open->InitialDir, "/kept/") << "a missing folder is not restored";
}

// The boxes are created as Third, First, Second, the keys written as First, Second, Third. The
// expected clicks follow the creation order, so neither the order in the file nor the alphabet
// decides.
TEST_F(FormPersistence, RestoredClicksRunOnceInOwnershipOrder) {
    auto form = NewForm();
    std::vector<QString> clicks;
    auto* group = new TGroupBox(form.get(), form.get());
    group->SetName("grp");
    for (const char* name : {"Third", "First", "Second", "Unchanged"}) {
        auto* box = new TCheckBox(form.get(), group); // owned by the form, placed in the group
        box->SetName(name);
        box->OnClick = [&clicks](TComponent* sender) {
            clicks.push_back(sender->Name());
        };
    }
    form->FinishLoading();
    Store("FrmTest", "First", "1");
    Store("FrmTest", "Second", "1");
    Store("FrmTest", "Third", "1");
    // This is the state the box already has, so it must not appear among the clicks.
    Store("FrmTest", "Unchanged", "0");
    Load(*form);
    EXPECT_EQ(clicks, (std::vector<QString>{"Third", "First", "Second"}));
    clicks.clear();
    // All boxes now hold their stored state, so the same file gives no change and no handler runs.
    Load(*form);
    EXPECT_TRUE(clicks.empty()) << "restoring the state a box has runs nothing";
}

// The owner decides the section, not the parent. Both boxes sit in the frame, but chkInner is
// owned by it and goes to frmOptions, while chkOuter is owned by the form and goes to FrmTest.
TEST_F(FormPersistence, FramesKeepTheirComponentsInTheirOwnSection) {
    auto form = NewForm();
    auto* frame = new TFrame(form.get(), form.get());
    frame->SetName("frmOptions");
    auto* inner = new TCheckBox(frame, frame);
    inner->SetName("chkInner");
    auto* outer = new TCheckBox(form.get(), frame); // in the frame, owned by the form
    outer->SetName("chkOuter");
    form->FinishLoading();
    inner->SetChecked(true);
    outer->SetChecked(true);
    Save(*form);
    EXPECT_EQ(Stored("frmOptions", "chkInner"), "1");
    EXPECT_EQ(Stored("FrmTest", "chkOuter"), "1");
    EXPECT_EQ(Stored("FrmTest", "chkInner"), "<missing>");

    inner->SetChecked(false);
    // One load of the form is enough: it also reaches the components that the frame owns.
    Load(*form);
    EXPECT_TRUE(inner->Checked());
}

// First a full load from a file without the key, which must not clear the edit. Then posOnly in
// both directions: the save writes Width but not edtName, and the load passes over an edtName that
// is there.
TEST_F(FormPersistence, MissingKeysLeaveControlsAloneAndPosOnlyStoresTheEntryOnly) {
    auto form = NewForm();
    auto* edit = new TEdit(form.get(), form.get());
    edit->SetName("edtName");
    form->FinishLoading();
    edit->SetText("typed");
    Load(*form);
    EXPECT_EQ(edit->Text(), "typed");

    Save(*form, true);
    EXPECT_EQ(Stored("FrmTest", "edtName"), "<missing>");
    EXPECT_NE(Stored("FrmTest", "Width"), "<missing>");
    // Differs from the text in the edit, so a load that ignored posOnly would show.
    Store("FrmTest", "edtName", "stored");
    Load(*form, true);
    EXPECT_EQ(edit->Text(), "typed");
}

// The results of the two calls are not symmetric. WriteComp gives false for a kind without a rule,
// but ReadComp gives false only once a key for it exists; without one it reports success.
TEST_F(FormPersistence, KindsWithoutARuleAndNamelessComponents) {
    auto form = NewForm();
    auto* label = new TLabel(form.get(), form.get());
    label->SetName("lblInfo");
    // Left without a name on purpose: the name is the key, so there is nowhere to store the text.
    auto* nameless = new TEdit(form.get(), form.get());
    form->FinishLoading();
    TVarnIniFileVcl ini("FrmTest", path);
    EXPECT_FALSE(ini.IsSupported(label));
    EXPECT_FALSE(ini.WriteComp(label));
    EXPECT_EQ(Stored("FrmTest", "lblInfo"), "<missing>");
    EXPECT_TRUE(ini.ReadComp(label)) << "no key: nothing to restore";
    ini.WriteString("FrmTest", "lblInfo", "x");
    EXPECT_FALSE(ini.ReadComp(label));

    // EXPECT_THROW would check only the type, so the exception is caught here to compare its
    // message. ADD_FAILURE records a failure when the call returns normally.
    try {
        ini.WriteComp(nameless);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "TVarnIniFileEx. The control has no name! Class: TEdit. Parent: "
                               "FrmTest");
    }
    try {
        ini.ReadComp(nameless);
        ADD_FAILURE() << "no assertion";
    } catch (const EAssertionFailed& e) {
        // Reading raises another exception type than writing, and its text begins differently, so
        // code that catches one must not count on the other.
        EXPECT_TRUE(e.Message().startsWith("TVarnIniFileEx-The control has no name! Class: TEdit"));
    }
}

// The stored "1" would check the button, but the combination of a tab stop and no check is found
// before the value is applied. The exception ends the load and the button stays unchecked.
TEST_F(FormPersistence, RadioButtonWithATabStopWhileUncheckedIsRefused) {
    auto form = NewForm();
    auto* group = new TGroupBox(form.get(), form.get());
    group->SetName("grpMode");
    auto* button = new TRadioButton(form.get(), group);
    button->SetName("radFast");
    form->FinishLoading();
    button->SetChecked(false);
    button->SetTabStop(true);
    Store("FrmTest", "radFast", "1");
    try {
        Load(*form);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "TabStop should not be true for radFast on FrmTest");
    }
    EXPECT_FALSE(button->Checked());
}

// Three radio buttons in one box, the first checked as designed, and a radio group with its
// second item chosen: what is stored comes back, also none checked, and text that does not
// convert unchecks.
TEST_F(FormPersistence, RadioStatesComeBackAsStoredAlsoWithNoneChecked) {
    // In the third case radFast starts checked and its text does not convert, so it ends
    // unchecked: "000", with the group at the stored 2. In the fourth the group's text is the bad
    // one, and its index goes from 1 to 0, not to -1.
    const struct {
        const char* fast;
        const char* slow;
        const char* off;
        const char* group;
        const char* checked; // the buttons checked, then the group's index
    } cases[] = {
        {"0", "0", "0", "-1", "000 -1"},     {"0", "1", "0", "0", "010 0"},
        {"garbage", "0", "0", "2", "000 2"}, {"1", "0", "0", "garbage", "100 0"},
        {"0", "0", "1", "-1", "001 -1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.checked);
        auto form = NewForm();
        auto* box = new TGroupBox(form.get(), form.get());
        box->SetName("grpMode");
        std::vector<TRadioButton*> buttons;
        for (const char* name : {"radFast", "radSlow", "radOff"}) {
            // The buttons share one parent, as radio buttons exclude each other within it, and are
            // owned by the form, which puts their keys in its section.
            buttons.push_back(new TRadioButton(form.get(), box));
            buttons.back()->SetName(name);
        }
        auto* group = new TRadioGroup(form.get(), form.get());
        group->SetName("rgSpeed");
        group->SetItems({"Low", "Normal", "High"});
        form->FinishLoading();
        // A load that changed nothing would give "100 1", which is none of the expected results.
        buttons[0]->SetChecked(true);
        group->SetItemIndex(1);

        Store("FrmTest", "radFast", c.fast);
        Store("FrmTest", "radSlow", c.slow);
        Store("FrmTest", "radOff", c.off);
        Store("FrmTest", "rgSpeed", c.group);
        Load(*form);
        QString checked;
        for (const TRadioButton* button : buttons)
            checked += button->Checked() ? u'1' : u'0';
        EXPECT_EQ(checked + ' ' + QString::number(group->ItemIndex()), c.checked);
        QFile::remove(path);
    }
}

// Loading and saving again writes back every stored hot key unchanged, also one that no key of
// this keyboard gives and one beyond the 16 bits of a shortcut.
TEST_F(FormPersistence, StoredHotKeysComeBackAndAreWrittenBackUnchanged) {
    // 65601 is 65536 + 65, so keeping only the low 16 bits would turn it into 65, and -65536 into
    // 0. The list also holds zero, a negative one and the largest signed 32-bit number.
    const char* const stored[] = {"16480", "16490", "24711",      "8241", "255",   "45056",
                                  "0",     "65601", "2147483647", "-1",   "-65536"};
    for (const char* value : stored) {
        SCOPED_TRACE(value);
        auto form = NewForm();
        auto* hotKey = new THotKey(form.get(), form.get());
        hotKey->SetName("hkShow");
        form->FinishLoading();
        // Gives 16384 + 83 = 16467, which is not in the list, so each value found after the load
        // must come from the file.
        hotKey->SetHotKey(scCtrl | 'S');
        Store("FrmTest", "hkShow", value);
        Load(*form);
        EXPECT_EQ(QString::number(hotKey->HotKey()), value);
        // Nothing was changed since the load, so this is the case of a user who only opens and
        // closes the form.
        Save(*form);
        EXPECT_EQ(Stored("FrmTest", "hkShow"), value);
    }
}

// Also shows that a group is found by parent and not by owner: both edits are owned by the form,
// but only the one placed in the group is written.
TEST_F(FormPersistence, SplitterWithoutAnEdgeAndGroupsOfChildren) {
    auto form = NewForm();
    auto* splitter = new TSplitter(form.get(), form.get());
    splitter->SetName("splClient");
    splitter->SetAlign(alClient);
    auto* group = new TGroupBox(form.get(), form.get());
    group->SetName("grp");
    auto* inside = new TEdit(form.get(), group);
    inside->SetName("edtInside");
    auto* outside = new TEdit(form.get(), form.get());
    outside->SetName("edtOutside");
    form->FinishLoading();
    TVarnIniFileVcl ini("FrmTest", path);
    // True although no key is written: a splitter without an edge has no position to keep, and
    // that does not count as a failure.
    EXPECT_TRUE(ini.WriteComp(splitter));
    EXPECT_EQ(Stored("FrmTest", "splClient"), "<missing>");

    inside->SetText("in");
    outside->SetText("out");
    ini.WriteGroup(group);
    EXPECT_EQ(Stored("FrmTest", "edtInside"), "in");
    EXPECT_EQ(Stored("FrmTest", "edtOutside"), "<missing>");
    inside->SetText("changed");
    ini.ReadGroup(group);
    EXPECT_EQ(inside->Text(), "in");
}

TEST_F(FormPersistence, FormEntryKeepsPlaceStateAndFont) {
    auto form = NewForm();
    form->FinishLoading();
    // The arguments are x, y, width and height, so 100 is expected as Left and 120 as Top.
    form->setGeometry(100, 120, 400, 300);
    form->Font().SetName("DejaVu Serif");
    Save(*form);
    EXPECT_EQ(Stored("FrmTest", "WindowState"), "0");
    EXPECT_EQ(Stored("FrmTest", "Top"), "120");
    EXPECT_EQ(Stored("FrmTest", "Left"), "100");
    EXPECT_EQ(Stored("FrmTest", "Width"), "400");
    EXPECT_EQ(Stored("FrmTest", "Height"), "300");
    EXPECT_EQ(Stored("FrmTest", "FormFontName"), "DejaVu Serif");
    EXPECT_EQ(Stored("FrmTest", "LastUsedFolder"), "<missing>") << "not the main form";

    auto restored = NewForm();
    restored->FinishLoading();
    restored->setGeometry(0, 0, 200, 100);
    Load(*restored);
    EXPECT_EQ(restored->geometry(), QRect(100, 120, 400, 300));
    EXPECT_EQ(restored->Font().Name(), "DejaVu Serif");

    // The number works both ways: 1 minimizes the form when loaded, and a form that is minimized
    // is saved as 1 again. A maximized form, in contrast, is saved as 0.
    Store("FrmTest", "WindowState", "1");
    Load(*restored);
    EXPECT_EQ(restored->WindowState(), wsMinimized);
    Save(*restored);
    EXPECT_EQ(Stored("FrmTest", "WindowState"), "1");
}

// The save itself brings the form back to normal, which is why WindowState is wsNormal afterwards
// and the stored width is the one from before maximizing. A caller must expect the window to
// change.
TEST_F(FormPersistence, MaximizedFormIsSavedNormal) {
    auto form = NewForm();
    form->FinishLoading();
    form->setGeometry(100, 120, 400, 300);
    form->show();
    const int normalWidth = form->Width(); // outer width, frame included
    form->SetWindowState(wsMaximized);
    // Lets the change of size arrive, which the assertion after it needs: if the width had not
    // changed, the check of the stored width would prove nothing.
    QCoreApplication::processEvents();
    ASSERT_NE(form->Width(), normalWidth);
    Save(*form);
    EXPECT_EQ(Stored("FrmTest", "WindowState"), "0");
    EXPECT_EQ(form->WindowState(), wsNormal);
    EXPECT_EQ(Stored("FrmTest", "Width"), QString::number(normalWidth));
}

// Every start restores before the window is framed and saves once it is: the outer size that
// comes back is the one saved, start after start, also for a window never shown in between.
TEST_F(FormPersistence, TheOuterSizeSavedIsTheOneRestoredStartAfterStart) {
    for (const bool shown : {true, false}) {
        // Stored once before the starts and not inside their loop, so an error adds up: a frame of
        // 10 counted twice would make 734 after the first start and 744 after the second.
        Store("FrmTest", "Width", "724");
        Store("FrmTest", "Height", "540");
        for (int start = 1; start <= 3; ++start) {
            auto form = NewForm();
            form->FinishLoading();
            // A size other than the stored one, so that 724 by 540 has to come from the file.
            form->SetClientSize(400, 300);
            Load(*form);
            if (shown) {
                form->show();
                QCoreApplication::processEvents();
                // Without a frame the inner and the outer size are equal, and the test could not
                // tell them apart.
                ASSERT_NE(form->frameGeometry().size(), form->size()) << "no frame to take off";
                EXPECT_EQ(form->Width(), 724) << start;
                EXPECT_EQ(form->Height(), 540) << start;
            }
            Save(*form);
            EXPECT_EQ(Stored("FrmTest", "Width"), "724")
                << "start " << start << ", shown " << shown;
            EXPECT_EQ(Stored("FrmTest", "Height"), "540")
                << "start " << start << ", shown " << shown;
        }
    }
}

// Only a size is stored, no Left or Top. The tool window and dialog borders ignore it, the single
// and sizeable ones take it.
TEST_F(FormPersistence, FormWithoutAStoredPlaceIsCentredAndFixedBordersKeepTheirSize) {
    Store("FrmTest", "Width", "640");
    Store("FrmTest", "Height", "480");
    const struct {
        TFormBorderStyle border;
        QSize size;
    } cases[] = {{bsToolWindow, {400, 300}},
                 {bsDialog, {400, 300}},
                 {bsSingle, {640, 480}},
                 {bsSizeable, {640, 480}}};
    for (const auto& c : cases) {
        auto form = NewForm();
        form->FinishLoading();
        form->SetBorderStyle(c.border);
        form->SetClientSize(400, 300);
        Load(*form);
        // (1920 - 400) / 2 is 760 and (1080 - 300) / 2 is 390, so the test relies on a desktop of
        // 1920 by 1080. With the loaded width of 640 the left edge would be at 640.
        EXPECT_EQ(form->Left(), 760) << "centred with the size it had before loading";
        EXPECT_EQ(form->Top(), 390);
        EXPECT_EQ(form->size(), c.size) << c.border;
    }
}

// Pins down the order inside a load: the form's place first, then the check of Position, then the
// components. The exception therefore leaves a moved form with untouched components.
TEST_F(FormPersistence, FormNotPlacedAsDesignedStopsTheLoad) {
    auto form = NewForm("FrmCentred");
    auto* box = new TCheckBox(form.get(), form.get());
    box->SetName("chk");
    form->FinishLoading();
    form->Position = poScreenCenter;
    Store("FrmCentred", "Left", "10");
    Store("FrmCentred", "chk", "1");
    try {
        Load(*form);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Position is not 'poDesigned' for form FrmCentred!");
    }
    EXPECT_EQ(form->Left(), 10) << "the place is applied first";
    EXPECT_FALSE(box->Checked()) << "no component is restored";
}

TEST_F(FormPersistence, MainFormAlsoKeepsTheLastUsedFolder) {
    auto form = NewForm("FrmMain");
    form->FinishLoading();
    Application::SetMainForm(form.get());
    AppData->SetLastUsedFolder("/srv/data/");
    Save(*form);
    EXPECT_EQ(Stored("FrmMain", "LastUsedFolder"), "/srv/data/");
    // Another folder in between, so the first one can only return through the file.
    AppData->SetLastUsedFolder("/elsewhere/");
    Load(*form);
    EXPECT_EQ(AppData->LastUsedFolder(), "/srv/data/");
    // The form is destroyed when the test ends, and the application object must not go on pointing
    // to it in later tests.
    Application::SetMainForm(nullptr);
}

TEST_F(FormPersistence, DialogBorderWithAMenuWarnsAndGoesOn) {
    Application::SetTitle("Haldrix");
    auto form = NewForm();
    form->Menu = new TMainMenu(form.get());
    form->FinishLoading();
    form->SetBorderStyle(bsDialog);
    Store("FrmTest", "Left", "33");
    MessageBoxRecorder boxes;
    Load(*form);
    // An assertion, since the lines below read the first box and there must be one.
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text,
              "FrmTest\r\nThe main menu will not appear because the form is set to bsDialog!");
    EXPECT_EQ(boxes.Boxes[0].Title, "Haldrix - Warning");
    // The warning does not end the load: the stored place is still applied.
    EXPECT_EQ(form->Left(), 33);
}

TEST_F(FormPersistence, AFailedWriteLeavesTheSave) {
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto form = NewForm();
    form->FinishLoading();
    MessageBoxRecorder boxes; // the folder under a file cannot be made
    // Built outside EXPECT_THROW, so the exception is expected from the save and not from opening.
    // The helper Save is not used, as it would write to the usual path.
    TVarnIniFileVcl ini("FrmTest", dir.filePath("blocker/Haldrix.ini"));
    EXPECT_THROW(ini.SaveForm(form.get(), false), EIniFileException);
}

} // namespace
