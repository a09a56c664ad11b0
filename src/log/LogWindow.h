// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Form.h"

class TButton;
class TCheckBox;
class TPanel;
class TRichLog;
class TRichLogTrckbr;

// The application's log window: a colour-coded log, its verbosity and a "Clear" button. It opens
// itself on an error when "Show the log on error" is checked; closing it only hides it.
class TfrmLog : public TForm {
    Q_OBJECT
public:
    explicit TfrmLog(TComponent* AOwner = nullptr);
    ~TfrmLog() override;

    // Settings-file failures go to the debug output only: the window keeps working.
    void SaveSettings(bool PosOnly);
    void LoadSettings(bool PosOnly);

    TPanel* Container;
    TRichLog* Log;
    TPanel* pnlBottom;
    TCheckBox* chkAutoOpen;
    TButton* btnClear;
    TRichLogTrckbr* trkLogVerb = nullptr;

protected:
    void changeEvent(QEvent* Event) override;

private:
    void LogError(TComponent* Sender);
    void btnClearClick(TComponent* Sender);
    void FormDestroy(TComponent* Sender);
};
