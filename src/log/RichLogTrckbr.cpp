// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/RichLogTrckbr.h"

#include "common/MessageBoxes.h"
#include "log/RichLog.h"
#include "platform/ui/Events.h"
#include "platform/ui/Label.h"
#include "platform/ui/TrackBar.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <algorithm>

// Couples a track bar with the verbosity of a log and shows the level in a caption. The bar's
// position is the level: Verbosity reads it there, and a change goes through TrackBarChange to the
// log, then the caption, then OnVerbChanged. CreateWnd finishes the set-up begun in the
// constructor, and until its first run ends FCreating keeps TrackBarChange from acting. A log
// attached through SetLog takes the bar's current level.
TRichLogTrckbr::TRichLogTrckbr(TComponent* AOwner, QWidget* Parent)
    : TPanel(AOwner, Parent), FVerboLabel(new TLabel(this, this)),
      FTrackBar(new TTrackBar(this, this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The caption takes the room the track bar leaves, however long the level's name: the
    // track bar never moves. The track bar is as high as the panel.
    FVerboLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    FTrackBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    layout->addWidget(FVerboLabel, 1);
    layout->addWidget(FTrackBar);
    setFocusProxy(FTrackBar);
}

namespace {

QString CaptionOf(TLogVerb Level) {
    return QStringLiteral("Log verbosity: ") + Verbosity2String(Level);
}

} // namespace

// Measured in the label's current font, so a font change calls for a new measurement. With a
// widest caption of 140 pixels and a bar of 150, the result is 140 + 8 + 150 = 298.
int TRichLogTrckbr::WidthForEveryLevel() const {
    const QFontMetrics metrics = FVerboLabel->fontMetrics();
    int widest = 0;
    for (const TLogVerb level : {lvVerbose, lvHints, lvInfos, lvImportant, lvWarnings, lvErrors})
        widest = std::max(widest, metrics.horizontalAdvance(CaptionOf(level)));
    // A few pixels apart from the track bar, which draws its thumb to its very edge.
    return widest + 8 + FTrackBar->width();
}

void TRichLogTrckbr::SetLog(TRichLog* Value) {
    // FLog is a QPointer and turns null when the log is destroyed, so the tests of FLog also cover
    // a log that is gone. Null detaches the panel.
    FLog = Value;
    if (FLog)
        FLog->SetVerbosity(Verbosity());
}

TLogVerb TRichLogTrckbr::Verbosity() const {
    // Not checked here: the bar's range of 0 to 5 keeps the value within the levels.
    return TLogVerb(quint8(FTrackBar->Position()));
}

void TRichLogTrckbr::SetVerbosity(TLogVerb Value) {
    FTrackBar->SetPosition(Value);
}

void TRichLogTrckbr::CreateWnd() {
    TPanel::CreateWnd();
    SetShowCaption(false);
    // This function can run again when the window is created anew. Size, bevel and caption are set
    // the first time only; range, handler and position are set each time.
    if (!Initialized) {
        Initialized = true;
        resize(260, 27);
        SetBevelOuter(bvNone);
        FVerboLabel->SetAlignment(taCenter, tlCenter);
        FVerboLabel->SetHint(
            QStringLiteral("Log verbosity\r\nHide all messages below this level."));
        FVerboLabel->SetCaption(CaptionOf(lvInfos));
    }
    FTrackBar->SetMin(0);
    FTrackBar->SetMax(5);
    FTrackBar->SetHint(QStringLiteral("Hide all messages below this level"));
    FTrackBar->SetName(QStringLiteral("VerbosityTrackbar"));
    FTrackBar->OnChange = [this](TComponent* sender) {
        TrackBarChange(sender);
    };
    // On the first run FCreating is still true, so this move changes no log. On a later run it is
    // false, and a move back to Info reaches the log like one made by the user.
    FTrackBar->SetPosition(lvInfos);
    FCreating = false;
}

void TRichLogTrckbr::TrackBarChange(TComponent*) {
    // During set-up there may be no log yet, and without this test the error box below would
    // appear.
    if ((ComponentState() & csLoading) || FCreating)
        return;
    if (FLog)
        FLog->SetVerbosity(Verbosity());
    else
        ShowErrorBox(QStringLiteral("No log assigned!"));
    FVerboLabel->SetCaption(CaptionOf(Verbosity()));
    RaiseEvent(OnVerbChanged, this);
    EventBoundary::RethrowPending();
}
