// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/VarnIniFileVcl.h"

#include "app/AppData.h"
#include "common/Folders.h"
#include "common/MessageBoxes.h"
#include "common/Paths.h"
#include "common/Strings.h"
#include "platform/os/Exceptions.h"
#include "platform/ui/Action.h"
#include "platform/ui/Application.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/ColorDialog.h"
#include "platform/ui/DirectoryListBox.h"
#include "platform/ui/Edit.h"
#include "platform/ui/FileListBox.h"
#include "platform/ui/FilterComboBox.h"
#include "platform/ui/FontDialog.h"
#include "platform/ui/Form.h"
#include "platform/ui/Frame.h"
#include "platform/ui/HotKey.h"
#include "platform/ui/LabeledEdit.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/NumberBox.h"
#include "platform/ui/OpenDialog.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/RadioButton.h"
#include "platform/ui/RadioGroup.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollBar.h"
#include "platform/ui/Shape.h"
#include "platform/ui/SpinEdit.h"
#include "platform/ui/Splitter.h"
#include "platform/ui/ToggleSwitch.h"
#include "platform/ui/TrackBar.h"

namespace {

// Saves and restores forms and controls through a table that gives a known kind of component its
// test, its writer and, where there is one, its reader. SaveForm and LoadForm deal with the form's
// own entry first; WalkOwner then goes through what the form owns, descends into frames and hands
// supported components to the virtual WriteComp or ReadComp, which look up the row. A component's
// name serves as its key, so renaming one orphans its stored value. IsSupported is a list apart
// from the table, and a new kind needs a place in both to be saved with a form.
template <typename Kind> Kind* As(TComponent* Comp) {
    return dynamic_cast<Kind*>(Comp);
}

// Used for error texts only. Qt reports the nearest class that has its own meta-object, so a
// subclass declared without Q_OBJECT shows up under its base's name.
QString ClassName(TComponent* Comp) {
    return QString::fromLatin1(Comp->Object()->metaObject()->className());
}

// Only the direct owner's name counts, not the path to it: an edit owned by a frame inside a form
// goes under the frame's name alone. A component without an owner gets an empty section name.
QString OwnerSection(TComponent* Comp) {
    return Comp->Owner() != nullptr ? Comp->Owner()->Name() : QString();
}

// One row of the kind table: the value stored for a kind of component. A kind that is only
// written has no Read.
struct TKindRow {
    // Tests the dynamic type, so a row also takes in kinds derived from its own, and the first
    // match in the table wins.
    bool (*Is)(TComponent*);
    // Section is the name of the component's owner, worked out by WriteComp.
    void (*Write)(TVarnIniFileVcl&, TComponent*, const QString& Section);
    // ReadComp calls this only after it has found the component's key in the owner's section, so a
    // control without a stored key keeps its present value instead of getting the default named in
    // the row.
    void (*Read)(TVarnIniFileVcl&, TComponent*, const QString& Section);
};

// One plain function per kind, so that its address fits the Is pointer of a row; the lambdas in
// the rows capture nothing for the same reason.
template <typename Kind> bool IsKind(TComponent* Comp) {
    return As<Kind>(Comp) != nullptr;
}

// Rows for derived kinds stand before the rows of their bases.
const TKindRow KindTable[] = {
    {IsKind<TAction>,
     [](TVarnIniFileVcl& ini, TComponent* c, const QString& s) {
         ini.WriteBool(s, c->Name(), As<TAction>(c)->Checked());
     },
     [](TVarnIniFileVcl& ini, TComponent* c, const QString& s) {
         As<TAction>(c)->SetChecked(ini.ReadBool(s, c->Name(), false));
     }},
    {IsKind<TCheckBox>,
     [](TVarnIniFileVcl& ini, TComponent* c, const QString& s) {
         // The state goes out as a number rather than as a yes or no, so that the third, grayed
         // state survives a save and a load.
         ini.WriteInteger(s, c->Name(), As<TCheckBox>(c)->State());
     },
     [](TVarnIniFileVcl& ini, TComponent* c, const QString& s) {
         As<TCheckBox>(c)->SetState(TCheckBoxState(ini.ReadInteger(s, c->Name(), 0)));
     }},
    {IsKind<TRadioButton>,
     [](TVarnIniFileVcl& ini, TComponent* c, const QString& s) {
         ini.WriteBool(s, c->Name(), As<TRadioButton>(c)->Checked());
     },
     [](TVarnIniFileVcl& ini, TComponent* c, const QString& s) {
         auto* button = As<TRadioButton>(c);
         // An unchecked radio button that is a tab stop raises here before its value is applied.
         // During LoadForm this ends the walk: controls that came earlier have their values
         // already, later ones are not reached.
         if (button->TabStop() && !button->Checked()) {
             const QWidget* parent = button->parentWidget();
             // The message names the widget two levels up, or nothing when the button has no
             // parent or grandparent.
             const QWidget* grandParent = parent ? parent->parentWidget() : nullptr;
             throw Exception(QStringLiteral("TabStop should not be true for ") + c->Name() +
                             QStringLiteral(" on ") +
                             (grandParent ? grandParent->objectName() : QString()));
         }
         button->SetChecked(ini.ReadBool(s, c->Name(), false));
     }},
    {IsKind<TFilterComboBox>,
     [](TVarnIniFileVcl& ini, TComponent* c, const QString& s) {
         ini.WriteInteger(s, c->Name(), As<TFilterComboBox>(c)->ItemIndex());
     },
     [](TVarnIniFileVcl& ini, TComponent* c, const QString& s) {
         auto* box = As<TFilterComboBox>(c);
         box->SetItemIndex(ini.ReadInteger(s, c->Name(), 0));
         // The mask is asked for after the index is set, so that the linked file list filters by
         // the restored entry and not by the one selected before.
         if (box->FileList() != nullptr)
             box->FileList()->SetMask(box->Mask());
     }},
    {IsKind<TCustomComboBox>,
     [](TVarnIniFileVcl& ini, TComponent* c, const QString& s) {
         // The position in the list is stored, not the text. Reordering the items changes what a
         // stored number selects, and the items must be filled in before the form is loaded.
         ini.WriteInteger(s, c->Name(), As<TCustomComboBox>(c)->ItemIndex());
     },
     [](TVarnIniFileVcl& ini, TComponent* c, const QString& s) {
         As<TCustomComboBox>(c)->SetItemIndex(ini.ReadInteger(s, c->Name(), 0));
     }},
    {IsKind<TNumberBox>,
     [](TVarnIniFileVcl& ini, TComponent* c, const QString& s) {
         ini.WriteFloat(s, c->Name(), As<TNumberBox>(c)->Value());
     },
     [](TVarnIniFileVcl& ini, TComponent* c, const QString& s) {
         As<TNumberBox>(c)->SetValue(ini.ReadFloat(s, c->Name(), 0));
     }},
    {IsKind<TCustomLabeledEdit>,
     [](TVarnIniFileVcl& ini, TComponent* c, const QString& s) {
         ini.WriteString(s, c->Name(), As<TCustomLabeledEdit>(c)->Text());
     },
     [](TVarnIniFileVcl& ini, TComponent* c, const QString& s) {
         As<TCustomLabeledEdit>(c)->SetText(ini.ReadString(s, c->Name(), QString()));
     }},
    {IsKind<TEdit>,
     [](TVarnIniFileVcl& ini, TComponent* c, const QString& s) {
         ini.WriteString(s, c->Name(), As<TEdit>(c)->Text());
     },
     [](TVarnIniFileVcl& ini, TComponent* c, const QString& s) {
         As<TEdit>(c)->SetText(ini.ReadString(s, c->Name(), QString()));
     }},
    {IsKind<TSpinEdit>,
     [](TVarnIniFileVcl& ini, TComponent* c, const QString& s) {
         ini.WriteInteger(s, c->Name(), As<TSpinEdit>(c)->Value());
     },
     [](TVarnIniFileVcl& ini, TComponent* c, const QString& s) {
         As<TSpinEdit>(c)->SetValue(ini.ReadInteger(s, c->Name(), 0));
     }},
    {IsKind<TPageControl>,
     [](TVarnIniFileVcl& ini, TComponent* c, const QString& s) {
         // Stored by position as well: with pages A, B, C and B active the key holds 1, and it
         // opens whatever page stands second at the next load.
         ini.WriteInteger(s, c->Name(), As<TPageControl>(c)->ActivePageIndex());
     },
     [](TVarnIniFileVcl& ini, TComponent* c, const QString& s) {
         As<TPageControl>(c)->SetActivePageIndex(ini.ReadInteger(s, c->Name(), 0));
     }},
    {IsKind<THotKey>,
     [](TVarnIniFileVcl& ini, TComponent* c, const QString& s) {
         ini.WriteInteger(s, c->Name(), As<THotKey>(c)->HotKey());
     },
     [](TVarnIniFileVcl& ini, TComponent* c, const QString& s) {
         As<THotKey>(c)->SetHotKey(ini.ReadInteger(s, c->Name(), 0));
     }},
    {IsKind<TRadioGroup>,
     [](TVarnIniFileVcl& ini, TComponent* c, const QString& s) {
         ini.WriteInteger(s, c->Name(), As<TRadioGroup>(c)->ItemIndex());
     },
     [](TVarnIniFileVcl& ini, TComponent* c, const QString& s) {
         As<TRadioGroup>(c)->SetItemIndex(ini.ReadInteger(s, c->Name(), 0));
     }},
    {IsKind<TTrackBar>,
     [](TVarnIniFileVcl& ini, TComponent* c, const QString& s) {
         ini.WriteInteger(s, c->Name(), As<TTrackBar>(c)->Position());
     },
     [](TVarnIniFileVcl& ini, TComponent* c, const QString& s) {
         As<TTrackBar>(c)->SetPosition(ini.ReadInteger(s, c->Name(), 0));
     }},
    {IsKind<TShape>,
     [](TVarnIniFileVcl& ini, TComponent* c, const QString&) {
         ini.WriteColor(c->Name(), As<TShape>(c)->BrushColor());
     },
     [](TVarnIniFileVcl& ini, TComponent* c, const QString&) {
         As<TShape>(c)->SetBrushColor(ini.ReadColor(c->Name(), clBlack));
     }},
    {IsKind<TColorDialog>,
     [](TVarnIniFileVcl& ini, TComponent* c, const QString&) {
         ini.WriteColor(c->Name(), As<TColorDialog>(c)->Color());
     },
     [](TVarnIniFileVcl& ini, TComponent* c, const QString&) {
         As<TColorDialog>(c)->SetColor(ini.ReadColor(c->Name(), clBlack));
     }},
    {IsKind<TSplitter>,
     [](TVarnIniFileVcl& ini, TComponent* c, const QString& s) {
         const auto* splitter = As<TSplitter>(c);
         // One key holds either coordinate, and the alignment decides which: Left for a splitter
         // that stands upright between side panels, Top for one that lies between upper and lower
         // ones. With another alignment nothing is written.
         if (splitter->Align() == alLeft || splitter->Align() == alRight)
             ini.WriteInteger(s, c->Name(), splitter->Left());
         else if (splitter->Align() == alTop || splitter->Align() == alBottom)
             ini.WriteInteger(s, c->Name(), splitter->Top());
     },
     [](TVarnIniFileVcl& ini, TComponent* c, const QString& s) {
         auto* splitter = As<TSplitter>(c);
         // The alignment must be the same as at saving, or a stored Left would be applied as a
         // Top.
         if (splitter->Align() == alLeft || splitter->Align() == alRight)
             splitter->SetLeft(ini.ReadInteger(s, c->Name(), 0));
         else if (splitter->Align() == alTop || splitter->Align() == alBottom)
             splitter->SetTop(ini.ReadInteger(s, c->Name(), 0));
     }},
    {IsKind<TFileListBox>,
     [](TVarnIniFileVcl& ini, TComponent* c, const QString& s) {
         const auto* list = As<TFileListBox>(c);
         // The full path of the selected file, or an empty string when nothing is selected. The
         // row has no reader, so ReadComp here answers false once this key exists, and a derived
         // class has to restore the selection itself.
         const QString selected =
             list->ItemIndex() < 0
                 ? QString()
                 : Trail(list->Directory()) + list->Items().value(list->ItemIndex());
         ini.WriteString(s, c->Name(), selected);
     },
     nullptr},
    {IsKind<TScrollBar>,
     [](TVarnIniFileVcl& ini, TComponent* c, const QString& s) {
         ini.WriteInteger(s, c->Name(), As<TScrollBar>(c)->Position());
     },
     [](TVarnIniFileVcl& ini, TComponent* c, const QString& s) {
         As<TScrollBar>(c)->SetPosition(ini.ReadInteger(s, c->Name(), 0));
     }},
    {IsKind<TMenuItem>,
     [](TVarnIniFileVcl& ini, TComponent* c, const QString& s) {
         ini.WriteBool(s, c->Name(), As<TMenuItem>(c)->Checked());
     },
     [](TVarnIniFileVcl& ini, TComponent* c, const QString& s) {
         As<TMenuItem>(c)->SetChecked(ini.ReadBool(s, c->Name(), false));
     }},
    {IsKind<TToggleSwitch>,
     [](TVarnIniFileVcl& ini, TComponent* c, const QString& s) {
         // Reduced to on or off: a state other than tssOn is stored as false and comes back as
         // tssOff.
         ini.WriteBool(s, c->Name(), As<TToggleSwitch>(c)->State() == tssOn);
     },
     [](TVarnIniFileVcl& ini, TComponent* c, const QString& s) {
         As<TToggleSwitch>(c)->SetState(ini.ReadBool(s, c->Name(), false) ? tssOn : tssOff);
     }},
    // Only the folder comes back, and only when it exists: the file itself may be long gone.
    {IsKind<TOpenDialog>,
     [](TVarnIniFileVcl& ini, TComponent* c, const QString& s) {
         const QString& fileName = As<TOpenDialog>(c)->FileName;
         // A dialog in which no file was chosen writes nothing, so the path stored by an earlier
         // session stays and still gives the folder at the next load.
         if (!fileName.isEmpty())
             ini.WriteString(s, c->Name(), ReplaceUnicodeChars(fileName, QLatin1Char('_')));
     },
     [](TVarnIniFileVcl& ini, TComponent* c, const QString& s) {
         const QString folder = ExtractFolder(ini.ReadString(s, c->Name(), QString()), true);
         // When the folder is gone, InitialDir keeps the value it had.
         if (DirectoryExists(folder))
             As<TOpenDialog>(c)->InitialDir = folder;
     }},
    {IsKind<TFontDialog>,
     [](TVarnIniFileVcl& ini, TComponent* c, const QString&) {
         ini.Write(c->Name(), As<TFontDialog>(c)->Font());
     },
     [](TVarnIniFileVcl& ini, TComponent* c, const QString&) {
         ini.Read(c->Name(), As<TFontDialog>(c)->Font());
     }},
    {IsKind<TDirectoryListBox>,
     [](TVarnIniFileVcl& ini, TComponent* c, const QString& s) {
         ini.WriteString(s, c->Name(), As<TDirectoryListBox>(c)->Directory());
     },
     [](TVarnIniFileVcl& ini, TComponent* c, const QString& s) {
         const QString folder = ini.ReadString(s, c->Name(), QString());
         // A folder that has been removed since, or a drive that is not there now, leaves the list
         // where it is.
         if (DirectoryExists(folder))
             As<TDirectoryListBox>(c)->SetDirectory(folder);
     }},
};

// Scans from the top and stops at the first row that accepts the component, which is why the order
// of the rows matters. Null means that no row does; forms and frames have none, as WriteComp,
// ReadComp and WalkOwner treat them apart.
const TKindRow* RowOf(TComponent* Comp) {
    for (const TKindRow& row : KindTable)
        if (row.Is(Comp))
            return &row;
    return nullptr;
}

// Forms with these borders keep their own size on loading, and only their place is restored. A
// form of another style takes the stored Width and Height too.
bool FixedSize(TFormBorderStyle Style) {
    return Style == bsNone || Style == bsDialog || Style == bsToolWindow;
}

} // namespace

TVarnIniFileVcl::TVarnIniFileVcl(const QString& SectionName, const QString& ForcedPath)
    : TVarnIniFile(SectionName, ForcedPath) {}

// Decides what WalkOwner, WriteGroup and ReadGroup pass on; WriteComp and ReadComp do not ask it.
// TFrame is listed although it has no row, because WalkOwner must get past this test to descend
// into it. TFileListBox has a row but is not listed, so here it is written only by a direct call
// to WriteComp.
bool TVarnIniFileVcl::IsSupported(TComponent* WinCtrl) const {
    return IsKind<TRadioButton>(WinCtrl) || IsKind<TCheckBox>(WinCtrl) ||
           IsKind<TAction>(WinCtrl) || IsKind<TSpinEdit>(WinCtrl) || IsKind<TEdit>(WinCtrl) ||
           IsKind<TNumberBox>(WinCtrl) || IsKind<TMenuItem>(WinCtrl) ||
           IsKind<TCustomLabeledEdit>(WinCtrl) || IsKind<TCustomComboBox>(WinCtrl) ||
           IsKind<TTrackBar>(WinCtrl) || IsKind<TScrollBar>(WinCtrl) ||
           IsKind<TDirectoryListBox>(WinCtrl) || IsKind<TPageControl>(WinCtrl) ||
           IsKind<TRadioGroup>(WinCtrl) || IsKind<TSplitter>(WinCtrl) ||
           IsKind<TFontDialog>(WinCtrl) || IsKind<TOpenDialog>(WinCtrl) ||
           IsKind<TColorDialog>(WinCtrl) || IsKind<TFrame>(WinCtrl) || IsKind<THotKey>(WinCtrl) ||
           IsKind<TShape>(WinCtrl) || IsKind<TToggleSwitch>(WinCtrl);
}

// One replace of the file per save, so that a kill leaves the whole old form or the whole new.
void TVarnIniFileVcl::SaveForm(TForm* Form, bool PosOnly) {
    Assert(Form != nullptr, QStringLiteral("Assertion failure"));
    WriteAtOnce([&] {
        // The form's entry is written even with PosOnly, and it holds more than the position: the
        // window state, the font and, for the main form, the last used folder.
        WriteComp(Form);
        if (!PosOnly)
            WalkOwner(Form, true);
    });
}

// What the controls' handlers write while the form loads goes to the file in one replace too.
void TVarnIniFileVcl::LoadForm(TForm* Form, bool PosOnly) {
    Assert(Form != nullptr, QStringLiteral("Assertion failure"));
    WriteAtOnce([&] {
        // The form comes before its controls, so an exception about its Position stops the load
        // before a control has been changed.
        ReadComp(Form);
        if (!PosOnly)
            WalkOwner(Form, false);
    });
}

// In ownership order, which is creation order; a frame's components live in its own section.
void TVarnIniFileVcl::WalkOwner(TComponent* Owner, bool Saving) {
    const size_t count = Owner->Components().size();
    // Setting a value can run a control's handler, which may create or free components. The
    // starting count keeps new ones out of the walk, and the live size keeps the index in range:
    // if 10 components shrink to 7 on the way, the loop ends at 7. The element is fetched by index
    // each time because the container may have moved.
    for (size_t i = 0; i < count && i < Owner->Components().size(); ++i) {
        TComponent* component = Owner->Components()[i];
        if (!IsSupported(component))
            continue;
        // A frame stores no value of its own; its components are walked in its place, and frames
        // within frames go the same way.
        if (IsKind<TFrame>(component))
            WalkOwner(component, Saving);
        else if (Saving)
            WriteComp(component);
        else
            ReadComp(component);
    }
}

bool TVarnIniFileVcl::WriteComp(TComponent* Comp) {
    // The name is the key, so a nameless component cannot be stored. It raises before anything is
    // written for it, and the message adds the class and, for a control, its parent widget, since
    // there is no name to find it by.
    if (Comp->Name().isEmpty()) {
        QString message =
            QStringLiteral("TVarnIniFileEx. The control has no name! Class: ") + ClassName(Comp);
        if (const auto* control = dynamic_cast<TControl*>(Comp);
            control != nullptr && control->Widget()->parentWidget() != nullptr)
            message +=
                QStringLiteral(". Parent: ") + control->Widget()->parentWidget()->objectName();
        throw Exception(message);
    }
    // Forms are taken before the table lookup: they fill several keys in a section under their own
    // name, not one key in their owner's.
    if (auto* form = As<TForm>(Comp)) {
        WriteFormEntry(*form);
        return true;
    }
    const TKindRow* row = RowOf(Comp);
    // Nothing has been written at this point, so an override can call this first and handle the
    // kind itself when it gets false.
    if (row == nullptr)
        return false;
    row->Write(*this, Comp, OwnerSection(Comp));
    return true;
}

bool TVarnIniFileVcl::ReadComp(TComponent* Comp) {
    Assert(!Comp->Name().isEmpty(),
           QStringLiteral("TVarnIniFileEx-The control has no name! Class: ") + ClassName(Comp));
    if (auto* form = As<TForm>(Comp)) {
        ReadFormEntry(*form);
        return true;
    }
    const QString section = OwnerSection(Comp);
    // No stored key, as at the first run or for a newly added control, counts as success and
    // leaves the control as it was designed. The test comes before the lookup, so an unknown kind
    // without a key also answers true.
    if (!ValueExists(section, Comp->Name()))
        return true;
    const TKindRow* row = RowOf(Comp);
    // Covers both a kind without a row and one that has a writer only.
    if (row == nullptr || row->Read == nullptr)
        return false;
    row->Read(*this, Comp, section);
    return true;
}

// Goes by parent widget, not by owner, and does not enter nested containers. The section is still
// the owner's: an edit on a panel that the form owns lands under the form's name, the same key
// that SaveForm uses. Unlike SaveForm, it does not gather its writes in WriteAtOnce.
void TVarnIniFileVcl::WriteGroup(QWidget* WinCtrl) {
    for (QObject* child : WinCtrl->children())
        if (auto* control = dynamic_cast<TControl*>(child); control && IsSupported(control))
            WriteComp(control);
}

// Can bring back one container from what SaveForm or WriteGroup stored, as both use the same keys.
void TVarnIniFileVcl::ReadGroup(QWidget* WinCtrl) {
    for (QObject* child : WinCtrl->children())
        if (auto* control = dynamic_cast<TControl*>(child); control && IsSupported(control))
            ReadComp(control);
}

// A maximized form is stored with its normal bounds, so that it comes back to a sane place.
// The window system may apply the state change later, so the normal bounds come from the form.
void TVarnIniFileVcl::WriteFormEntry(TForm& Form) {
    QRect bounds = Form.frameGeometry();
    if (Form.WindowState() == wsMaximized) {
        const QRect frame = Form.frameGeometry();
        const QRect client = Form.geometry();
        // normalGeometry leaves out the window frame, while the other branch stores bounds with
        // it, so the frame's thickness is added on each side. With 8 at the left, right and bottom
        // and 31 at the top, a normal area at 100,100 of 800 x 600 becomes 92,69 of 816 x 639.
        bounds = Form.normalGeometry().marginsAdded(
            QMargins(client.left() - frame.left(), client.top() - frame.top(),
                     frame.right() - client.right(), frame.bottom() - client.bottom()));
        // Saving thus acts on the form itself: a maximized one is told to return to normal, and
        // the WindowState key below takes what the form reports after that.
        Form.SetWindowState(wsNormal);
    }
    const QString section = Form.Name();
    WriteInteger(section, QStringLiteral("WindowState"), Form.WindowState());
    WriteInteger(section, QStringLiteral("Top"), bounds.top());
    WriteInteger(section, QStringLiteral("Left"), bounds.left());
    WriteInteger(section, QStringLiteral("Width"), bounds.width());
    WriteInteger(section, QStringLiteral("Height"), bounds.height());
    Write(QStringLiteral("FormFont"), Form.Font());
    // The last used folder belongs to the program, not to a form, so it travels with the main
    // form's entry alone, and only while AppData exists.
    if (Application::MainForm() == &Form && AppData != nullptr)
        WriteString(section, QStringLiteral("LastUsedFolder"), AppData->LastUsedFolder());
}

void TVarnIniFileVcl::ReadFormEntry(TForm& Form) {
    const QString section = Form.Name();
    // Only a warning: loading goes on after it.
    if (Form.Menu != nullptr && Form.BorderStyle() == bsDialog)
        ShowWarningBox(Form.Name() +
                       QStringLiteral("\r\nThe main menu will not appear because the form is set "
                                      "to bsDialog!"));
    const bool fixedSize = FixedSize(Form.BorderStyle());
    const QSize screen = Screen::PrimarySize();
    // Taken before anything is changed, since both serve the centring below and as defaults for
    // the stored size.
    const int width = Form.Width();
    const int height = Form.Height();
    // Without a stored place the form is centred on the primary screen: 800 x 600 on 1920 x 1080
    // gives Top 240 and Left 560. Each coordinate is decided separately.
    Form.SetTop(ValueExists(section, QStringLiteral("Top"))
                    ? ReadInteger(section, QStringLiteral("Top"), 0)
                    : (screen.height() - height) / 2);
    Form.SetLeft(ValueExists(section, QStringLiteral("Left"))
                     ? ReadInteger(section, QStringLiteral("Left"), 0)
                     : (screen.width() - width) / 2);
    if (!fixedSize && ValueExists(section, QStringLiteral("Width")))
        Form.SetWidth(ReadInteger(section, QStringLiteral("Width"), width));
    if (!fixedSize && ValueExists(section, QStringLiteral("Height")))
        Form.SetHeight(ReadInteger(section, QStringLiteral("Height"), height));
    // By now the bounds have been applied; the exception leaves out the window state, the font and
    // the last used folder. Callers can turn it off through ShowPositionWarn.
    if (ShowPositionWarn && Form.Position != poDesigned)
        throw Exception(QStringLiteral("Position is not 'poDesigned' for form ") + Form.Name() +
                        QStringLiteral("!"));
    // Applied after the bounds, so that place and size are set before the form may be maximized or
    // minimized.
    if (ValueExists(section, QStringLiteral("WindowState")))
        Form.SetWindowState(TWindowState(ReadInteger(section, QStringLiteral("WindowState"), 0)));
    Read(QStringLiteral("FormFont"), Form.Font());
    // There is no test for the key here: when it is missing, the last used folder is set to an
    // empty string.
    if (Application::MainForm() == &Form && AppData != nullptr)
        AppData->SetLastUsedFolder(
            ReadString(section, QStringLiteral("LastUsedFolder"), QString()));
}
