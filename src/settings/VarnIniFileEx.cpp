// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/VarnIniFileEx.h"

#include "controls/FloatSpinEdit.h"
#include "controls/VarnFileList.h"
#include "controls/VarnPathEdit.h"
#include "controls/VarnSpinEditSplit.h"
#include "log/RichLog.h"
#include "log/RichLogTrckbr.h"
#include "platform/os/Exceptions.h"
#include "platform/ui/TrackBar.h"

#include <QFileInfo>

namespace {

// Null when the component is not of that kind. The cast is checked at run time, and a class
// derived from Kind also matches.
template <typename Kind> Kind* As(TComponent* Comp) {
    return dynamic_cast<Kind*>(Comp);
}

// Controls are stored under the name of the form or other component that owns them, which need not
// be the section this object was opened with. Without an owner the section name is empty.
QString OwnerSection(TComponent* Comp) {
    return Comp->Owner() != nullptr ? Comp->Owner()->Name() : QString();
}

[[noreturn]] void RaiseUnsupported(TComponent* Comp) {
    throw Exception(QStringLiteral("Unsupported control: ") +
                    QString::fromLatin1(Comp->Object()->metaObject()->className()) +
                    QStringLiteral(", ") + Comp->Name());
}

// The rows the base class leaves: what is stored for each of the program's own controls.
struct TExtraRow {
    // Write and Read use the result of their cast unchecked, so they may be called only for a
    // component that Is has accepted.
    bool (*Is)(TComponent*);
    void (*Write)(TIniFile&, TComponent*, const QString& Section);
    void (*Read)(TIniFile&, TComponent*, const QString& Section);
};

template <typename Kind> bool IsKind(TComponent* Comp) {
    return As<Kind>(Comp) != nullptr;
}

// The first row that matches is used, and IsKind also accepts derived classes: a kind derived from
// another one listed here must stand before it. A new control needs one row, and its Write and
// Read must agree on the key and the value type.
const TExtraRow ExtraRows[] = {
    {IsKind<TVarnPathEdit>,
     [](TIniFile& ini, TComponent* c, const QString& s) {
         ini.WriteString(s, c->Name(), As<TVarnPathEdit>(c)->Path());
     },
     [](TIniFile& ini, TComponent* c, const QString& s) {
         As<TVarnPathEdit>(c)->SetPath(ini.ReadString(s, c->Name(), QString()));
     }},
    {IsKind<TVarnSpinEditSplit>,
     [](TIniFile& ini, TComponent* c, const QString& s) {
         ini.WriteInteger(s, c->Name(), As<TVarnSpinEditSplit>(c)->Value());
     },
     [](TIniFile& ini, TComponent* c, const QString& s) {
         // The default of 0 hardly matters in these rows: ReadComp calls Read only when the key
         // exists.
         As<TVarnSpinEditSplit>(c)->SetValue(ini.ReadInteger(s, c->Name(), 0));
     }},
    {IsKind<TFloatSpinEdit>,
     [](TIniFile& ini, TComponent* c, const QString& s) {
         ini.WriteFloat(s, c->Name(), As<TFloatSpinEdit>(c)->Value());
     },
     [](TIniFile& ini, TComponent* c, const QString& s) {
         As<TFloatSpinEdit>(c)->SetValue(ini.ReadFloat(s, c->Name(), 0));
     }},
    // The level, which the track bar's position sets as it is restored.
    {IsKind<TRichLogTrckbr>,
     [](TIniFile& ini, TComponent* c, const QString& s) {
         ini.WriteInteger(s, c->Name(), As<TRichLogTrckbr>(c)->TrackBar()->Position());
     },
     [](TIniFile& ini, TComponent* c, const QString& s) {
         As<TRichLogTrckbr>(c)->TrackBar()->SetPosition(ini.ReadInteger(s, c->Name(), 0));
     }},
    // The base class writes the full path, so a file list never comes here to be written. A
    // file that has gone leaves the list as it is.
    {IsKind<TVarnFileList>, [](TIniFile&, TComponent*, const QString&) {},
     [](TIniFile& ini, TComponent* c, const QString& s) {
         const QString stored = ini.ReadString(s, c->Name(), QString());
         // The check is made at load time, as the file may have been moved or deleted since the
         // path was stored.
         if (!stored.isEmpty() && QFileInfo(stored).isFile())
             As<TVarnFileList>(c)->SelectItem(stored);
     }},
};

// Null means that no row fits; WriteComp and ReadComp turn that into an exception, IsSupported
// into false.
const TExtraRow* ExtraRowOf(TComponent* Comp) {
    for (const TExtraRow& row : ExtraRows)
        if (row.Is(Comp))
            return &row;
    return nullptr;
}

} // namespace

bool TVarnIniFileEx::IsSupported(TComponent* WinCtrl) const {
    return TVarnIniFileVcl::IsSupported(WinCtrl) || ExtraRowOf(WinCtrl) != nullptr;
}

// The base class goes first and a row is used only when it declines. The result is the base
// class's answer alone: false also comes back after a row has written the value, so it does not
// mean that nothing was stored. A control that neither knows raises an exception.
bool TVarnIniFileEx::WriteComp(TComponent* Comp) {
    const bool applied = TVarnIniFileVcl::WriteComp(Comp);
    if (applied)
        return applied;
    const TExtraRow* row = ExtraRowOf(Comp);
    if (row == nullptr)
        RaiseUnsupported(Comp);
    row->Write(*this, Comp, OwnerSection(Comp));
    return applied;
}

bool TVarnIniFileEx::ReadComp(TComponent* Comp) {
    const bool applied = TVarnIniFileVcl::ReadComp(Comp);
    const QString section = OwnerSection(Comp);
    // With nothing stored the control keeps its present value. This test comes before the search
    // for a row, so an unsupported control raises an exception here only if a value is stored
    // under its name, whereas WriteComp raises one in any case.
    if (applied || !ValueExists(section, Comp->Name()))
        return applied;
    const TExtraRow* row = ExtraRowOf(Comp);
    if (row == nullptr)
        RaiseUnsupported(Comp);
    // Reached only when the base class has declined, the key exists and a row fits; as in
    // WriteComp, the caller still gets false.
    row->Read(*this, Comp, section);
    return applied;
}
