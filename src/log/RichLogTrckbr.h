// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "log/LogVerb.h"
#include "platform/ui/Panel.h"

#include <QPointer>

class TLabel;
class TRichLog;
class TTrackBar;

// A caption and a six-step track bar that sets the verbosity of a log. Every creation of its
// window puts the track bar back at Info.
class TRichLogTrckbr : public TPanel {
    Q_OBJECT
public:
    explicit TRichLogTrckbr(TComponent* AOwner, QWidget* Parent = nullptr);

    TRichLog* Log() const { return FLog; }
    // A log given takes the track bar's level at once, without OnVerbChanged.
    void SetLog(TRichLog* Value);
    TTrackBar* TrackBar() const { return FTrackBar; }
    TLogVerb Verbosity() const;
    void SetVerbosity(TLogVerb Value);
    TLabel* VerboLabel() const { return FVerboLabel; }
    // As wide as the caption of the longest level's name needs beside the track bar, in the
    // caption's font.
    int WidthForEveryLevel() const;

    TNotifyEvent OnVerbChanged;

protected:
    void CreateWnd() override;

private:
    void TrackBarChange(TComponent* Sender);

    QPointer<TRichLog> FLog;
    TLabel* FVerboLabel;
    TTrackBar* FTrackBar;
    bool Initialized = false;
    bool FCreating = true;
};
