// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/VarnIniFile.h"

class TComponent;
class TForm;
class QWidget;

// Saves and restores a form in the settings file: its place, window state and font, and one
// key per control that the form owns and whose kind it knows, in the section of the control's
// owner (the form, or the frame that owns it).
class TVarnIniFileVcl : public TVarnIniFile {
public:
    TVarnIniFileVcl(const QString& SectionName, const QString& ForcedPath = {});

    // Loading raises for a form that is not placed as designed.
    bool ShowPositionWarn = true;

    virtual bool IsSupported(TComponent* WinCtrl) const;
    void SaveForm(TForm* Form, bool PosOnly);
    void LoadForm(TForm* Form, bool PosOnly);
    // True when a rule applied; false for a kind without a rule.
    virtual bool WriteComp(TComponent* Comp);
    // False only when a key is stored for a kind without a rule.
    virtual bool ReadComp(TComponent* Comp);
    // The supported controls placed directly in one container.
    void WriteGroup(QWidget* WinCtrl);
    void ReadGroup(QWidget* WinCtrl);

private:
    void WalkOwner(TComponent* Owner, bool Saving);
    void WriteFormEntry(TForm& Form);
    void ReadFormEntry(TForm& Form);
};
