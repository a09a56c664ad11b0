// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/LogWindow.h"

#include "app/AppData.h"
#include "log/RichLog.h"
#include "log/RichLogTrckbr.h"
#include "platform/os/DebugOutput.h"
#include "platform/os/Exceptions.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/TrackBar.h"
#include "settings/FormSettings.h"
#include "settings/VarnIniFileVcl.h"

#include <QBoxLayout>
#include <QEvent>

namespace {

// Builds the log window and ties its parts together: the log fills the upper area, and a bar below
// holds the auto-open check box, the verbosity track bar and the Clear button. An error reported
// to the log comes back through OnError and shows the window if the check box allows it. The track
// bar sets the log's filter, but only once SetLog has joined the two at the end of construction.
// The form's settings are saved to the INI file on destruction and read back when LoadSettings is
// called.
template <typename T> T* Make(TComponent* owner, QWidget* parent, const QString& name) {
    auto* component = new T(owner, parent);
    component->SetName(name);
    return component;
}

} // namespace

// Built as the window's description lays it out, at 96 dpi.
TfrmLog::TfrmLog(TComponent* AOwner) : TForm(AOwner) {
    BeginLoading();
    SetName(QStringLiteral("frmLog"));
    SetCaption(QStringLiteral("Log"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    SetClientSize(722, 515);
    move(549, 450);
    SetAlphaBlend(true, 255);
    ScreenSnap = true;
    SnapBuffer = 3;
    // The log window never keeps the program running once the main window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    OnDestroy = [this](TComponent* sender) {
        FormDestroy(sender);
    };

    auto* windowLayout = new QVBoxLayout(this);
    windowLayout->setContentsMargins(0, 0, 0, 0);
    Container = Make<TPanel>(this, this, QStringLiteral("Container"));
    Container->SetBevelOuter(bvNone);
    windowLayout->addWidget(Container);

    auto* containerLayout = new QVBoxLayout(Container);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    containerLayout->setSpacing(0);
    Log = Make<TRichLog>(this, Container, QStringLiteral("Log"));
    Log->Font().SetName(QStringLiteral("Tahoma"));
    Log->Font().SetHeight(-11);
    Log->Font().SetColor(clWindowText);
    Log->SetColor(clBtnFace);
    Log->PlainText = true;
    // A line tells when it happened: a finding read later is placed against the run's turns.
    Log->InsertTime = true;
    Log->OnError = [this](TComponent* sender) {
        LogError(sender);
    };
    // The margin has a layout of its own, so it surrounds the log alone and the bottom bar still
    // reaches the window's edges.
    auto* logMargins = new QVBoxLayout;
    logMargins->setContentsMargins(3, 3, 3, 3);
    logMargins->addWidget(Log);
    // Stretch 1 gives the log all the height that the fixed bottom bar leaves.
    containerLayout->addLayout(logMargins, 1);

    pnlBottom = Make<TPanel>(this, Container, QStringLiteral("pnlBottom"));
    pnlBottom->SetBevelOuter(bvNone);
    pnlBottom->setFixedHeight(31);
    containerLayout->addWidget(pnlBottom);
    // The button keeps 1 pixel above and below, the verbosity panel 3 on every side, and both
    // 3 to their neighbours.
    auto* bottomLayout = new QHBoxLayout(pnlBottom);
    bottomLayout->setContentsMargins(7, 1, 3, 1);
    bottomLayout->setSpacing(6);

    chkAutoOpen = Make<TCheckBox>(this, pnlBottom, QStringLiteral("chkAutoOpen"));
    chkAutoOpen->SetCaption(QStringLiteral("Show the log on error"));
    chkAutoOpen->SetHint(
        QStringLiteral("Show this Log window when it displays error or warning messages."));
    chkAutoOpen->SetChecked(true);
    bottomLayout->addWidget(chkAutoOpen);
    // Takes the spare width, which keeps the check box at the left and the other two controls at
    // the right.
    bottomLayout->addStretch(1);

    trkLogVerb = Make<TRichLogTrckbr>(this, pnlBottom, QStringLiteral("trkLogVerb"));
    // Centred in the 29 pixels that the margins leave of the bar's 31, a height of 25 has 2 above
    // and below; with the margin's 1 that makes 3.
    trkLogVerb->setFixedHeight(25);
    trkLogVerb->TrackBar()->setFixedWidth(150);
    // The result includes the track bar's present width, so the bar must have its fixed 150 pixels
    // before this call.
    trkLogVerb->setFixedWidth(trkLogVerb->WidthForEveryLevel());
    // A position is the ordinal of a level, so 5 stands for lvErrors, the last one.
    trkLogVerb->TrackBar()->SetMax(5);
    trkLogVerb->TrackBar()->SetHint(QStringLiteral("Hide all messages below this level"));
    trkLogVerb->SetVerbosity(lvInfos);
    bottomLayout->addWidget(trkLogVerb, 0, Qt::AlignVCenter);

    btnClear = Make<TButton>(this, pnlBottom, QStringLiteral("btnClear"));
    btnClear->setFixedWidth(68);
    btnClear->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    btnClear->SetCaption(QStringLiteral("Clear"));
    btnClear->SetHint(QStringLiteral("Clear log"));
    btnClear->OnClick = [this](TComponent* sender) {
        btnClearClick(sender);
    };
    bottomLayout->addWidget(btnClear);

    // The Tab key goes from the check box to Clear and then to the verbosity, which is not the
    // order on screen.
    setTabOrder(chkAutoOpen, btnClear);
    setTabOrder(btnClear, trkLogVerb);

    FinishLoading();
    // SetLog copies the track bar's level into the log at once, so it comes after the bar has its
    // range and level.
    trkLogVerb->SetLog(Log);
}

// Called here, while the members of TfrmLog still exist; FormDestroy needs them.
TfrmLog::~TfrmLog() {
    BeforeDestruction();
}

// The free room of the bottom bar gives the verbosity's caption what every level's name needs.
void TfrmLog::changeEvent(QEvent* Event) {
    TForm::changeEvent(Event);
    // A font change can arrive while the constructor is still running, before the track bar
    // exists; that is why the pointer starts as null and is tested.
    if (Event->type() == QEvent::FontChange && trkLogVerb != nullptr)
        trkLogVerb->setFixedWidth(trkLogVerb->WidthForEveryLevel());
}

// Runs for every error reported to the log, also for one with an empty text that wrote no line.
void TfrmLog::LogError(TComponent*) {
    if (!chkAutoOpen->Checked())
        return;
    show();
    raise();
}

void TfrmLog::btnClearClick(TComponent*) {
    Log->Clear();
}

// A container that was given another parent is taken back first, so the form has its controls
// again before it is saved. While Initializing is set, the INI file is left as it is.
void TfrmLog::FormDestroy(TComponent*) {
    if (Container->parentWidget() != this)
        Container->setParent(this);
    if (!Initializing)
        SaveSettings(false);
}

// Only EIniFileException is caught; any other exception reaches the caller.
void TfrmLog::SaveSettings(bool PosOnly) {
    const QString path = TAppData::IniFile();
    try {
        TVarnIniFileVcl settings(Name(), path);
        settings.SaveForm(this, PosOnly);
    } catch (const EIniFileException&) {
        OutputDebugString(QStringLiteral("Cannot save INI file: ") + path);
    }
}

// The main form's font, if there is a main form, is copied before the stored settings are loaded,
// so those are applied on top of it.
void TfrmLog::LoadSettings(bool PosOnly) {
    if (TForm* mainForm = Application::MainForm())
        Font().Assign(mainForm->Font());
    const QString path = TAppData::IniFile();
    try {
        TVarnIniFileVcl settings(Name(), path);
        settings.LoadForm(this, PosOnly);
        // The desktop may have changed since the position was stored, so the window is fitted
        // after loading; a failed load skips this step.
        FitFormWholeOnDesktop(*this);
    } catch (const EIniFileException&) {
        OutputDebugString(QStringLiteral("Cannot load INI file: ") + path);
    }
}
